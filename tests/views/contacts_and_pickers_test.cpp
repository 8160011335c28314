// People and times: the contact list's filter and selection, the report
// options, and the "Time span" page driven through scripted pickers.
#include "ui_fixture.h"

#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/date_time_pickers.h"
#include "screenshots.h"
#include "views/widgets/others/available_time_picker.h"
#include "views/widgets/others/block_options_widget.h"
#include "views/widgets/others/contact_list_view.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/refresh_loading.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QToolButton>

using namespace kx;

namespace {

// Only the id and the name are required; without a tag the contact fails any tag filter.
ContactPtr contact(const QString &id, const QString &name, const QString &description = {}, const QString &tag = {})
{
    auto c = ObjectModel::empty(id);
    c->objectTypeID = QString(ObjectTypes::User);
    c->name = name;
    c->description = description;
    c->tag = tag;
    return c;
}

const QString kRedStar = QStringLiteral("4b70cb90-f727-11ea-bc7f-df94bc6a4321");
const QString kGreenCircle = QStringLiteral("59136550-f727-11ea-ab05-613872f4917c");

// Builds new objects on each call, so tests compare contacts by id. u1 and u4 carry the green tag,
// u3 the red one, u2 and u5 none; the tag cases below count on this.
QList<ContactPtr> people()
{
    return {contact("u1", "Zoë Åkesson", "Photographer", kGreenCircle), contact("u2", "山田 花子", "東京のデザイナー"),
            contact("u3", "김민준", "서울 개발자", kRedStar), contact("u4", "Дмитрий Орлов", "pilot", kGreenCircle),
            contact("u5", "mira solen", "")};
}

// Key presses carrying text beyond ASCII, as an input method sends them.
void typeText(QWidget *w, const QString &text)
{
    // The character travels as the event's text with an unknown key, so the field inserts it
    // without a matching key code. sendEvent() delivers at once, which lets the events live on the
    // stack.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(w, &release);
    }
}

QStringList idsOf(const QList<ContactPtr> &list)
{
    QStringList out;
    for (const auto &c : list) out << c->objectID;
    return out;
}

} // namespace

TEST(ContactFilter, NameDescriptionAndTags)
{
    struct Case {
        const char *name;
        QString query;
        QStringList tags;
        QStringList ids;
    };
    // A query may match the name or the description, and tags narrow the result further. With "o"
    // and the green tag, u1 matches by its name, but u4 only by "pilot", since the о in its name
    // is Cyrillic; u5 has an o but no tag. "pilot" with the red tag finds nobody, because u4 is
    // green.
    const Case cases[] = {
        {"nothing asked: everyone, in list order", "", {}, {"u1", "u2", "u3", "u4", "u5"}},
        {"upper case finds lower case", "MIRA", {}, {"u5"}},
        {"lower case finds upper and accented case", "zoë", {}, {"u1"}},
        {"Cyrillic in any case", "дмитрий", {}, {"u4"}},
        {"description counts", "PILOT", {}, {"u4"}},
        {"CJK", "東京", {}, {"u2"}},
        {"Hangul", "민준", {}, {"u3"}},
        {"tags only", "", {kGreenCircle}, {"u1", "u4"}},
        {"query and tags both", "o", {kGreenCircle}, {"u1", "u4"}},
        {"query and tags: only who passes both", "pilot", {kRedStar}, {}},
        {"nobody", "xyz", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(ContactFilter::apply(people(), c.query, c.tags)), c.ids);
    }
}

