// Location-trace messages: reading the traces, the lines and pins on the
// map, updates of the open page.
#include "maps_fixture.h"

#include "models/auth_info.h"
#include "models/data.h"
#include "models/message_model.h"
#include "platform/dialogs.h"
#include "providers/live_location.h"
#include "providers/ws/ws_channel.h"
#include "live_location_feed.h"
#include "test_util.h"
#include "views/widgets/map/location_trace.h"
#include "views/widgets/map/map_overlays.h"

#include <QLabel>
#include <QWheelEvent>

using namespace kx;
using namespace mapstest;

namespace {

// Feeds location-trace messages built as JSON into the notifier that parses them and into the
// pages that draw them. Parsing is checked alone with a table of message shapes. The page tests
// then check the resulting lines, pins and camera, and send the same message again to see whether
// the open page redraws. Updates arrive either straight over the registry's bus or from the test
// server through the live channel, so the first can be checked at once and the second must be
// waited for. An update takes effect only on a full page, and only when both message ID and type
// match.
Json point(double lat, double lon, const char *text = nullptr)
{
    Json p = Json::object();
    p["Latitude"] = lat;
    p["Longitude"] = lon;
    if (text) p["Text"] = text;
    p["Timestamp"] = 1765432100000LL;
    return p;
}

// The fixed keys go in first and the caller's fields over them, so a test can replace a default as
// well as add a key. Two calls with the default id give the same message to an open page, which is
// how the tests send an update; another id makes a stranger. The type ID is sent in upper case
// whatever the case of the constant.
MessageModelPtr traceMessage(const Json &fields, const QString &id = QStringLiteral("m-trace-1"))
{
    Json map = Json::object();
    map["Type"] = "Chat";
    map["TypeID"] = LocationTrace::kTypeLocationTrace.toUpper().toStdString();
    map["MessageID"] = id.toStdString();
    map["ConversationID"] = "c-1";
    for (const auto &[k, v] : fields.items()) map[k] = v;
    return MessageModel::fromJson(map);
}

// The value may be of the wrong kind on purpose, such as a string where a list belongs. A message
// with both keys starts here and gets its second key from the caller.
Json fields(const char *key, const Json &value)
{
    Json j = Json::object();
    j[key] = value;
    return j;
}

// Each row gives a message and what the notifier must report for it. The rows fix the reading
// rules: a list under "Traces" wins, "Locations" counts as a single trace, entries that are no
// lists are dropped, and a point without coordinates still counts, at (0, 0).
TEST(LocationTraceNotifierTest, ReadsTracesOrLocations)
{
    // Six points but two pins: a missing text and an empty one both leave a point without a pin.
    // Latitude and longitude rise throughout, so the first and last points are also the corners of
    // the bounds, and the expected centre is the midpoint between them.
    const Json two =
        Json::array({Json::array({point(50.40, 30.50, "Start"), point(50.41, 30.52), point(50.42, 30.55)}),
                     Json::array({point(50.45, 30.60), point(50.46, 30.61, ""), point(50.47, 30.62, "End")})});
    // The label "l" and the two extra points would show up in the counts if the two keys were
    // merged instead of the first one winning.
    Json both = fields("Traces", Json::array({Json::array({point(1, 2, "t")})}));
    both["Locations"] = Json::array({point(5, 6, "l"), point(7, 8)});
    struct Case {
        const char *name;
        Json message;
        int traces;
        int points;
        QStringList pins;
        // True from two points on, even when they coincide as the two at (0, 0) do; a single point
        // has a centre but no bounds.
        bool bounds;
        std::optional<LatLng> centre;
    };
    const Case cases[] = {
        {"two traces",
         fields("Traces", two),
         2,
         6,
         {"Start", "End"},
         true,
         map::midpoint({50.40, 30.50}, {50.47, 30.62})},
        {"locations",
         fields("Locations", Json::array({point(5, 6, "l"), point(7, 8)})),
         1,
         2,
         {"l"},
         true,
         map::midpoint({5, 6}, {7, 8})},
        {"both keys: traces only", both, 1, 1, {"t"}, false, LatLng{1, 2}},
        {"non-lists skipped",
         fields("Traces", Json::array({"x", 3, Json::array({point(9, 9)}), Json::object()})),
         1,
         1,
         {},
         false,
         LatLng{9, 9}},
        {"traces not a list",
         [] {
             // "Traces" is present but a string, so reading falls back to "Locations". A list of
             // empty lists does not fall back: it gives two traces with no points.
             Json j = fields("Traces", "nope");
             j["Locations"] = Json::array({point(3, 4, "x")});
             return j;
         }(),
         1,
         1,
         {"x"},
         false,
         LatLng{3, 4}},
        {"neither", Json::object(), 0, 0, {}, false, std::nullopt},
        {"empty lists", fields("Traces", Json::array({Json::array(), Json::array()})), 2, 0, {}, false, std::nullopt},
        {"points without coordinates",
         fields("Locations", Json::array({Json::object(), "junk"})),
         1,
         2,
         {},
         true,
         LatLng{0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new notifier for each row, because a centre survives a message without points and
        // would leak from one row into the next.
        LocationTraceNotifier notifier;
        notifier.setTraces(*traceMessage(c.message));
        EXPECT_EQ(notifier.traces().size(), c.traces);
        int points = 0;
        for (const auto &t : notifier.traces()) points += int(t.size());
        EXPECT_EQ(points, c.points);
        // Emptiness goes by points, not by lists: the "empty lists" row has two traces and is
        // still empty.
        EXPECT_EQ(notifier.isTraceEmpty(), c.points == 0);
        QStringList pins;
        for (const auto &m : notifier.markers()) pins << m.data.text;
        EXPECT_EQ(pins, c.pins);
        EXPECT_EQ(notifier.bounds().has_value(), c.bounds);
        // Must stop the test on a mismatch, since the lines below dereference both optionals.
        ASSERT_EQ(notifier.center().has_value(), c.centre.has_value());
        if (c.centre) {
            EXPECT_NEAR(notifier.center()->latitude, c.centre->latitude, 1e-9);
            EXPECT_NEAR(notifier.center()->longitude, c.centre->longitude, 1e-9);
        }
    }
    // Without points the centre keeps what it was.
    LocationTraceNotifier notifier;
    notifier.setTraces(*traceMessage(fields("Locations", Json::array({point(3, 4)}))));
    // A fresh notifier given this message has no centre, as the "neither" row shows, so (3, 4) can
    // only be left from the call before.
    notifier.setTraces(*traceMessage(Json::object()));
    ASSERT_TRUE(notifier.center().has_value());
    EXPECT_EQ(*notifier.center(), (LatLng{3, 4}));
}

// Holds one page at a time for the tests that need no navigator; the tap test builds its own
// preview instead.
class LocationTraceTest : public MapsFixture {
protected:
    // A second call deletes the page of the first, so pointers from the earlier call must not be
    // used afterwards. The size is set before showing because the camera is fitted to the map's
    // size, and events are processed before returning so that layout can run.
    LocationTrace *show(const MessageModel &message, bool fullPage, QSize size = QSize(800, 600))
    {
        page.reset(new LocationTrace(message, fullPage));
        page->resize(size);
        page->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return page.get();
    }
    void TearDown() override
    {
        // The page goes before the base class takes down its own parts, so it cannot outlive
        // anything there that it uses.
        page.reset();
        MapsFixture::TearDown();
    }
    std::unique_ptr<LocationTrace> page;
};

TEST_F(LocationTraceTest, FullPageDrawsTheTraceAndFollowsItsUpdates)
{
    // Three points with two texts: one line through three points, and two pins.
    const Json first = Json::array(
        {Json::array({point(50.440, 30.510, "Start"), point(50.445, 30.518), point(50.449, 30.523, "Khreshchatyk")})});
    LocationTrace *trace = show(*traceMessage(fields("Traces", first)), true);
    ASSERT_NE(trace->map(), nullptr);
    // The fit comes some time after showing, and a changed zoom is the sign of it. This works only
    // while the chosen points fit at a zoom other than kInitialZoom; with others the wait would
    // time out.
    ASSERT_TRUE(waitFor([&] { return trace->map()->camera().zoom != LocationTrace::kInitialZoom; }));
    // The camera fits the points with a 20-pixel margin.
    const auto bounds = *trace->notifier()->bounds();
    // The expected zoom comes from the same helper the map arithmetic tests cover, so what is
    // checked here is what goes into it: bounds, map size, margin and cap.
    EXPECT_NEAR(trace->map()->camera().zoom,
                map::fitZoom(bounds, trace->map()->size(), LocationTrace::kFitMargin, map::kMaxTileZoom), 1e-9);
    // These two points are the south-west and north-east corners of the trace, so the middle one
    // lies between them. Shrinking by 19 rather than 20 leaves one pixel for rounding.
    for (const LatLng p : {LatLng{50.440, 30.510}, LatLng{50.449, 30.523}}) {
        const QPointF at = trace->map()->screenPoint(p);
        EXPECT_TRUE(QRectF(trace->map()->rect()).adjusted(19, 19, -19, -19).contains(at)) << at.x() << ',' << at.y();
    }
    ASSERT_EQ(trace->map()->polylines().size(), 1);
    EXPECT_EQ(trace->map()->polylines().first().size(), 3);
    EXPECT_EQ(trace->map()->markers().size(), 2);
    ASSERT_NE(trace->findChild<LocationNavigationOptions *>(), nullptr);

    // A pin's label opens above it and closes on a second tap.
    const QPointF pin = trace->map()->screenPoint({50.449, 30.523}) - QPointF(0, 20);
    QTest::mouseClick(trace->map(), Qt::LeftButton, {}, pin.toPoint());
    auto *label = qobject_cast<MarkerAddress *>(trace->map()->popup(2));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Khreshchatyk"));
    // The position from before the first tap is used again, so this also relies on the label
    // opening without moving the camera.
    QTest::mouseClick(trace->map(), Qt::LeftButton, {}, pin.toPoint());
    QCoreApplication::processEvents();
    EXPECT_EQ(trace->map()->popup(2), nullptr);

    // The same message again with more points: redrawn; others are ignored.
    Json longer = first;
    // The copy is independent of the first list. It has four points and three texts, hence the
    // four line points and three pins expected once it is accepted.
    longer[0].push_back(point(50.452, 30.530, "Now"));
    // Right type, wrong ID. Checking straight after the call is enough, because the accepted
    // update below is visible just as immediately.
    registry().bus().notifyMessage(*traceMessage(fields("Traces", longer), QStringLiteral("other-message")));
    EXPECT_EQ(trace->map()->polylines().first().size(), 3);
    Json chat = fields("Traces", longer);
    MessageModelPtr notTrace = traceMessage(chat);
    // Changed on the parsed model, so the ID still matches the open page and only the type can be
    // the reason to ignore the message.
    notTrace->bodyTypeID = QStringLiteral("c6a1a5c6-0000-4000-8000-000000000000");
    registry().bus().notifyMessage(*notTrace);
    EXPECT_EQ(trace->map()->polylines().first().size(), 3);
    registry().bus().notifyMessage(*traceMessage(fields("Traces", longer)));
    EXPECT_EQ(trace->map()->polylines().first().size(), 4);
    EXPECT_EQ(trace->map()->markers().size(), 3);
    ASSERT_TRUE(tilesSettled(trace->map()));
    kxtest::screenshotThemes(trace, QStringLiteral("maps-trace"));
    const QImage shot = trace->map()->grab().toImage();
    // The camera follows: the new segment is in view and drawn.
    const QPointF onNewSegment = trace->map()->screenPoint({50.4505, 30.5265});
    ASSERT_TRUE(QRectF(trace->map()->rect()).contains(onNewSegment));
    const QColor drawn = shot.pixelColor(onNewSegment.toPoint());
    // Adds up the differences per channel, so blending at the line's edge is tolerated: a pixel of
    // (5, 160, 210) differs from (0, 157, 220) by 5 + 3 + 10 = 18 and passes.
    EXPECT_LT(std::abs(drawn.red() - 0x00) + std::abs(drawn.green() - 0x9D) + std::abs(drawn.blue() - 0xDC), 30)
        << drawn.name().toStdString();
}

TEST_F(LocationTraceTest, TheServerExtendsTheTraceFromLivePositionsAndTheOpenPageRedraws)
{
    // Signed in, connected, and a member of the conversation the trace is in.
    const QString me = QStringLiteral("a1000000-0000-4000-8000-0000000000a1");
    const QString chat = QStringLiteral("c2000000-0000-4000-8000-0000000000a1");
    server->state().addUser(testserver::User(me, QStringLiteral("Me")));
    // Token and user ID have to be in place before the channel connects, and the token must be one
    // this server issued.
    Data::authInfo()->token = server->state().issueToken(me);
    Data::authInfo()->uid = me;
    Json conversation = Json::object();
    conversation["ConversationID"] = chat.toStdString();
    conversation["Joins"] = Json::array({Json{{"JoinerID", me.toStdString()}}});
    server->state().conversations[chat.toStdString()] = conversation;
    registry().channel().connect(true);
    // Nothing is sent until the server has welcomed the connection.
    ASSERT_TRUE(waitFor([&] { return !wsServer->welcomes().isEmpty(); }));

    testserver::LiveLocationFeed feed(*server, *wsServer);
    const Json started =
        feed.startTrace(me, chat, Json::array({point(50.440, 30.510), point(50.445, 30.518, "Start")}));
    // Built from the message the server returned, not from traceMessage, so the page carries the
    // ID under which the server pushes its updates.
    LocationTrace *trace = show(*MessageModel::fromJson(started), true);
    ASSERT_NE(trace->map(), nullptr);
    ASSERT_EQ(trace->map()->polylines().size(), 1);
    ASSERT_EQ(trace->map()->polylines().first().size(), 2);

    // The position goes out as the live-location message; the server adds it
    // to the trace and pushes the message again, and the page follows.
    GeoPosition now;
    now.point = {50.452, 30.530};
    now.timestamp = 1765432200000LL;
    registry().channel().send(LiveLocation::message(now, Data::authInfo()->token, LatLng{50.445, 30.518}));
    // The position travels to the server and back over the socket, so the third point has to be
    // waited for.
    ASSERT_TRUE(waitFor([&] { return trace->map()->polylines().first().size() == 3; }));
    EXPECT_EQ(trace->map()->polylines().first().last(), (LatLng{50.452, 30.530}));
    // The live position carries no text, so the line grows while "Start" stays the one pin.
    EXPECT_EQ(trace->map()->markers().size(), 1);
    ASSERT_EQ(feed.liveLocations().size(), 1);
    // The message was sent with the token in it; what the feed keeps must no longer have it.
    EXPECT_EQ(feed.liveLocations().first().count("AuthToken"), 0u);
    EXPECT_TRUE(QRectF(trace->map()->rect()).contains(trace->map()->screenPoint(now.point)));

    // A position out of range is refused and changes nothing.
    now.point = {123.0, 30.5};
    registry().channel().send(LiveLocation::message(now, Data::authInfo()->token, std::nullopt));
    // An unchanged line cannot be waited for. The refusal count shows that the server has dealt
    // with the position, so the check after it means something.
    ASSERT_TRUE(waitFor([&] { return feed.refused() == 1; }));
    EXPECT_EQ(trace->map()->polylines().first().size(), 3);
}

TEST_F(LocationTraceTest, PreviewTakesNoInputAndEmptyMessagesShowTheDefaultPlace)
{
    LocationTrace *trace = show(*traceMessage(Json::object()), false, QSize(400, 200));
    ASSERT_NE(trace->map(), nullptr);
    EXPECT_TRUE(trace->map()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(trace->map()->camera().center, map::kDefaultCenter);
    EXPECT_DOUBLE_EQ(trace->map()->camera().zoom, 13);
    EXPECT_TRUE(trace->map()->polylines().isEmpty());
    EXPECT_EQ(trace->findChild<LocationNavigationOptions *>(), nullptr);
    // Updates reach only the full page.
    registry().bus().notifyMessage(*traceMessage(fields("Locations", Json::array({point(1, 1), point(2, 2)}))));
    EXPECT_TRUE(trace->map()->polylines().isEmpty());

    // One labelled point: a pin, no line, the camera on it at zoom 13.
    LocationTrace *one = show(*traceMessage(fields("Locations", Json::array({point(48.1, 11.5, "Here")}))), false);
    EXPECT_EQ(one->map()->camera().center, (LatLng{48.1, 11.5}));
    EXPECT_DOUBLE_EQ(one->map()->camera().zoom, 13);
    EXPECT_EQ(one->map()->markers().size(), 1);
}

TEST_F(LocationTraceTest, ATapOnThePreviewOpensTheFullTrace)
{
    const Json traces = Json::array({Json::array({point(50.440, 30.510, "Start"), point(50.449, 30.523)})});
    // Its parent, the navigator's page, owns the preview, so the fixture's page pointer stays
    // empty in this test.
    auto *preview = new LocationTraceMapView(*traceMessage(fields("Traces", traces)), navigator->currentPage());
    preview->resize(400, 400);
    preview->show();
    QCoreApplication::processEvents();
    // The 400 pixels asked for above do not hold: the preview keeps its own height.
    EXPECT_EQ(preview->height(), LocationTraceMapView::kHeight);
    const map::Camera before = preview->trace()->map()->camera();
    // Drags and the wheel do not move the preview; only the tap opens the page.
    QWheelEvent wheel(QPointF(100, 80), preview->mapToGlobal(QPointF(100, 80)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the child under the cursor, as a real wheel turn would be, or to the preview itself
    // where there is no child.
    QApplication::sendEvent(preview->childAt(100, 80) ? preview->childAt(100, 80) : preview, &wheel);
    QTest::mousePress(preview, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(preview, QPoint(150, 120));
    EXPECT_DOUBLE_EQ(preview->trace()->map()->camera().zoom, before.zoom);
    EXPECT_EQ(preview->trace()->map()->camera().center, before.center);
    EXPECT_EQ(topDialog(window.get()), nullptr);
    // The release is 100 pixels right of the press and 70 below it and still opens the page,
    // unlike on an interactive map, where such a drag is no tap.
    QTest::mouseRelease(preview, Qt::LeftButton, {}, QPoint(150, 120));
    ASSERT_TRUE(waitFor([&] { return topDialog(window.get()) != nullptr; }));
    auto *full = topDialog(window.get())->findChild<LocationTrace *>();
    ASSERT_NE(full, nullptr);
    ASSERT_NE(full->map(), nullptr);
    EXPECT_NE(full->findChild<LocationNavigationOptions *>(), nullptr);
    // One of the two points has a text, so there is one pin beside a line of two points.
    EXPECT_EQ(full->notifier()->markers().size(), 1);
    ASSERT_EQ(full->map()->polylines().size(), 1);
    EXPECT_EQ(full->map()->polylines().first().size(), 2);
    // The page takes input: the map can be dragged.
    EXPECT_FALSE(full->map()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
