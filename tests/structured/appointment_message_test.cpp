// Appointment, calendar and channel messages: what a raw map shows (both key
// spellings, zones, places, wrong types) on devices at UTC and in Berlin,
// the renderer each kind gets, and clicks: the card opens the detail page,
// its place row the map dialog.
#include "structured_fixture.h"

#include "models/message_model.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/calendar/calendar_views.h"
#include "views/widgets/form/channel_form.h"
#include "views/widgets/map/location_view.h"
#include "views/widgets/message/appointment_detail.h"
#include "views/widgets/message/message_appointment.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/message/message_route.h"
#include "views/widgets/others/special_link.h"

#include "endpoint_handlers.h"
#include "test_server.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace kxtest {
namespace {

namespace AM = kx::AppointmentMessage;

// These kind ids go in as a message's TypeID and decide which renderer the row gets. They are
// written in lower case here, but the match does not depend on case: a row in
// EachKindGetsItsWidgetOrTheBody passes the same appointment id in capitals and still expects the
// card.
const char *const kApptKind = "edaca541-7ec2-438e-9e32-ba4bb9e84517";
const char *const kApptMakerKind = "7d39e7c2-6582-4858-b773-95180cd6cf38";
const char *const kApptDayKind = "c426b6a6-8f24-4e20-b84d-38630b682179";
const char *const kApptMonthKind = "2dd36694-2455-4023-8fbc-c293f2bba86c";
const char *const kApptChannelKind = "f206be59-45b6-434b-afb4-863951c014a6";
// The id of the channel that the demo chat's channel card must resolve to. It has to stay equal to
// the id in the demo data, because the last data test compares it with the loaded channel's
// objectID.
const QString kApptStalls = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5f1");

// 2026-01-10 09:00 and 10:30 UTC.
constexpr qint64 kApptStart = 1768035600000LL;
// Ninety minutes after the start: 1768041000000 - 1768035600000 = 5400000 ms. The expected texts
// in the tests below are worked out by hand from these two instants, so changing either means
// recalculating them.
constexpr qint64 kApptEnd = 1768041000000LL;

// Builds a model through the same fromJson that reads server data, so the raw key spellings and
// value types under test reach the code unaltered. Without a body argument each message carries
// the same text, which lets a test recognise the plain-body fallback.
kx::MessageModelPtr apptMessage(const char *kind, Json extra, const char *body = "Appointment: seed swap")
{
    // The list becomes a JSON object because each entry is a pair that starts with a string.
    // UnixTime is the sending time and happens to equal kApptStart; it does not stand in for a
    // missing Start, as the rows without one expect no start text.
    Json map = {{"MessageID", "a1"}, {"ConversationID", "c1"}, {"TypeID", kind}, {"SenderID", kBob.toStdString()},
                {"Body", body},      {"UnixTime", kApptStart}};
    // The extra keys are written last, so a caller can replace a default such as Body as well as
    // add a payload. An empty object changes nothing and leaves a message with no payload at all.
    for (auto it = extra.begin(); it != extra.end(); ++it) map[it.key()] = it.value();
    return kx::MessageModel::fromJson(std::move(map));
}

// Checks the plan alone, with no widget built: a message goes in, and the decision plus the
// finished texts come out. The same table runs once for each device zone, so a text that wrongly
// follows the device shows up as a difference between the passes.
TEST(AppointmentMessagePlan, RawMapsToTextsAndPlaces)
{
    // One row is a raw payload and the plan it must give. A null pointer means that the plan has
    // no such text, which differs from an empty string: a missing title is expected as "", while a
    // missing time is expected as an unset optional.
    struct Case {
        const char *name;
        Json raw;
        AM::Show show;
        const char *title;
        const char *fromUtc, *fromBerlin; // nullptr: no start row
        const char *to;                   // the same in both zones; nullptr: no end row
        bool place;
        const char *address;
    };
    // With GMT+05:30 the 09:00 UTC start reads 02:30 PM and the 10:30 UTC end reads 04:00 PM, on
    // either device. Both objects hold the same values, so the two rows using them differ in key
    // spelling alone.
    const Json capital = {{"Start", kApptStart},  {"End", kApptEnd},        {"Timezone", "GMT+05:30"},
                          {"Title", "Seed swap"}, {"Description", "Bring"}, {"AllDay", 0}};
    const Json lower = {{"from", kApptStart},   {"to", kApptEnd},         {"timezone", "GMT+05:30"},
                        {"title", "Seed swap"}, {"description", "Bring"}, {"allDay", 0}};
    // The rows fall into groups: zones, places, where the payload is taken from, and wrong types.
    // With GMT-10:00 the 09:00 start becomes 11:00 PM on the day before, so the date must be
    // converted along with the hour. A place needs both coordinates, and a zero counts as absent.
    // A null Appointment gives way to FormValue, whereas one of the wrong type switches the whole
    // message to its Body.
    const Case cases[] = {
        {"capital keys, own zone",
         {{"Appointment", capital}},
         AM::Show::Card,
         "Seed swap",
         "Jan 10, 2026 02:30 PM",
         "Jan 10, 2026 02:30 PM",
         "Jan 10, 2026 04:00 PM",
         false,
         ""},
        {"lower-case keys read alike",
         {{"Appointment", lower}},
         AM::Show::Card,
         "Seed swap",
         "Jan 10, 2026 02:30 PM",
         "Jan 10, 2026 02:30 PM",
         "Jan 10, 2026 04:00 PM",
         false,
         ""},
        {"no zone: the device's clock",
         {{"Appointment", {{"Start", kApptStart}, {"Title", "Walk"}}}},
         AM::Show::Card,
         "Walk",
         "Jan 10, 2026 09:00 AM",
         "Jan 10, 2026 10:00 AM",
         nullptr,
         false,
         ""},
        {"zone behind GMT crosses midnight",
         {{"Appointment", {{"Start", kApptStart}, {"Timezone", "GMT-10:00"}}}},
         AM::Show::Card,
         "",
         "Jan 09, 2026 11:00 PM",
         "Jan 09, 2026 11:00 PM",
         nullptr,
         false,
         ""},
        {"all day, end only",
         {{"Appointment", {{"AllDay", 1}, {"End", kApptEnd}, {"Timezone", "GMT+00:00"}}}},
         AM::Show::Card,
         "",
         nullptr,
         nullptr,
         "Jan 10, 2026 10:30 AM",
         false,
         ""},
        {"place south and east",
         {{"Appointment", {{"Latitude", -33.86}, {"Longitude", 151.21}, {"Address", "Harbour steps"}}}},
         AM::Show::Card,
         "",
         nullptr,
         nullptr,
         nullptr,
         true,
         "Harbour steps"},
        {"place in lower case",
         {{"Appointment", {{"latitude", 51.5}, {"longitude", -0.12}, {"address", "The green"}}}},
         AM::Show::Card,
         "",
         nullptr,
         nullptr,
         nullptr,
         true,
         "The green"},
        {"latitude alone is no place",
         {{"Appointment", {{"Latitude", -33.86}, {"Address", "Somewhere"}}}},
         AM::Show::Card,
         "",
         nullptr,
         nullptr,
         nullptr,
         false,
         "Somewhere"},
        {"zero longitude is no place",
         {{"Appointment", {{"Latitude", 51.48}, {"Longitude", 0}}}},
         AM::Show::Card,
         "",
         nullptr,
         nullptr,
         nullptr,
         false,
         ""},
        {"form value when no appointment",
         {{"FormValue", {{"Title", "From a form"}}}},
         AM::Show::Card,
         "From a form",
         nullptr,
         nullptr,
         nullptr,
         false,
         ""},
        {"appointment before form value",
         {{"Appointment", {{"Title", "Own"}}}, {"FormValue", {{"Title", "Form"}}}},
         AM::Show::Card,
         "Own",
         nullptr,
         nullptr,
         nullptr,
         false,
         ""},
        {"null appointment falls to form value",
         {{"Appointment", nullptr}, {"FormValue", {{"title", "Form"}}}},
         AM::Show::Card,
         "Form",
         nullptr,
         nullptr,
         nullptr,
         false,
         ""},
        {"neither key: nothing", Json::object(), AM::Show::Nothing, "", nullptr, nullptr, nullptr, false, ""},
        {"appointment as text: the Body",
         {{"Appointment", "tomorrow"}},
         AM::Show::Body,
         "",
         nullptr,
         nullptr,
         nullptr,
         false,
         ""},
        {"start as text: the Body",
         {{"Appointment", {{"Start", "soon"}}}},
         AM::Show::Body,
         "",
         nullptr,
         nullptr,
         nullptr,
         false,
         ""},
    };
    for (const char *zone : kStructuredZones) {
        // The zone must be in force before plan() runs, since a payload without a Timezone is
        // formatted by the device's clock: 09:00 AM in the UTC pass and 10:00 AM in the Berlin
        // pass.
        DeviceZone device(zone);
        const bool berlin = QByteArray(zone) != "UTC";
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(zone) + ": " + c.name);
            const AM::Plan p = AM::plan(*apptMessage(kApptKind, c.raw));
            EXPECT_EQ(p.show, c.show);
            // The Body and Nothing rows fill the remaining columns with placeholders, so comparing
            // them would say nothing about the plan.
            if (c.show != AM::Show::Card) continue;
            EXPECT_EQ(p.title, QString::fromUtf8(c.title));
            const char *from = berlin ? c.fromBerlin : c.fromUtc;
            EXPECT_EQ(p.from.has_value(), from != nullptr);
            // EXPECT_EQ reports a mismatch but does not stop the test. The check on both sides
            // keeps an unset optional from being dereferenced after the line above has already
            // failed.
            if (from && p.from) {
                EXPECT_EQ(*p.from, QString::fromUtf8(from));
            }
            EXPECT_EQ(p.to.has_value(), c.to != nullptr);
            if (c.to && p.to) {
                EXPECT_EQ(*p.to, QString::fromUtf8(c.to));
            }
            EXPECT_EQ(p.hasPlace, c.place);
            // The address is compared even where hasPlace is false: a latitude without a longitude
            // drops the place but keeps "Somewhere" as the address.
            EXPECT_EQ(p.address, QString::fromUtf8(c.address));
        }
    }
}