// A row's name and description keep apart and inside the row, whatever the
// font sizes.
TEST(ContactTextLines, NameAndDescriptionNeverMeet)
{
    // Spans y 100 to 155, as bottom() of a QRect is the last row inside it.
    const QRect text(48, 100, 240, 56);
    for (const int size : {12, 14, 16, 20}) {
        SCOPED_TRACE(size);
        // The two fonts differ by three pixels, 22 and 19 at the largest size, so the split has to
        // follow the font heights and not a fixed half.
        QFont name;
        name.setPixelSize(size + 2);
        QFont description;
        description.setPixelSize(size - 1);
        const ContactTextLines lines = ContactTextLines::of(text, name, description);
        EXPECT_GE(lines.name.height(), QFontMetrics(name).height());
        EXPECT_GE(lines.description.height(), QFontMetrics(description).height());
        // bottom() + 1 is the first row below the name. Being greater than that leaves at least
        // one empty row between the two lines.
        EXPECT_GT(lines.description.top(), lines.name.bottom() + 1);
        EXPECT_GE(lines.name.top(), text.top());
        // Four pixels below the text area are tolerated, here down to y 159, as the largest fonts
        // need more height.
        EXPECT_LE(lines.description.bottom(), text.bottom() + 4);
    }
}

TEST(ContactSelection, MultiAndSingle)
{
    const auto all = people();
    // Picks are kept in the order they were made, u3 before u1, and matched by id: another object
    // with the id u3 adds nothing, and a third one is enough to remove it.
    ContactSelection multi(true);
    multi.select(all[2], true);
    multi.select(all[0], true);
    multi.select(contact("u3", "another model of u3"), true); // the same contact
    multi.select(all[0], true);                               // a row click never unticks
    EXPECT_EQ(idsOf(multi.picked()), (QStringList{"u3", "u1"}));
    multi.select(contact("u3", "again"), false);
    EXPECT_EQ(idsOf(multi.picked()), QStringList{"u1"});

    // Without multiple selection a new pick replaces the one before.
    ContactSelection single(false);
    single.select(all[1], true);
    single.select(all[3], true);
    EXPECT_EQ(idsOf(single.picked()), QStringList{"u4"});
}

class ContactListTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        Data::setUserSettings(std::make_shared<UserSetting>());
        // Switched on before a test builds its view, so the list is created with the tag filter
        // enabled.
        Data::userSettings()->accountFunctions.tagFilter = true;
    }
    void TearDown() override
    {
        Data::reset();
        UiTest::TearDown();
    }
    // A click on the row ticks and never unticks; a click on the box can untick. The point 60
    // pixels from the left is meant to hit the row beside its box.
    void clickRow(ContactListView *view, int row, bool onControl = false)
    {
        const QRect r = view->list()->visualRect(view->model()->index(row));
        const QPoint at = onControl ? view->controlRect(row).center() : QPoint(r.left() + 60, r.center().y());
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, at);
    }
};

TEST_F(ContactListTest, FiltersAndPicksSeveral)
{
    // Must be set before the view is built, since the view takes the contacts when it is created.
    Data::setContactList(people());
    ContactListViewNotifier notifier;
    QSignalSpy told(&notifier, &ContactListViewNotifier::changed);
    auto *view = new ContactListView(new QLabel("Group name"), &notifier, true, navigator->currentPage());
    // Checks the model on every change it signals and aborts at the first inconsistency, so the
    // filtering below is tested for correct signals as well.
    QAbstractItemModelTester tester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view->resize(420, 640);
    view->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view->model()->rowCount(), 5);
    // Later changes of the contact list are not followed.
    Data::setContactList({});
    EXPECT_EQ(view->model()->rowCount(), 5);

    clickRow(view, 2);
    clickRow(view, 0);
    clickRow(view, 2); // a row click leaves a ticked contact ticked
    EXPECT_EQ(notifier.getListContactIDSelected(), (QStringList{"u3", "u1"}));
    clickRow(view, 2, true); // its box unticks it
    EXPECT_EQ(notifier.getListContactIDSelected(), QStringList{"u1"});
    // Four clicks, four signals: the repeated click on the ticked row is announced too, although
    // the picks stay the same.
    EXPECT_EQ(told.size(), 4);

    QTest::keyClicks(view->filterField()->edit(), "O");
    EXPECT_EQ(view->model()->rowCount(), 3); // a Latin o: Zoë, the pilot, mira
    view->filterField()->edit()->clear();
    // The Cyrillic query goes in as event text through typeText(), while keyClicks() serves the
    // plain Latin ones.
    typeText(view->filterField()->edit(), QStringLiteral("орлов"));
    ASSERT_EQ(view->model()->rowCount(), 1);
    EXPECT_EQ(view->model()->data(view->model()->index(0)).toString(), "Дмитрий Орлов");
    for (const char *theme : {"Light", "Dark"}) {
        AppTheme::apply(AppTheme::getThemeData(theme));
        QCoreApplication::processEvents();
        kxtest::screenshot(window.get(), QStringLiteral("contact-list-filtered"));
    }
    AppTheme::reset();
    // A filter that finds nobody names the query.
    view->filterField()->edit()->clear();
    // The message shows the query without its surrounding spaces.
    QTest::keyClicks(view->filterField()->edit(), "  nobody ");
    EXPECT_FALSE(view->list()->isVisible());
    EXPECT_TRUE(view->emptyText()->isVisible());
    EXPECT_EQ(view->emptyText()->text(), "No results for \"nobody\"");
    // Filtering keeps the picks.
    EXPECT_EQ(notifier.getListContactIDSelected(), QStringList{"u1"});
}

