// The appointment editor: wall-clock times of the appointment's own zone
// shown and written back as the same instants on devices at UTC and in
// Berlin (the device's real offset, never a parse of its zone's name), the
// start and end corrections, and the place and zone pickers.
#include "structured_fixture.h"

#include "models/event_model.h"
#include "platform/json.h"
#include "platform/location_picker.h"
#include "views/widgets/calendar/appointment_form.h"
#include "views/widgets/others/kx_switch.h"
#include "views/widgets/pickers/timezone_picker.h"

#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace kxtest {
namespace {

using kx::AppointmentPlan;

// At GMT+02:00 this instant reads 10:00, the start time the form tests expect.
constexpr qint64 kApptEightUtc = 1780300800000; // 2026-06-01 08:00 UTC

// Builds the map as it is stored: Start and End are milliseconds since the epoch, one hour
// (3600000) apart by default, and the zone is text with the offset in brackets.
Json storedAppointment(const char *zone, qint64 start = kApptEightUtc, qint64 end = kApptEightUtc + 3600000)
{
    return Json{{"AllDay", 0},          {"Start", start},       {"End", end},
                {"Latitude", 52.52},    {"Longitude", 13.4},    {"Timezone", zone},
                {"Address", "Plot 14"}, {"Title", "Seed swap"}, {"Description", "Bring jars"}};
}

class AppointmentFormTest : public StructuredFixture {};

// The zone stored with the appointment decides the display: 08:00 UTC plus two hours gives 10:00
// on either device. Writing back takes the two hours off again, so the stored milliseconds return
// unchanged.
TEST_F(AppointmentFormTest, ShowsTheZonesWallClockAndWritesTheSameInstantBack)
{
    for (const char *device : kStructuredZones) {
        // Adds the device zone to failure messages, which would otherwise not tell the passes of
        // the loop apart.
        SCOPED_TRACE(device);
        DeviceZone zone(device);
        auto *form = show(new kx::AppointmentForm(storedAppointment("(GMT+02:00)")));
        EXPECT_EQ(form->startTimeButton()->text(), QStringLiteral("10 : 00"));
        EXPECT_EQ(form->endTimeButton()->text(), QStringLiteral("11 : 00"));
        EXPECT_EQ(form->startDateButton()->text(), QStringLiteral("Jun 01, 2026"));
        const Json value = form->formValue();
        EXPECT_EQ(value["Start"], Json(kApptEightUtc));
        EXPECT_EQ(value["End"], Json(kApptEightUtc + 3600000));
        EXPECT_EQ(value["Timezone"], "(GMT+02:00)");
        EXPECT_EQ(value["Latitude"], Json(52.52));
        EXPECT_EQ(value["Address"], "Plot 14");
        // The order of the keys is checked as well as their names. The expected list is not
        // alphabetical, so the map has to keep the order of insertion.
        std::vector<std::string> keys;
        for (auto it = value.begin(); it != value.end(); ++it) keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"AllDay", "Start", "End", "Latitude", "Longitude", "Timezone",
                                                  "Address", "Title", "Description"}));
        // Deleted before the DeviceZone of this pass goes out of scope, so no form lives on into
        // the next device zone.
        delete form;
    }
}

TEST_F(AppointmentFormTest, ANewAppointmentRunsFromNowToTheEndOfToday)
{
    for (const char *device : kStructuredZones) {
        SCOPED_TRACE(device);
        DeviceZone zone(device);
        // Berlin in summer: the device's own offset is two hours.
        useFakeClock(QDateTime(QDate(2026, 6, 1), QTime(9, 41), Qt::UTC).toMSecsSinceEpoch());
        const AppointmentPlan plan = AppointmentPlan::initialize(std::nullopt);
        // A new plan's text comes without the brackets that the stored zones here have, and its
        // offset is the device's at the faked date.
        const QString expectedZone = QString::fromLatin1(device) == QLatin1String("UTC") ? QStringLiteral("GMT+00:00")
                                                                                         : QStringLiteral("GMT+02:00");
        EXPECT_EQ(plan.timezoneText, expectedZone);
        // The plan holds wall-clock time: at 09:41 UTC a Berlin device starts the appointment at
        // 11:41, and formValue() takes the two hours off again to reach the current instant.
        EXPECT_EQ(plan.startTime.time(), kx::Clock::now().time());
        EXPECT_EQ(plan.endTime.time(), QTime(23, 59));
        EXPECT_EQ(plan.endTime.date(), kx::Clock::now().date());
        EXPECT_EQ(plan.allDay, 0);
        // Taken at once, it is now again.
        EXPECT_EQ(plan.formValue()["Start"], Json(kx::Clock::nowMs()));
    }
}