class AppointmentMessageTest : public StructuredFixture {
protected:
    void TearDown() override
    {
        // The fake clock is set through a static call and outlives the test body, so it is reset
        // here. Doing it in the fixture covers tests that leave early through a failed ASSERT.
        kx::Clock::useReal();
        StructuredFixture::TearDown();
    }
    // The widget the chat row's table gives `message`.
    QWidget *rendered(const kx::MessageModelPtr &message)
    {
        // Goes through the route and the renderer table as a chat row does, so a wrong mapping
        // from kind to widget fails here too. The identity key joins id and time; for a default
        // message it is "a1_1768035600000". The result is placed in host, where it stays until a
        // test deletes it.
        kx::RendererRequest request;
        request.drawn = message;
        request.route = kx::chatRowRoute(*message);
        request.identityKey = message->messageID + QStringLiteral("_") + QString::number(message->unixTime);
        return show(kx::buildRenderer(request, host));
    }
    // Null whenever the current page is of another type, so the tests can poll it both for the
    // page opening and for it going away.
    kx::AppointmentDetail *detailShown() const { return qobject_cast<kx::AppointmentDetail *>(here()); }
    // The click is sent to the widget itself, at a point in its own coordinates. A plain label
    // does not accept mouse presses, so Qt passes them up to its parents, which is how a click on
    // a title can reach the card.
    void clickCentre(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
};

TEST_F(AppointmentMessageTest, EachKindGetsItsWidgetOrTheBody)
{
    // Fixes today for the calendar rows, because a day calendar without events shows the current
    // day.
    kx::Clock::useFake(QDateTime(QDate(2026, 2, 3), QTime(12, 0)));
    struct Case {
        const char *name;
        const char *kind;
        Json raw;
        const char *objectName; // what the row shows
    };
    const Json event = {{"Title", "Swap"}, {"Start", kApptStart}};
    const Json channel = {{"ConversationID", kApptStalls.toStdString()}, {"OpenableWithVisitors", false}};
    // Two kinds treat a missing payload differently: an appointment without one gets its own empty
    // widget, a channel without one falls back to the Body. A payload of the wrong type leads to
    // the Body for all three families: an array as Appointment, text as Items, a number as
    // Channel.
    const Case cases[] = {
        {"appointment", kApptKind, {{"Appointment", event}}, "kxAppointmentCard"},
        {"maker field with a form value", kApptMakerKind, {{"FormValue", event}}, "kxAppointmentCard"},
        {"upper-case kind", "EDACA541-7EC2-438E-9E32-BA4BB9E84517", {{"Appointment", event}}, "kxAppointmentCard"},
        {"appointment without payload", kApptKind, Json::object(), "kxAppointmentEmpty"},
        {"appointment of the wrong type", kApptKind, {{"Appointment", Json::array()}}, "kxMessagePlainBody"},
        {"day calendar", kApptDayKind, {{"Date", kApptStart}, {"Items", Json::array()}}, "kxMessageCalendar"},
        {"month calendar", kApptMonthKind, {{"Date", kApptStart}}, "kxMessageCalendar"},
        {"calendar with text items", kApptMonthKind, {{"Items", "none"}}, "kxMessagePlainBody"},
        {"channel", kApptChannelKind, {{"Channel", channel}}, "kxChannelView"},
        {"channel without its card", kApptChannelKind, Json::object(), "kxMessagePlainBody"},
        {"channel card as a number", kApptChannelKind, {{"Channel", 5}}, "kxMessagePlainBody"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget *w = rendered(apptMessage(c.kind, c.raw));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), QString::fromLatin1(c.objectName));
        // Applies just to results that are labels. None of the rows sets a Body, so a label must
        // show apptMessage's default text.
        if (auto *body = qobject_cast<QLabel *>(w)) {
            EXPECT_EQ(body->text(), QStringLiteral("Appointment: seed swap"));
        }
        // Takes the widget out of host before the next row, so that widgets do not pile up over
        // the table.
        delete w;
    }
}

