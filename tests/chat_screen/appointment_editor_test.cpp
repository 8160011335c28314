// The appointment page: the clamping of From and To, the reading of the
// picked wall clock in the chosen zone on devices in different zones, the
// place, the title check, and the way in from the chat's attachment sheet.
#include "message_editor_fixture.h"

#include "models/event_model.h"
#include "platform/json.h"
#include "views/screens/chat/create_appointment_message.h"
#include "views/widgets/others/kx_switch.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace kxtest;
using kx::Json;

namespace {

// Each test opens the page at a faked time, drives it through its own buttons with answers queued
// in the fake pickers, and then compares either the texts shown or the map that the page returns
// on closing.
class AppointmentEditorTest : public MessageEditorFixture {
protected:
    // The page opened at `now` (device time).
    kx::CreateAppointmentMessage *openAt(const QDateTime &now)
    {
        // The fake time has to be set before the page opens, because the first From and To are
        // taken from the clock at that moment.
        kx::Clock::useFake(now);
        openEditor(kx::CreateAppointmentMessage::open(window.get()));
        return shownEditor<kx::CreateAppointmentMessage>();
    }

    // Picks through the row's button with the fake picker's next answer.
    void pickTime(QPushButton *button, QTime time)
    {
        // Exactly one answer is queued per click, so an empty list proves that the picker was
        // asked and took it. The events processed afterwards let the page act on the answer before
        // the caller reads its texts.
        dates->times = {time};
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(dates->times.isEmpty());
        QCoreApplication::processEvents();
    }
    void pickDate(QPushButton *button, QDate day)
    {
        dates->dates = {day};
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(dates->dates.isEmpty());
        QCoreApplication::processEvents();
    }

    // Joins the four button texts into one string, such as "Jul 10, 2026 10 : 15 / Jul 10, 2026 23
    // : 59", so that a single comparison also catches a change in a field the test did not touch.
    static QString shownTimes(const kx::CreateAppointmentMessage *page)
    {
        return page->startDateButton()->text() + QStringLiteral(" ") + page->startTimeButton()->text()
               + QStringLiteral(" / ") + page->endDateButton()->text() + QStringLiteral(" ")
               + page->endTimeButton()->text();
    }

    // Types a title and confirms with the check button; the saved map.
    std::optional<Json> save(kx::CreateAppointmentMessage *page, const QString &title = QStringLiteral("Dentist"))
    {
        // The title is typed after whatever the field already holds. It must not be empty, since
        // the page then stays open and there is no map to return; callers therefore check the
        // result before reading it.
        page->titleInput()->setFocus();
        QTest::keyClicks(page->titleInput(), title);
        QTest::mouseClick(page->checkButton(), Qt::LeftButton);
        waitFor([&] { return closed; });
        return answer;
    }
};

// No time zone is given, so this is local time: the page is expected to show 10 : 15 under either
// device zone.
const QDateTime kAppointmentOpening(QDate(2026, 7, 10), QTime(10, 15));

TEST_F(AppointmentEditorTest, OpensOnNowAndTheDeviceOffsetAsAZone)
{
    for (const char *zone : {"UTC", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        DeviceZone device(zone);
        kx::CreateAppointmentMessage *page = openAt(kAppointmentOpening);
        ASSERT_NE(page, nullptr);
        // Only From comes from the clock; To starts at the last minute of the same day.
        EXPECT_EQ(shownTimes(page), QStringLiteral("Jul 10, 2026 10 : 15 / Jul 10, 2026 23 : 59"));
        // The device's own offset at that date, written as an offset the readers parse.
        const QString expected =
            QLatin1String(zone) == QLatin1String("UTC") ? QStringLiteral("GMT+00:00") : QStringLiteral("GMT+02:00");
        // Berlin is on summer time on 10 July, hence +02:00 and not the winter +01:00.
        EXPECT_EQ(page->timezoneText()->text(), expected);
        EXPECT_TRUE(page->startTimeButton()->isVisibleTo(page));
        QTest::keyClick(page, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return closed; }));
        // Leaving with Escape gives an empty optional, which is how a cancelled page differs from
        // a saved one.
        EXPECT_FALSE(answer);
    }
}

