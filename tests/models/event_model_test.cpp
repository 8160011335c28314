/*
 * Checks how an event record is read from JSON in two key spellings, written back in one, and
 * shown in the zone it was made for. Reading fills optional fields, toJson writes them in a fixed
 * order, and the zone getters combine a stored instant with the GMT text in timezone. The second
 * test changes the process's TZ variable for a moment and puts it back.
 */
#include "models/event_model.h"
#include "models_test_util.h"

#include <QTimeZone>
#include <ctime>

using namespace kx;

namespace {
class EventModelTest : public kxtest::ModelsTest {};
} // namespace

TEST_F(EventModelTest, BothSpellingsReadAlike)
{
    const Json fixture = kxtest::fixture("models_events.json");
    const EventModel upper = EventModel::fromJson(fixture.at("upper"));
    const EventModel lower = EventModel::fromJson(fixture.at("lower"));
    EXPECT_EQ(json::dump(upper.toJson()), json::dump(lower.toJson()));
    EXPECT_EQ(json::dump(upper.toJson()),
              R"({"AllDay":0,"Start":1700000000000,"End":1700003600000,"Latitude":52.5,"Longitude":13.4,)"
              R"("Timezone":"GMT+07:00","Address":"Main St 1","Title":"Lunch","Description":"With the team"})");
    const EventModel both = EventModel::fromJson(fixture.at("both"));
    EXPECT_EQ(both.start, 1);
    EXPECT_EQ(both.title, QString("Upper"));
    // Unset fields are written as null, so an empty map still gives the nine keys.
    EXPECT_EQ(json::dump(EventModel::fromJson(Json::object()).toJson()),
              R"({"AllDay":null,"Start":null,"End":null,"Latitude":null,"Longitude":null,"Timezone":null,)"
              R"("Address":null,"Title":null,"Description":null})");
    // Digits inside quotes are not converted; a wrong type fails the whole read.
    EXPECT_THROW(EventModel::fromJson(Json::parse(R"({"from":"1"})")), JsonTypeError);
    EXPECT_THROW(EventModel::fromJson(Json::parse(R"({"Latitude":"52"})")), JsonTypeError);
}

TEST_F(EventModelTest, TimesInTheEventsZone)
{
    EventModel e;
    EXPECT_FALSE(e.getStartTimeWithTZ());
    e.start = 1700000000000;
    e.end = 1700003600000;
    EXPECT_EQ(e.getStartTimeWithTZ()->toMSecsSinceEpoch(), 1700000000000); // no zone: as it is
    e.timezone = "GMT+07:00";
    // The wall clock of UTC+7 at that instant, whatever this machine's zone is.
    const QDateTime inZone = QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone(7 * 3600));
    const QDateTime start = *e.getStartTimeWithTZ();
    // 22:13:20 UTC becomes 05:13:20 on the next day, so the date has to move along with the time.
    EXPECT_EQ(start.time(), inZone.time());
    EXPECT_EQ(start.date(), inZone.date());
    EXPECT_EQ(e.getEndTimeWithTZ()->time(), inZone.time().addSecs(3600));
    EXPECT_EQ(start.timeSpec(), Qt::LocalTime);

    // On a device whose zone has a name, not an offset, the event's wall clock is still shown.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Asia/Kolkata");
    // The C library takes up the changed TZ here, before the conversion below uses it.
    tzset();
    const QDateTime onNamedZone = *e.getStartTimeWithTZ();
    // Null means TZ was not set at all, so it is removed again, not set to empty text.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    EXPECT_EQ(onNamedZone.time(), inZone.time());
    EXPECT_EQ(onNamedZone.date(), inZone.date());
    // Minutes count too: 12600 seconds come off and 22:13:20 UTC gives 18:43:20.
    e.timezone = "GMT-03:30";
    EXPECT_EQ(e.getStartTimeWithTZ()->time(),
              QDateTime::fromMSecsSinceEpoch(1700000000000, QTimeZone(-(3 * 3600 + 1800))).time());
}