TEST_F(ContactListTest, PicksOneAndShowsNoData)
{
    Data::setContactList(people());
    ContactListViewNotifier notifier;
    auto *view = new ContactListView(nullptr, &notifier, false, navigator->currentPage());
    view->resize(420, 640);
    view->show();
    QCoreApplication::processEvents();
    // u2 is picked first and then replaced by u5, which the model's SelectedRole has to show on
    // both rows.
    clickRow(view, 1);
    clickRow(view, 4);
    EXPECT_EQ(notifier.getListContactIDSelected(), QStringList{"u5"});
    EXPECT_TRUE(view->model()->data(view->model()->index(4), ContactListModel::SelectedRole).toBool());
    EXPECT_FALSE(view->model()->data(view->model()->index(1), ContactListModel::SelectedRole).toBool());

    Data::setContactList({});
    // A new view is needed, as the existing one does not follow the list. Having no contacts at
    // all reads "No data", unlike a filter that finds nobody.
    ContactListView empty(nullptr, &notifier, false);
    empty.resize(300, 300);
    empty.show();
    EXPECT_EQ(empty.emptyText()->text(), "No data");
    EXPECT_TRUE(empty.emptyText()->isVisible());
}

TEST(BlockOptions, CodesAndReasons)
{
    struct Case {
        const char *name;
        QStringList ticks; // a leading "-" unticks
        QStringList presses;
        QString code;
        QStringList reasons;
    };
    // Block is a reason that the chips manage: "3" adds it at the end and "2" takes it out. With
    // Other ticked, "3" gives Other and Block, and "2" after it gives Other alone. The remaining
    // reasons keep the order in which they were ticked.
    const Case cases[] = {
        {"just remove after Spam", {"Spam"}, {"2"}, "2", {"Spam"}},
        {"remove and block with nothing ticked", {}, {"3"}, "3", {"Block"}},
        {"block then just remove drops Block", {"Other"}, {"3", "2"}, "2", {"Other"}},
        {"unticking removes the reason", {"Spam", "Other", "-Spam"}, {"3"}, "3", {"Other", "Block"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BlockOptionsWidget w;
        QList<std::pair<QString, QStringList>> heard;
        QObject::connect(&w, &BlockOptionsWidget::chosen, [&](const QString &code, const QStringList &r) {
            heard.append({code, r});
        });
        for (const QString &t : c.ticks) {
            // "-Spam" and "Spam" name the same box and cause the same click; the dash only says
            // that the box should be off afterwards.
            const bool off = t.startsWith('-');
            const int i = int(BlockOptions::reasonTexts().indexOf(off ? t.mid(1) : t));
            QTest::mouseClick(w.reasonBox(i), Qt::LeftButton);
            EXPECT_EQ(w.reasonBox(i)->isChecked(), !off);
        }
        EXPECT_TRUE(heard.isEmpty()); // ticking sends nothing
        for (const QString &p : c.presses) QTest::mouseClick(p == "3" ? w.blockChip() : w.removeChip(), Qt::LeftButton);
        // Each press is heard once, but only the last is compared, so a case with two presses
        // checks what the first one left behind.
        ASSERT_EQ(heard.size(), c.presses.size());
        EXPECT_EQ(heard.last().first, c.code);
        EXPECT_EQ(heard.last().second, c.reasons);
    }
}

TEST(BlockOptions, TheChipsReadAsWritten)
{
    BlockOptionsWidget w;
    // What the button shows, shortcut marks taken out.
    const auto shown = [](QWidget *chip) {
        // In the text of a Qt button a single ampersand marks a shortcut and a doubled one stands
        // for the character itself. The accessible name has this resolved, so it can be compared
        // with what a person reads.
        return QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Name);
    };
    EXPECT_EQ(shown(w.blockChip()), QStringLiteral("Remove & block"));
    EXPECT_EQ(shown(w.removeChip()), QStringLiteral("Just remove"));
}

// The pages ask the installed pickers for dates and times. A test scripts the answers in dates and
// times and reads what was asked from dateRequests and timeRequests.
class TimeSpanTest : public UiTest {
protected:
    using Side = AvailableTimePlan::Side;
    void SetUp() override
    {
        UiTest::SetUp();
        pickers = std::make_shared<FakeDateTimePickers>();
        DateTimePickers::setInstance(pickers);
    }
    void TearDown() override
    {
        DateTimePickers::reset();
        UiTest::TearDown();
    }
    // Start and end are milliseconds since the epoch, 0 for a side that is not set. The signal is
    // connected before the page is pushed, and each submit is collected in submits, where an empty
    // optional stands for a side without a time.
    AvailableTimePickerWidget *open(qint64 start, qint64 end, bool readOnly = false)
    {
        auto *page = new AvailableTimePickerWidget(start, end, readOnly);
        QObject::connect(page, &AvailableTimePickerWidget::submitRequested,
                         [this](std::optional<QDateTime> s, std::optional<QDateTime> e) {
                             submits.append({s, e});
                         });
        spawn(navigator, navigator->push(page, {QStringLiteral("/time_span"), {}}));
        QCoreApplication::processEvents();
        return page;
    }
    static qint64 ms(const QDateTime &t) { return t.toMSecsSinceEpoch(); }
    std::shared_ptr<FakeDateTimePickers> pickers;
    QList<std::pair<std::optional<QDateTime>, std::optional<QDateTime>>> submits;
};

TEST(AvailableTimePlan, PickAndClearRules)
{
    using Side = AvailableTimePlan::Side;
    // A fixed day is handed to pickTime(), so the cases do not depend on the clock.
    const QDate today(2026, 3, 1);
    // Zero and negative values both count as not set.
    AvailableTimePlan empty(0, -5);
    EXPECT_FALSE(empty.isAvailable());
    EXPECT_EQ(empty.dateText(Side::Start), "");
    EXPECT_EQ(empty.timeText(Side::End), "");

    struct Case {
        const char *name;
        // The steps run on a new plan with both sides empty.
        std::function<void(AvailableTimePlan &)> steps;
        std::optional<QDateTime> start;
        std::optional<QDateTime> end;
        bool available;
        bool endBeforeStart;
    };
    // A side is set by either a date or a time: the date alone gives midnight, the time alone
    // gives today. One set side is enough to make the plan available. An early end is kept as
    // picked and only flagged by endBeforeStart(); turning it down is left to the page.
    const Case cases[] = {
        {"a date on an empty side is at 00:00",
         [&](AvailableTimePlan &p) { p.pickDate(Side::Start, QDate(2026, 4, 2)); },
         QDateTime(QDate(2026, 4, 2), QTime(0, 0)), std::nullopt, true, false},
        {"then a time keeps that day",
         [&](AvailableTimePlan &p) {
             p.pickDate(Side::Start, QDate(2026, 4, 2));
             // The seconds are dropped, so 14:35:12 is stored as 14:35.
             p.pickTime(Side::Start, QTime(14, 35, 12), today);
         },
         QDateTime(QDate(2026, 4, 2), QTime(14, 35)), std::nullopt, true, false},
        {"a time on an empty side is today", [&](AvailableTimePlan &p) { p.pickTime(Side::End, QTime(9, 5), today); },
         std::nullopt, QDateTime(today, QTime(9, 5)), true, false},
        {"an end one minute before the start is refused",
         [&](AvailableTimePlan &p) {
             p.pickDate(Side::Start, today);
             p.pickTime(Side::Start, QTime(10, 0), today);
             p.pickDate(Side::End, today);
             // One minute is the smallest step the plan keeps, so 9:59 against 10:00 is the
             // closest end that is still too early.
             p.pickTime(Side::End, QTime(9, 59), today);
         },
         QDateTime(today, QTime(10, 0)), QDateTime(today, QTime(9, 59)), true, true},
        {"an equal end is fine",
         [&](AvailableTimePlan &p) {
             p.pickDate(Side::Start, today);
             // Both sides stand at midnight; the flag needs an end that is strictly earlier.
             p.pickDate(Side::End, today);
         },
         QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(0, 0)), true, false},
        {"clearing both switches it off",
         [&](AvailableTimePlan &p) {
             p.pickDate(Side::Start, today);
             p.pickDate(Side::End, today);
             p.clear(Side::Start);
             p.clear(Side::End);
         },
         std::nullopt, std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AvailableTimePlan p(0, 0);
        c.steps(p);
        EXPECT_EQ(p.value(Side::Start), c.start);
        EXPECT_EQ(p.value(Side::End), c.end);
        EXPECT_EQ(p.isAvailable(), c.available);
        EXPECT_EQ(p.endBeforeStart(), c.endBeforeStart);
    }
    const QDateTime now(today, QTime(10, 0));
    // The range is counted in days, not calendar years: from 2026-03-01 it reaches from 2016-03-03
    // to 2036-02-27, a few days short of ten years on both sides.
    EXPECT_EQ(AvailableTimePlan::firstDate(now), now.addDays(-3650).date());
    EXPECT_EQ(AvailableTimePlan::lastDate(now), now.addDays(3650).date());
}

TEST_F(TimeSpanTest, PicksValidatesAndSubmitsOnce)
{
    auto *page = open(0, 0);
    EXPECT_EQ(page->dateBox(Side::Start)->text(), "");
    EXPECT_FALSE(page->availableSwitch()->isChecked());

    // Start: a date, then a time.
    pickers->dates = {QDate(2026, 3, 5)};
    click(page->dateBox(Side::Start));
    // The pick arrives through the event loop, so the text is polled for instead of read right
    // after the click.
    QTRY_COMPARE(page->dateBox(Side::Start)->text(), QStringLiteral("Mar 05, 2026"));
    EXPECT_EQ(page->timeBox(Side::Start)->text(), "12:00 AM");
    EXPECT_TRUE(page->availableSwitch()->isChecked());
    ASSERT_EQ(pickers->dateRequests.size(), 1);
    // With no date on this side yet, the picker opens on the current day.
    EXPECT_EQ(pickers->dateRequests[0].initial, QDate(2026, 3, 1)); // today (fake clock)
    pickers->times = {QTime(15, 30)};
    click(page->timeBox(Side::Start));
    QTRY_COMPARE(page->timeBox(Side::Start)->text(), QStringLiteral("03:30 PM"));
    // A cancelled pick changes nothing.
    click(page->dateBox(Side::Start));
    // The one scripted date was used up by the first pick, so this one ends without an answer. As
    // no text changes, the second request is the sign that the click was handled.
    QTRY_COMPARE(pickers->dateRequests.size(), 2);
    EXPECT_EQ(page->dateBox(Side::Start)->text(), "Mar 05, 2026");

    // End one minute before the start: the error, the page stays.
    pickers->dates = {QDate(2026, 3, 5)};
    click(page->dateBox(Side::End));
    QTRY_VERIFY(!page->dateBox(Side::End)->text().isEmpty());
    pickers->times = {QTime(15, 29)};
    click(page->timeBox(Side::End));
    QTRY_COMPARE(page->timeBox(Side::End)->text(), QStringLiteral("03:29 PM"));
    // 15:29 lies before the 15:30 start. The page shows the error, hands nothing to the host and
    // does not become busy, so the end can be corrected and confirmed again.
    click(page->confirmButton());
    EXPECT_TRUE(page->errorText()->isVisible());
    EXPECT_EQ(page->errorText()->text(), "End time must be after Start time");
    EXPECT_TRUE(submits.isEmpty());
    EXPECT_FALSE(page->isBusy());
    for (const char *theme : {"Light", "Dark"}) {
        AppTheme::apply(AppTheme::getThemeData(theme));
        QCoreApplication::processEvents();
        kxtest::screenshot(window.get(), QStringLiteral("time-span"));
    }
    AppTheme::reset();

    pickers->times = {QTime(16, 0)};
    click(page->timeBox(Side::End));
    QTRY_COMPARE(page->timeBox(Side::End)->text(), QStringLiteral("04:00 PM"));
    // Twice quickly: the host hears once.
    click(page->confirmButton());
    // The first click made the page busy, so this one must not reach the host.
    click(page->confirmButton());
    ASSERT_EQ(submits.size(), 1);
    EXPECT_EQ(submits[0].first, QDateTime(QDate(2026, 3, 5), QTime(15, 30)));
    EXPECT_EQ(submits[0].second, QDateTime(QDate(2026, 3, 5), QTime(16, 0)));
    // After a valid confirm the page stays open and shows that it is loading until the host calls
    // finishSubmit(), which closes it.
    EXPECT_TRUE(page->loading()->isLoading());
    EXPECT_EQ(navigator->currentPage(), page);
    page->finishSubmit();
    QTRY_VERIFY(navigator->currentPage() != page);
}

TEST_F(TimeSpanTest, SwitchOffHandsNoneAndReadOnlyOffersNothing)
{
    const qint64 start = QDateTime(QDate(2026, 3, 2), QTime(9, 0)).toMSecsSinceEpoch();
    const qint64 end = QDateTime(QDate(2026, 3, 2), QTime(17, 0)).toMSecsSinceEpoch();
    auto *page = open(start, end);
    EXPECT_TRUE(page->availableSwitch()->isChecked());
    EXPECT_EQ(page->dateBox(Side::End)->text(), "Mar 02, 2026");
    // Switching off outweighs the stored times: the submit below carries two empty optionals
    // although both sides were filled when the page opened.
    click(page->availableSwitch());
    EXPECT_FALSE(page->plan().isAvailable());
    click(page->confirmButton());
    ASSERT_EQ(submits.size(), 1);
    EXPECT_FALSE(submits[0].first.has_value());
    EXPECT_FALSE(submits[0].second.has_value());
    page->finishSubmit();

    // Clearing both sides switches it off; back leaves without the host.
    auto *second = open(start, end);
    click(second->clearButton(Side::Start));
    click(second->clearButton(Side::End));
    EXPECT_FALSE(second->availableSwitch()->isChecked());
    click(second->backButton());
    QTRY_VERIFY(navigator->currentPage() != second);
    // Still the submit from the first page: neither clearing nor going back hands anything to the
    // host.
    EXPECT_EQ(submits.size(), 1);

    auto *readOnly = open(start, end, true);
    // A read-only page has no switch, confirm or clear buttons at all, so their accessors return
    // null and must be checked before use.
    EXPECT_EQ(readOnly->availableSwitch(), nullptr);
    EXPECT_EQ(readOnly->confirmButton(), nullptr);
    EXPECT_EQ(readOnly->clearButton(Side::Start), nullptr);
    click(readOnly->dateBox(Side::Start));
    click(readOnly->timeBox(Side::End));
    QCoreApplication::processEvents();
    // No picker was opened earlier in this test, so empty lists prove that the clicks on the
    // read-only boxes asked for nothing.
    EXPECT_TRUE(pickers->dateRequests.isEmpty());
    EXPECT_TRUE(pickers->timeRequests.isEmpty());
}