TEST_F(AppointmentEditorTest, FromAndToKeepTheStartNoLaterThanTheEnd)
{
    enum Row { StartDate, StartTime, EndDate, EndTime };
    struct Step {
        // The row names the button to press and decides which of the two values below is used: day
        // for the date rows, time for the time rows. The other one stays null.
        Row row;
        QDate day;
        QTime time;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        const char *shown;
    };
    const QDate day(2026, 7, 10);
    // Every case starts from 10:15 to 23:59 on 10 July. When From passes To, To becomes 23:59 on
    // From's day. When To falls before From, From becomes To less one hour: To at 00:30 gives
    // 23:30 on 9 July. In the last case To is 11 July 09:00, so moving From to 11 July 10:15
    // passes it and To becomes 23:59.
    const std::vector<Case> cases = {
        {"a later From time moves the end to 23:59",
         {{EndTime, {}, QTime(12, 0)}, {StartTime, {}, QTime(13, 0)}},
         "Jul 10, 2026 13 : 00 / Jul 10, 2026 23 : 59"},
        {"an equal start and end stay",
         {{EndTime, {}, QTime(12, 0)}, {StartTime, {}, QTime(12, 0)}},
         "Jul 10, 2026 12 : 00 / Jul 10, 2026 12 : 00"},
        {"a To time in the first hour moves the start to the day before",
         {{StartTime, {}, QTime(10, 0)}, {EndTime, {}, QTime(0, 30)}},
         "Jul 09, 2026 23 : 30 / Jul 10, 2026 00 : 30"},
        {"a To time before the start moves it an hour back",
         {{EndTime, {}, QTime(8, 45)}},
         "Jul 10, 2026 07 : 45 / Jul 10, 2026 08 : 45"},
        {"a later From date moves the end to that day",
         {{StartDate, day.addDays(2), {}}},
         "Jul 12, 2026 10 : 15 / Jul 12, 2026 23 : 59"},
        {"a later To date moves nothing",
         {{EndDate, day.addDays(3), {}}},
         "Jul 10, 2026 10 : 15 / Jul 13, 2026 23 : 59"},
        {"a From date past an early end on a later day",
         {{EndDate, day.addDays(1), {}}, {EndTime, {}, QTime(9, 0)}, {StartDate, day.addDays(1), {}}},
         "Jul 11, 2026 10 : 15 / Jul 11, 2026 23 : 59"},
    };
    for (const char *zone : {"UTC", "Europe/Berlin"})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.name);
            DeviceZone device(zone);
            // A new page for each case brings back the opening times, so no case depends on the
            // one before it.
            kx::CreateAppointmentMessage *page = openAt(kAppointmentOpening);
            ASSERT_NE(page, nullptr);
            // The order of the steps matters, as the page adjusts the other end after each pick
            // and the next step starts from that result.
            for (const Step &s : c.steps) {
                switch (s.row) {
                case StartDate: pickDate(page->startDateButton(), s.day); break;
                case StartTime: pickTime(page->startTimeButton(), s.time); break;
                case EndDate: pickDate(page->endDateButton(), s.day); break;
                case EndTime: pickTime(page->endTimeButton(), s.time); break;
                }
            }
            EXPECT_EQ(shownTimes(page), QString::fromLatin1(c.shown));
            QTest::mouseClick(page->closeButton(), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return closed; }));
            EXPECT_FALSE(answer);
        }
}

TEST_F(AppointmentEditorTest, PickersOfferDatesFromTheStartAndCancelChangesNothing)
{
    kx::CreateAppointmentMessage *page = openAt(kAppointmentOpening);
    ASSERT_NE(page, nullptr);
    pickDate(page->endDateButton(), QDate(2026, 7, 14));
    // An empty optional is the fake picker's way of cancelling.
    dates->dates = {std::nullopt};
    QTest::mouseClick(page->endDateButton(), Qt::LeftButton);
    QTRY_VERIFY(dates->dates.isEmpty());
    // The first request came from the successful pick above and the second from the cancelled one,
    // so the last request shows what the picker is offered once To is 14 July.
    ASSERT_EQ(dates->dateRequests.size(), 2);
    const kx::DatePickRequest asked = dates->dateRequests.last();
    EXPECT_EQ(asked.initial, QDate(2026, 7, 14));
    // The earliest day offered for To is From's day, so the date picker alone cannot put To on a
    // day before From.
    EXPECT_EQ(asked.first, QDate(2026, 7, 10));
    EXPECT_EQ(asked.last, QDate(2036, 1, 1));
    EXPECT_EQ(shownTimes(page), QStringLiteral("Jul 10, 2026 10 : 15 / Jul 14, 2026 23 : 59"));
    dates->times = {std::nullopt};
    QTest::mouseClick(page->startTimeButton(), Qt::LeftButton);
    QTRY_VERIFY(dates->times.isEmpty());
    EXPECT_EQ(dates->timeRequests.last(), QTime(10, 15));
    EXPECT_EQ(shownTimes(page), QStringLiteral("Jul 10, 2026 10 : 15 / Jul 14, 2026 23 : 59"));
}