TEST_F(AppointmentMessageTest, CalendarsShowTheirDaysReadOnly)
{
    kx::Clock::useFake(QDateTime(QDate(2026, 2, 3), QTime(12, 0)));
    // A day calendar without events: today, nothing to press.
    auto *day = qobject_cast<kx::MessageCalendar *>(
        rendered(apptMessage(kApptDayKind, {{"Date", kApptStart}, {"Items", Json::array()}})));
    ASSERT_NE(day, nullptr);
    ASSERT_TRUE(day->isDay());
    auto *dayView = qobject_cast<kx::CalendarDayView *>(day->calendar());
    ASSERT_NE(dayView, nullptr);
    // The payload's Date is 10 January, yet the view shows 3 February, the fake clock's day. With
    // no events to go by, Date does not choose the day.
    EXPECT_EQ(dayView->shownDay(), QDate(2026, 2, 3));
    // With this attribute Qt delivers no mouse events to the view or its children, which is what
    // makes the calendar read-only without disabling it and changing its look.
    EXPECT_TRUE(dayView->testAttribute(Qt::WA_TransparentForMouseEvents));

    for (const char *zone : kStructuredZones) {
        SCOPED_TRACE(zone);
        DeviceZone device(zone);
        // localAt must run after DeviceZone is set. Eight o'clock on 19 January is a different
        // instant in each pass, 07:00 UTC for Berlin, while the expected calendar days stay the
        // same.
        const qint64 start = localAt(2026, 1, 19, 8).toMSecsSinceEpoch();
        const qint64 end = localAt(2026, 1, 23, 16).toMSecsSinceEpoch();
        auto *month = qobject_cast<kx::MessageCalendar *>(rendered(
            apptMessage(kApptMonthKind,
                        {{"Date", start},
                         {"Items", Json::array({Json{{"Title", "Pruning week"}, {"Start", start}, {"End", end}}})}})));
        ASSERT_NE(month, nullptr);
        EXPECT_FALSE(month->isDay());
        auto *monthView = qobject_cast<kx::CalendarMonthView *>(month->calendar());
        ASSERT_NE(monthView, nullptr);
        EXPECT_EQ(monthView->height(), kx::MessageCalendar::kMonthHeight);
        // The event covers its first and last day inclusive: the 19th and the 23rd both carry the
        // title although it ends at 16:00 on the 23rd, and the 24th has an empty tooltip.
        EXPECT_EQ(monthView->tooltipFor(QDate(2026, 1, 19)), QStringLiteral("Pruning week"));
        EXPECT_EQ(monthView->tooltipFor(QDate(2026, 1, 23)), QStringLiteral("Pruning week"));
        EXPECT_EQ(monthView->tooltipFor(QDate(2026, 1, 24)), QString());
        delete month;
    }
}

