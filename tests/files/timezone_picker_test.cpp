/*
 * Tests the timezone list at three levels: parsing and finding the current entry as plain
 * functions, the contents of the shipped asset, and the picker driven by mouse and keyboard. Sheet
 * tests go through openSheet, which starts the picker as a coroutine and leaves its answer in a
 * shared Outcome for the test to poll. The last test points the asset bundle at a folder of its
 * own, which TearDown undoes.
 */
#include "stored_files_fixture.h"

#include "helpers/string_helper.h"
#include "platform/asset_bundle.h"
#include "platform/kx_exception.h"
#include "screenshots.h"
#include "views/widgets/pickers/timezone_picker.h"

#include <QLabel>
#include <QListView>

using namespace filestest;
using kx::TimezoneEntry;
using kx::TimezonePicker;
namespace ZonePlan = kx::TimezonePlan;

namespace {

using ZoneChosen = std::optional<TimezoneEntry>;

class TimezonePickerTest : public StoredFilesFixture {
protected:
    void SetUp() override
    {
        StoredFilesFixture::SetUp();
        showPage(new QWidget);
    }
    void TearDown() override
    {
        kx::AssetBundle::reset();
        StoredFilesFixture::TearDown();
    }
    TimezonePicker *openSheet(const QString &stored, const QString &field)
    {
        // A fresh Outcome for each opening: a second sheet in the same test must not find `done`
        // already set by the first, and the earlier coroutine keeps its own object.
        outcome = std::make_shared<Outcome>();
        kx::spawn([](std::shared_ptr<Outcome> out, QString s, QString f) -> QCoro::Task<> {
            out->chosen = co_await TimezonePicker::open(nullptr, s, f);
            out->done = true;
        }(outcome, stored, field));
        waitFor([this] { return dialog() != nullptr; });
        auto *picker = dialog() ? dialog()->findChild<TimezonePicker *>() : nullptr;
        // Ends once the jump to the current row is over, so callers can check the scroll position.
        // An empty list ends the wait too, as it has no row to jump to.
        if (picker) waitFor([picker] { return !picker->jumpPending() || picker->entries().isEmpty(); });
        QCoreApplication::processEvents();
        return picker;
    }