// The picked wall clock is read in the chosen zone, whatever the device's
// own zone; the default zone is the device's offset at the opening date.
TEST_F(AppointmentEditorTest, TheWallClockIsReadInTheChosenZone)
{
    struct Case {
        const char *name;
        QString zone; // the sheet's value; empty keeps the default
        bool allDay;
        QDateTime start, end; // the expected instants, as UTC wall clocks
    };
    const auto utc = [](int d, int h, int m) { return QDateTime(QDate(2026, 7, d), QTime(h, m), Qt::UTC); };
    for (const char *deviceZone : {"UTC", "Europe/Berlin"}) {
        DeviceZone device(deviceZone);
        // The device's offset in whole hours on the July dates used here, needed for the case that
        // keeps the default zone.
        const int own = QLatin1String(deviceZone) == QLatin1String("UTC") ? 0 : 2;
        // The instants are the picked wall clock less the zone's offset. 09:30 at +07:00 is 02:30
        // UTC, and at -03:30 it is 13:00 UTC. The default on the Berlin device gives 07:30 UTC.
        // All day at +07:00 runs from 12 July 00:00, which is 17:00 UTC on 11 July, to 13 July
        // 23:59, which is 16:59 UTC.
        const std::vector<Case> cases = {
            {"+07:00", QStringLiteral("(GMT+07:00)"), false, utc(12, 2, 30), utc(12, 11, 0)},
            {"-03:30", QStringLiteral("(GMT-03:30)"), false, utc(12, 13, 0), utc(12, 21, 30)},
            {"default", QString(), false, utc(12, 9 - own, 30), utc(12, 18 - own, 0)},
            {"all day at +07:00", QStringLiteral("(GMT+07:00)"), true, utc(11, 17, 0), utc(13, 16, 59)},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(deviceZone) + " " + c.name);
            kx::CreateAppointmentMessage *page = openAt(kAppointmentOpening);
            ASSERT_NE(page, nullptr);
            // Moving From to 12 July also takes To to 12 July 23:59, so the timed cases need no
            // date pick for To before its time is set to 18:00.
            pickDate(page->startDateButton(), QDate(2026, 7, 12));
            pickTime(page->startTimeButton(), QTime(9, 30));
            pickTime(page->endTimeButton(), QTime(18, 0));
            if (c.allDay) {
                pickDate(page->endDateButton(), QDate(2026, 7, 13));
                // The times 09:30 and 18:00 are already picked here, so the saved 00:00 and 23:59
                // show that the switch overrides them.
                QTest::mouseClick(page->allDaySwitch(), Qt::LeftButton);
                EXPECT_FALSE(page->startTimeButton()->isVisibleTo(page));
                EXPECT_FALSE(page->endTimeButton()->isVisibleTo(page));
            }
            if (!c.zone.isEmpty()) {
                QTest::mouseClick(page->timezoneRow(), Qt::LeftButton);
                ASSERT_TRUE(chooseZone(c.zone));
                ASSERT_TRUE(waitFor([&] { return page->timezoneText()->text().startsWith(c.zone); }))
                    << page->timezoneText()->text().toStdString();
            }
            // Read before saving, because saving closes the page.
            const QString zoneText = page->timezoneText()->text();
            const std::optional<Json> saved = save(page);
            ASSERT_TRUE(saved);
            // Start and End are milliseconds since the epoch, so the comparison does not depend on
            // the device's zone.
            EXPECT_EQ((*saved)["Start"], Json(c.start.toMSecsSinceEpoch()));
            EXPECT_EQ((*saved)["End"], Json(c.end.toMSecsSinceEpoch()));
            EXPECT_EQ((*saved)["AllDay"], Json(c.allDay ? 1 : 0));
            EXPECT_EQ((*saved)["Timezone"], Json(kx::ss(zoneText)));
            EXPECT_EQ((*saved)["Title"], "Dentist");
            // No place picked: no coordinates.
            EXPECT_TRUE((*saved)["Latitude"].is_null());
            EXPECT_TRUE((*saved)["Longitude"].is_null());
            EXPECT_EQ((*saved)["Address"], "");
            // What a card reads back is the wall clock picked.
            const kx::EventModel event = kx::EventModel::fromJson(*saved);
            const QTime startWall = c.allDay ? QTime(0, 0) : QTime(9, 30);
            // The all-day case at +07:00 starts on 11 July in UTC, so getting 12 July here shows
            // that the saved zone is applied when reading back.
            EXPECT_EQ(event.getStartTimeWithTZ()->date(), QDate(2026, 7, 12));
            EXPECT_EQ(event.getStartTimeWithTZ()->time(), startWall);
            EXPECT_EQ(event.getEndTimeWithTZ()->time(), c.allDay ? QTime(23, 59) : QTime(18, 0));
        }
    }
    // "+07:00 on a +02:00 device": 5 hours before the wall clock read on the device.
    DeviceZone berlin("Europe/Berlin");
    // Built while the Berlin zone is in force, so 09:30 means 07:30 UTC, five hours after the
    // 02:30 UTC expected at +07:00.
    const QDateTime deviceRead(QDate(2026, 7, 12), QTime(9, 30));
    EXPECT_EQ(utc(12, 2, 30).toMSecsSinceEpoch(), deviceRead.toMSecsSinceEpoch() - 5 * 3600 * 1000);
}