TEST_F(AppointmentMessageTest, CardOpensDetailAndPlaceOpensMap)
{
    DeviceZone device("UTC");
    const Json event = {{"title", "Market stall set-up"},
                        {"from", kApptStart},
                        {"to", kApptEnd},
                        {"timezone", "GMT+00:00"},
                        {"description", "Tables from the shed. Map: https://example.org/stalls"},
                        {"address", "The green, Market Street"},
                        {"latitude", -33.86},
                        {"longitude", 151.21}};
    auto *card = qobject_cast<kx::MessageAppointment *>(rendered(apptMessage(kApptKind, {{"Appointment", event}})));
    ASSERT_NE(card, nullptr);
    // Collecting all label texts keeps the checks independent of the card's layout. Each
    // contains() needs a label whose whole text matches, so "From: " must be a label of its own,
    // with its trailing space.
    QStringList texts;
    for (QLabel *l : card->findChildren<QLabel *>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Market stall set-up")));
    EXPECT_TRUE(texts.contains(QStringLiteral("From: ")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Jan 10, 2026 10:30 AM")));
    EXPECT_TRUE(texts.contains(QStringLiteral("View details")));

    // A click on the title (anywhere on the card) opens the page.
    clickCentre(card->findChild<QLabel *>(QStringLiteral("kxAppointmentTitle")));
    // Opening the page may take several turns of the event loop, so the test polls. It must be an
    // ASSERT, because the lines below dereference the page.
    ASSERT_TRUE(waitFor([&] { return detailShown() != nullptr; }));
    EXPECT_EQ(top()->name(), QString::fromLatin1(kx::AppointmentDetail::kRouteName));
    kx::AppointmentDetail *page = detailShown();
    // The bar carries the fixed page name, not the event's title.
    EXPECT_EQ(page->bar()->titleText(), QStringLiteral("Appointment"));
    // The desktop page has no export action: the back arrow is the bar's only button.
    EXPECT_EQ(page->bar()->findChildren<QToolButton *>().size(), 1);
    QStringList pageTexts;
    for (QLabel *l : page->findChildren<QLabel *>()) pageTexts << l->text();
    EXPECT_TRUE(pageTexts.contains(QStringLiteral("Jan 10, 2026 09:00 AM")));
    EXPECT_TRUE(pageTexts.contains(QStringLiteral("To: ")));
    EXPECT_TRUE(pageTexts.contains(QStringLiteral("The green, Market Street")));
    ASSERT_NE(page->descriptionBlock(), nullptr);
    // The address inside the description must have been split off into a link widget of its own,
    // with the words before it left out of the link text.
    auto *link = page->descriptionBlock()->findChild<kx::SpecialLink *>();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->linkText(), QStringLiteral("https://example.org/stalls"));

    ASSERT_NE(page->placeRow(), nullptr);
    clickCentre(page->placeRow());
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    kx::DialogLayer *layer = dialog();
    EXPECT_FALSE(layer->options().barrierDismissible);
    auto *map = layer->findChild<kx::LocationView *>();
    ASSERT_NE(map, nullptr);
    EXPECT_NE(map->findChild<kx::KxAppBarSub *>(), nullptr); // its own "Location" bar
    layer->dismiss();                                        // a tap beside it does nothing
    // Lets a close that was merely queued take effect, so that the comparison below would notice
    // it. The pointer comparison also proves that it is still the same layer and not a reopened
    // one.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog(), layer);
    layer->close();
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));

    // The back arrow closes the page.
    clickCentre(page->bar()->leading());
    // From this point page must not be used, as closing may have destroyed it.
    ASSERT_TRUE(waitFor([&] { return detailShown() == nullptr; }));
}