    // The sheet may outlive the test (closed with the window): what it gives lands here.
    struct Outcome {
        ZoneChosen chosen;
        bool done = false;
    };
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
};

TEST_F(TimezonePickerTest, TheCurrentEntry)
{
    const QList<TimezoneEntry> withEmpty = ZonePlan::parse(QString::fromUtf8(
        R"zones([[0,"","(none)"],[1,"(GMT+07:00)","(GMT+07:00) Bangkok"],[2,"+07:00","Hanoi"],[3,"(GMT+01:00)","(GMT+01:00) Paris"]])zones"));
    // Dropping the first entry moves the others down by one, so an index found in one list doesn't
    // hold in the other.
    const QList<TimezoneEntry> withoutEmpty = withEmpty.mid(1);
    struct Case {
        const char *name;
        const QList<TimezoneEntry> *entries;
        const char *stored;
        const char *field;
        int current;
    };
    const Case cases[] = {
        {"both empty: the empty value", &withEmpty, "", "", 0},
        {"both empty, no empty value", &withoutEmpty, "", "", -1},
        {"shorter value: by label", &withEmpty, "+07:00", "(GMT+07:00) Bangkok", 1},
        {"shorter value, label unknown", &withEmpty, "+07:00", "(GMT+07:00) Saigon", -1},
        {"as long: by value", &withEmpty, "(GMT+01:00)", "Hanoi", 3},
        {"longer: by value", &withEmpty, "+07:00", "Nuk", 2},
    };
    // The same "+07:00" is matched in two ways. Beside the 18 characters of "(GMT+07:00) Saigon"
    // it is the shorter text, so the label decides and gives -1, although entry 2 has that very
    // value. Beside "Nuk", with 3 characters, the value decides and gives 2.
    for (const Case &c : cases)
        EXPECT_EQ(ZonePlan::currentIndex(*c.entries, QString::fromLatin1(c.stored), QString::fromLatin1(c.field)),
                  c.current)
            << c.name;
    EXPECT_EQ(withEmpty[1].whole,
              (QVariantList{qlonglong(1), QStringLiteral("(GMT+07:00)"), QStringLiteral("(GMT+07:00) Bangkok")}));
    // In order: not an array, a row with too few columns, numbers where the value and label should
    // be text, and no JSON at all.
    for (const char *bad : {"{}", "[[1,\"a\"]]", "[[1,2,3]]", "not json"})
        EXPECT_THROW(ZonePlan::parse(QString::fromLatin1(bad)), kx::KxException) << bad;
}

TEST_F(TimezonePickerTest, TheShippedZonesAreReadable)
{
    const QList<TimezoneEntry> zones =
        ZonePlan::parse(kx::AssetBundle::loadString(QString::fromLatin1(ZonePlan::kAsset)));
    // Without this floor, an empty asset would pass the loop below unchecked.
    ASSERT_GT(zones.size(), 20);
    for (const TimezoneEntry &z : zones) {
        SCOPED_TRACE(z.label.toStdString());
        EXPECT_TRUE(z.label.startsWith(z.value));
        const auto offset = kx::StringHelper::parseTimeZoneToDuration(z.value);
        // Comparing two booleans tests both directions: GMT+00:00 must parse to zero, and a zero
        // for another zone, as from a failed parse, is an error.
        EXPECT_EQ(offset.count() == 0, z.value == QLatin1String("(GMT+00:00)"));
    }
}

TEST_F(TimezonePickerTest, TheSheetJumpsToTheCurrentZoneAndGivesTheTappedOne)
{
    TimezonePicker *picker = openSheet(QStringLiteral("-03:00"), QStringLiteral("(GMT-03:00) Brasilia"));
    ASSERT_NE(picker, nullptr);
    const int current = picker->currentIndex();
    // Far enough down that the row can't be at the top of the view unless the sheet scrolled to
    // it.
    ASSERT_GT(current, 5);
    EXPECT_EQ(picker->entries()[current].value, QStringLiteral("(GMT-03:00)"));
    QListView *view = picker->view();
    // The point lies just inside the top left corner, so the row found there is the first visible
    // one.
    EXPECT_EQ(view->indexAt(QPoint(4, 2)).row(), current);
    EXPECT_EQ(view->model()->index(current, 0).data(Qt::ForegroundRole).value<QColor>(), kx::AppTheme::primary);
    kxtest::screenshotSizesAndThemes(window.get(), QStringLiteral("timezone-picker"));
    // The neighbour of the current row is tapped, so the result can't be mistaken for the
    // preselected zone.
    const QModelIndex next = view->model()->index(current + 1, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(next).center());
    ASSERT_TRUE(waitFor([this] { return outcome->done; }));
    ASSERT_TRUE(outcome->chosen.has_value());
    EXPECT_EQ(outcome->chosen->label, QStringLiteral("(GMT-02:00) Coordinated Universal Time-02"));
    EXPECT_EQ(outcome->chosen->value, QStringLiteral("(GMT-02:00)"));

    // Escape: none.
    picker = openSheet(QString(), QString());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(picker->view()->indexAt(QPoint(4, 2)).row(), 0);
    QTest::keyClick(dialog(), Qt::Key_Escape);
    // `chosen` is empty both before and after a dismissal; `done` is what shows that the sheet has
    // answered.
    ASSERT_TRUE(waitFor([this] { return outcome->done; }));
    EXPECT_FALSE(outcome->chosen.has_value());
}

TEST_F(TimezonePickerTest, AnUnreadableListStaysLoading)
{
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data + QStringLiteral("/assets/db"));
    QFile broken(data + QStringLiteral("/assets/db/timezone.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("[[1, \"(GMT");
    // Closing flushes the buffered bytes, so the picker finds the cut-off text on disk and not an
    // empty file.
    broken.close();
    kx::AssetBundle::setDataPath(data);
    TimezonePicker picker{QString(), QString()};
    picker.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker.entries().isEmpty());
    EXPECT_TRUE(picker.loadingLabel()->isVisible());
    EXPECT_EQ(picker.loadingLabel()->text(), QStringLiteral("Loading..."));
    EXPECT_FALSE(picker.view()->isVisible());
}

} // namespace