TEST_F(AppointmentEditorTest, PlaceTitleAndKeys)
{
    kx::CreateAppointmentMessage *page = openAt(kAppointmentOpening);
    ASSERT_NE(page, nullptr);
    // An empty title keeps the page with a toast.
    QTest::mouseClick(page->checkButton(), Qt::LeftButton);
    EXPECT_EQ(lastToast(), QStringLiteral("Title cannot be empty"));
    // Gives a close that may be pending the chance to run, so that the check below would notice
    // it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed);

    places->answer = kx::PickedLocation{48.1, 11.6, QStringLiteral("Market square")};
    QTest::mouseClick(page->locationRow(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return page->locationText()->text() == QStringLiteral("Market square"); }));
    EXPECT_TRUE(places->lastOptions.showSwitch);
    EXPECT_FALSE(places->lastOptions.switchedOff);
    ASSERT_TRUE(places->lastStart);
    // Before any place is picked, the picker is still given a start, with latitude zero.
    EXPECT_EQ(places->lastStart->latitude, 0.0);
    // The second opening starts on the place picked.
    places->answer = kx::PickedLocation{0, 0, QString()}; // the location switched off
    QTest::mouseClick(page->locationRow(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return places->opened == 2; }));
    EXPECT_EQ(places->lastStart->latitude, 48.1);
    EXPECT_EQ(places->lastStart->address, QStringLiteral("Market square"));
    ASSERT_TRUE(waitFor([&] { return page->locationText()->text().isEmpty(); }));

    // Spaces count as a title; Enter in it confirms.
    page->titleInput()->setFocus();
    QTest::keyClicks(page->titleInput(), QStringLiteral("  "));
    QTest::keyClick(page->titleInput(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return closed; }));
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["Title"], "  ");
    // Switching the location off saves zero coordinates, whereas a page on which no place was ever
    // picked saves null.
    EXPECT_EQ((*answer)["Latitude"], Json(0.0));
    EXPECT_EQ((*answer)["Address"], "");
}

TEST_F(AppointmentEditorTest, TheSheetsAppointmentEntrySendsAnAppointment)
{
    kx::ChatScreen *chat = openChat(kChatTeo);
    ASSERT_TRUE(shown(chat));
    // The count before sending marks where this test's own messages begin.
    const qsizetype from = wsServer->accepted().size();
    ASSERT_TRUE(tapSheetEntry(chat, QStringLiteral("Appointment")));
    kx::CreateAppointmentMessage *page = shownEditor<kx::CreateAppointmentMessage>();
    ASSERT_NE(page, nullptr);
    screenshotSizesAndThemes(window.get(), QStringLiteral("appointment-editor"));
    page->titleInput()->setFocus();
    QTest::keyClicks(page->titleInput(), QStringLiteral("Garden walk"));
    QTest::keyClicks(page->descriptionInput(), QStringLiteral("Bring boots"));
    QTest::mouseClick(page->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !acceptedSince(from, kChatTeo).isEmpty(); }));
    const Json sent = acceptedSince(from, kChatTeo).front();
    // Compared in lower case, so the letter case of the sent TypeID does not matter.
    EXPECT_EQ(kx::json::asText(sent["TypeID"]).toLower(), QString(kx::MessageKinds::TypeAppointment));
    EXPECT_EQ(sent["Appointment"]["Title"], "Garden walk");
    EXPECT_EQ(sent["Appointment"]["Description"], "Bring boots");
    // The title is also sent as the message's Body.
    EXPECT_EQ(sent["Body"], "Garden walk");

    // Leaving the page sends nothing.
    const qsizetype after = wsServer->accepted().size();
    ASSERT_TRUE(tapSheetEntry(chat, QStringLiteral("Appointment")));
    page = shownEditor<kx::CreateAppointmentMessage>();
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return topEditor<kx::CreateAppointmentMessage>() == nullptr; }));
    // Lets work still queued by the closing run first, so that a message sent by it could show up
    // in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(wsServer->accepted().size(), after);
}

} // namespace