// Builds the page directly from an event, without a message or navigation. The optional parts must
// then be null rather than empty widgets, which is what callers of placeRow() and
// descriptionBlock() have to check for.
TEST_F(AppointmentMessageTest, DetailWithoutPlaceOrDescription)
{
    kx::EventModel event;
    event.title = QStringLiteral("Compost delivery");
    event.allDay = 1;
    kx::AppointmentDetail page(event);
    EXPECT_EQ(page.placeRow(), nullptr);
    EXPECT_EQ(page.descriptionBlock(), nullptr);
    // The time rows are missing because neither time was set. Being all day does not remove them
    // by itself: the plan table keeps the end text of an all-day event.
    for (QLabel *l : page.findChildren<QLabel *>()) {
        EXPECT_NE(l->text(), QStringLiteral("From: "));
        EXPECT_NE(l->text(), QStringLiteral("To: "));
    }
}

TEST_F(AppointmentMessageTest, TheDemoChatDrawsEveryMessageAndItsChannelCardFindsTheMarket)
{
    const QString demo = kx::testserver::TestServer::demoDataDir();
    server->state().loadDir(demo);
    kx::testserver::loadDemoFiles(*server, demo);
    const Json &chat = server->state().messages["7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5a7"];
    // Stops here if the demo data no longer holds this chat as a list, before the loop walks over
    // it.
    ASSERT_TRUE(chat.is_array());
    QStringList drawn;
    kx::ChannelView *card = nullptr;
    for (const Json &raw : chat) {
        // These widgets are not deleted, unlike in the table test: the channel card loads its data
        // after it is drawn and has to stay alive until the wait below is over.
        QWidget *w = rendered(kx::MessageModel::fromJson(raw));
        drawn << w->objectName();
        if (auto *c = qobject_cast<kx::ChannelView *>(w)) card = c;
    }
    // Compares the whole list, so the number and the order of the demo messages count as well:
    // three appointments, two calendars, then the channel. Adding a message to that demo chat
    // means extending this list.
    EXPECT_EQ(drawn, (QStringList{QStringLiteral("kxAppointmentCard"), QStringLiteral("kxAppointmentCard"),
                                  QStringLiteral("kxAppointmentCard"), QStringLiteral("kxMessageCalendar"),
                                  QStringLiteral("kxMessageCalendar"), QStringLiteral("kxChannelView")}));
    ASSERT_NE(card, nullptr);
    // Loading ending is not enough, since it could end without a result. Both pointers are awaited
    // because the checks below dereference the channel.
    ASSERT_TRUE(waitFor([&] { return !card->isLoading() && card->channel() && card->conversation(); }));
    EXPECT_EQ(card->channel()->objectID, kApptStalls);
    EXPECT_EQ(card->channel()->name, QStringLiteral("Market stalls"));
    EXPECT_NE(card->tapTarget(), nullptr); // visitors may open it
}

