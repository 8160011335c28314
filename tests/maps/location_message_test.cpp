// Place and trace messages in a chat row: the body above a map preview, or
// the body alone when the message holds no place.
#include "maps_fixture.h"

#include "helpers/string_helper.h"
#include "models/message_model.h"
#include "views/widgets/map/location_trace.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/message/message_body.h"
#include "views/widgets/message/message_renderers.h"

#include <QLabel>

using namespace kx;
using namespace mapstest;

namespace {

// Builds a MessageBody from raw message JSON and checks which widget it draws. The TypeID picks
// place or trace, and the coordinates in the message decide between a map and the plain body. Each
// case goes through the same steps: add the ids, parse, show, then compare the drawn widget, the
// texts, the preview's centre and the trace with what the table says.
const char *const kPlace = "4bdd5f50-dc68-11ea-9fce-5302a705e738";
const char *const kTrace = "c8f44168-0765-4171-9aee-ca711b3ca62c";
constexpr qint64 kStamp = 1797300000000;

class LocationMessageTest : public MapsFixture {};

TEST_F(LocationMessageTest, PlacesAndTracesDrawAMapUnderTheBodyOrFallBackToIt)
{
    struct Case {
        const char *name;
        Json message;
        const char *drawn;            // object name of the drawn widget
        std::optional<LatLng> centre; // the preview's point
        bool trace = false;
    };
    // Coordinates may be text or numbers, as "47.5" beside 8.7, and may sit in Location or in
    // FormValue. A place or trace without usable points falls back to the plain body. The stamp
    // 1e300 fits no 64-bit integer, so UpdatedAt supplies the time shown.
    const Case cases[] = {
        {"place given as text and number",
         {{"TypeID", kPlace}, {"Body", "Meet here"}, {"Location", {{"Latitude", "47.5"}, {"Longitude", 8.7}}}},
         "kxLocationMessage",
         LatLng{47.5, 8.7}},
        {"place of a form answer",
         {{"TypeID", kPlace}, {"Body", ""}, {"FormValue", {{"Latitude", -33.9}, {"Longitude", 151.2}}}},
         "kxLocationMessage",
         LatLng{-33.9, 151.2}},
        {"place that is not a map",
         {{"TypeID", kPlace}, {"Body", "Meet here"}, {"Location", "nowhere"}},
         "kxMessagePlainBody",
         std::nullopt},
        {"trace with its points",
         {{"TypeID", kTrace},
          {"Body", "On my way"},
          {"Locations", Json::array({{{"Latitude", 47.5}, {"Longitude", 8.7}, {"Timestamp", kStamp - 60000}},
                                     {{"Latitude", 47.51}, {"Longitude", 8.71}, {"Timestamp", kStamp}}})}},
         "kxLocationTraceMessage",
         std::nullopt,
         true},
        {"trace whose last stamp is beyond 64 bits: the message's own time",
         {{"TypeID", kTrace},
          {"Body", "On my way"},
          {"UpdatedAt", kStamp},
          {"Locations", Json::array({{{"Latitude", 47.5}, {"Longitude", 8.7}, {"Timestamp", 1e300}}})}},
         "kxLocationTraceMessage",
         std::nullopt,
         true},
        {"trace without points", {{"TypeID", kTrace}, {"Body", "On my way"}}, "kxMessagePlainBody", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, so the ids are added to a copy.
        Json raw = c.message;
        raw["UUID"] = "u-place";
        raw["MessageID"] = "m-place";
        MessageBody body(MessageModel::fromJson(raw), nullptr, Qt::black);
        body.resize(400, 400);
        body.show();
        // Lets the shown body finish its pending events before its children are examined.
        QCoreApplication::processEvents();
        ASSERT_TRUE(body.drawnWidget());
        EXPECT_EQ(body.drawnWidget()->objectName(), QLatin1String(c.drawn));
        QStringList texts;
        for (const QLabel *l : body.findChildren<QLabel *>()) texts << l->text();
        const QString text = QString::fromStdString(raw.value("Body", ""));
        // The form answer has an empty body, so there is no label text to look for.
        EXPECT_TRUE(text.isEmpty() || texts.contains(text)) << texts.join('|').toStdString();
        auto *preview = body.findChild<LocationMapView *>();
        // Only a place has a centre in the table; a trace must not contain the place preview.
        EXPECT_EQ(preview != nullptr, c.centre.has_value());
        if (preview && c.centre) {
            EXPECT_EQ(preview->view()->map()->camera().center, *c.centre);
        }
        // A trace and a plain body both lack a centre, so this check is what tells them apart.
        EXPECT_EQ(body.findChild<LocationTrace *>() != nullptr, c.trace);
        // A trace shows the time of its last point.
        EXPECT_EQ(texts.contains(StringHelper::formatTimestampToDateTime(kStamp)), c.trace);
    }
}

} // namespace