// One plan goes through the whole chain, so each step starts from the times the previous one left.
// At GMT+00:00 wall clock and instant agree, which lets the expected values be written in UTC.
TEST_F(AppointmentFormTest, CorrectsStartAndEnd)
{
    AppointmentPlan plan = AppointmentPlan::initialize(storedAppointment("(GMT+00:00)"));
    plan.setStartDate(QDate(2026, 6, 3)); // after the end: the end moves to 23:59 of that day
    EXPECT_EQ(plan.startTime, QDateTime(QDate(2026, 6, 3), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(plan.endTime, QDateTime(QDate(2026, 6, 3), QTime(23, 59), Qt::UTC));
    // The end keeps its date and becomes 3 June 00:30, earlier than the start at 08:00. An hour
    // before it is 23:30 on 2 June, so the correction has to cross midnight.
    plan.setEndTime(QTime(0, 30)); // before the start: the start moves to an hour before the end
    EXPECT_EQ(plan.startTime, QDateTime(QDate(2026, 6, 2), QTime(23, 30), Qt::UTC));
    // The start keeps its date, 2 June, so 23:45 is still 45 minutes before the end.
    plan.setStartTime(QTime(23, 45));
    EXPECT_EQ(plan.endTime, QDateTime(QDate(2026, 6, 3), QTime(0, 30), Qt::UTC)); // not before: kept
    // The end keeps its time and becomes 1 June 00:30, which is before 2 June 23:45, so the start
    // falls back to 31 May 23:30.
    plan.setEndDate(QDate(2026, 6, 1));
    EXPECT_EQ(plan.startTime, QDateTime(QDate(2026, 5, 31), QTime(23, 30), Qt::UTC));

    // The all-day flag takes effect on writing: the dates stay, while 23:30 becomes 00:00 and
    // 00:30 becomes 23:59.
    plan.allDay = 1;
    const Json value = plan.formValue();
    EXPECT_EQ(value["Start"], Json(QDateTime(QDate(2026, 5, 31), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()));
    EXPECT_EQ(value["End"], Json(QDateTime(QDate(2026, 6, 1), QTime(23, 59), Qt::UTC).toMSecsSinceEpoch()));
}

TEST_F(AppointmentFormTest, PickersChangeWhatTheRowsShow)
{
    auto *form = show(new kx::AppointmentForm(storedAppointment("(GMT+02:00)")));
    // The answer is set before the click, because the click starts the request that uses it. The
    // end goes from 11:00 to 07:15, before the 10:00 start, so the start moves to 06:15.
    dates->times = {QTime(7, 15)};
    QTest::mouseClick(form->endTimeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return form->endTimeButton()->text() == QStringLiteral("07 : 15"); }));
    EXPECT_EQ(form->startTimeButton()->text(), QStringLiteral("06 : 15"));
    // The picker was offered the end time shown before the change.
    EXPECT_EQ(dates->timeRequests.last(), QTime(11, 0));

    // Moving the start to 9 June passes the end on 1 June, so the end follows to 23:59 of the new
    // day.
    dates->dates = {QDate(2026, 6, 9)};
    QTest::mouseClick(form->startDateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return form->startDateButton()->text() == QStringLiteral("Jun 09, 2026"); }));
    EXPECT_EQ(dates->dateRequests.last().first, QDate(2026, 6, 1));
    // The limit depends on the clock's year, so it is computed here too. last() takes the newest
    // request; the second last is a field of it.
    EXPECT_EQ(dates->dateRequests.last().last, QDate(kx::Clock::now().date().year() + 10, 1, 1));
    EXPECT_EQ(form->endDateButton()->text(), QStringLiteral("Jun 09, 2026"));
    EXPECT_EQ(form->endTimeButton()->text(), QStringLiteral("23 : 59"));

    form->allDaySwitch()->setChecked(true);
    // isHidden() reports the button's own hidden state, whereas isVisible() would also be false
    // when a parent is not shown.
    EXPECT_TRUE(form->startTimeButton()->isHidden());

    places->answer = kx::PickedLocation{48.1, 11.6, QStringLiteral("Market square")};
    QTest::mouseClick(form->locationRow(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return form->plan().address == QStringLiteral("Market square"); }));
    EXPECT_TRUE(places->lastOptions.showSwitch);
    EXPECT_FALSE(places->lastStart);
    // The address has arrived by now; the latitude shows that the coordinates were taken over with
    // it.
    EXPECT_EQ(form->formValue()["Latitude"], Json(48.1));

    // The zone sheet: a row chosen becomes the zone of the conversion and the text stored.
    QTest::mouseClick(form->timezoneRow(), Qt::LeftButton);
    kx::TimezonePicker *sheet = nullptr;
    // The assignment inside the condition is intended: it looks again on every poll and leaves the
    // sheet in the variable once the dialog is up. Its entries get a wait of their own.
    ASSERT_TRUE(waitFor([&] { return (sheet = topDialogContent<kx::TimezonePicker>()) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !sheet->entries().isEmpty(); }));
    int tokyo = -1;
    for (int i = 0; i < sheet->entries().size(); ++i)
        if (sheet->entries()[i].value == QLatin1String("(GMT+09:00)")) tokyo = i;
    // Stops the test if no row matched, before -1 could be used as an index.
    ASSERT_GE(tokyo, 0);
    // A copy, because the entry is still compared after the sheet has been closed.
    const kx::TimezoneEntry entry = sheet->entries()[tokyo];
    Q_EMIT sheet->chosen(entry);
    kx::closeDialog(sheet);
    ASSERT_TRUE(waitFor([&] { return form->plan().timezoneText == entry.label; }));
    // The plan keeps two texts: the value with the bare offset for the conversion, and the label,
    // which formValue() writes as Timezone.
    EXPECT_EQ(form->plan().zoneValue, entry.value);
    EXPECT_EQ(form->formValue()["Timezone"], Json(kx::ss(entry.label)));
}