TEST_F(AppointmentMessageTest, Screenshots)
{
    DeviceZone device("UTC");
    kx::Clock::useFake(QDateTime(QDate(2026, 1, 8), QTime(12, 0)));
    rendered(apptMessage(kApptKind, {{"Appointment",
                                      {{"Title", "Seed swap at the allotment"},
                                       {"Start", kApptStart},
                                       {"End", kApptEnd},
                                       {"Timezone", "GMT+01:00"},
                                       {"Description", "Bring your spare seeds in labelled envelopes. Everyone takes "
                                                       "home what they can grow this spring; what is left goes to the "
                                                       "school garden on the corner of Mill Lane and the high street. "
                                                       "Tea and cake in the shed from ten."}}}}));
    // The second card starts seven days after the first, 7 * 86400000 ms, which is 17 January at
    // 09:00 AM. It has a place and no end, so the pictures cover both shapes of the card.
    rendered(apptMessage(kApptKind, {{"Appointment",
                                      {{"title", "Market stall set-up"},
                                       {"from", kApptStart + 7 * 86400000LL},
                                       {"timezone", "GMT+00:00"},
                                       {"address", "The green, Market Street"},
                                       {"description", "Tables and awnings come from the shed by the gate. The "
                                                       "plan of the pitches: https://example.org/stalls"},
                                       {"latitude", 51.5},
                                       {"longitude", -0.12}}}}));
    // The stretch takes up the spare height, so the cards keep their natural size at the top of
    // the tall window sizes.
    qobject_cast<QVBoxLayout *>(host->layout())->addStretch(1);
    EXPECT_TRUE(kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("msg-appointment")));

    // The last card is the one with the place and the link, so the detail pictures include both.
    clickCentre(host->findChildren<kx::MessageAppointment *>().constLast());
    ASSERT_TRUE(waitFor([&] { return detailShown() != nullptr; }));
    host->hide();
    EXPECT_TRUE(kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("msg-appointment-detail")));
    host->show();

    // takeAt hands the item over to the caller, and deleting an item does not delete its widget,
    // so both are deleted. For the stretch widget() is null, and deleting null does nothing. The
    // loop ends when takeAt finds nothing at index 0.
    while (QLayoutItem *item = host->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto at = [](int d, int h) { return localAt(2026, 1, d, h).toMSecsSinceEpoch(); };
    const Json items = Json::array({Json{{"Title", "Seed swap"}, {"Start", at(10, 9)}, {"End", at(10, 11)}},
                                    Json{{"Title", "Pruning week"}, {"Start", at(19, 8)}, {"End", at(23, 16)}},
                                    Json{{"Title", "Compost delivery"}, {"Start", at(24, 0)}, {"End", at(24, 23)}}});
    rendered(apptMessage(kApptMonthKind, {{"Date", at(1, 0)}, {"Items", items}}, "Calendar: January"));
    // The loop above removed the earlier stretch together with the cards, so a new one is needed.
    qobject_cast<QVBoxLayout *>(host->layout())->addStretch(1);
    EXPECT_TRUE(kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("msg-calendar-month")));
}

} // namespace
} // namespace kxtest