TEST_F(AppointmentFormTest, TitleRulesAndWhatEditingKeeps)
{
    auto *form = show(new kx::AppointmentForm(storedAppointment("(GMT+02:00)")));
    form->titleInput()->clear();
    EXPECT_FALSE(form->validate());
    EXPECT_EQ(lastToast(), QStringLiteral("Title cannot be empty"));
    // Typed into the field that was just cleared, so it holds three spaces and nothing else.
    QTest::keyClicks(form->titleInput(), QStringLiteral("   "));
    EXPECT_TRUE(form->validate()); // spaces count as text
    form->titleInput()->setText(QStringLiteral("Seed swap, new time"));
    const Json value = form->formValue();
    EXPECT_EQ(value["Title"], "Seed swap, new time");
    EXPECT_EQ(value["Longitude"], Json(13.4));
    EXPECT_EQ(value["Address"], "Plot 14");

    // Without a chosen place both coordinates are written as 0.0; the keys are not left out.
    const Json noPlace = AppointmentPlan::initialize(std::nullopt).formValue();
    EXPECT_EQ(noPlace["Latitude"], Json(0.0));
    EXPECT_EQ(noPlace["Longitude"], Json(0.0));

    // A map of unexpected types starts as a new appointment instead of failing.
    const AppointmentPlan odd = AppointmentPlan::initialize(Json{{"Start", "soon"}, {"Title", 4}});
    // The numeric title is dropped, not turned into "4", and the 23:59 end is the default of a new
    // appointment.
    EXPECT_EQ(odd.title, QString());
    EXPECT_EQ(odd.endTime.time(), QTime(23, 59));
}

TEST_F(AppointmentFormTest, Screenshot)
{
    // Uses a full zone label with cities, unlike the bare offsets above. The stored times are
    // fixed, so the dates in the picture do not follow the clock.
    show(new kx::AppointmentForm(storedAppointment("(GMT+02:00) Athens, Bucharest")));
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("appointment-editor")));
}

} // namespace
} // namespace kxtest
