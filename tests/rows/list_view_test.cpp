// The object list: which actions a row's panes offer and when an action
// asks first (tables), then the list on the real caches and the stand-in
// server: rows exist for the rows in view only, panes open by drag, an
// action goes to every open row after its confirmation, the exact end of
// the scroll range asks for more.
#include "rows_fixture.h"
#include "../objects/object_fixture.h"

#include "config/app_theme.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "spawn.h"
#include "views/widgets/object/object_list_tile.h"
#include "platform/dialogs.h"
#include "views/lists/object_list_model.h"
#include "views/lists/object_pager.h"
#include "views/widgets/list_view/list_view_editing.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/list_view/row_list_view.h"
#include "screenshots.h"

#include <QCheckBox>
#include <QCoroSignal>
#include <QTimer>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QToolButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

namespace kxtest {
namespace {

namespace U = kx::testserver::util;
using kx::ActionType;
using kx::ObjectModel;
using kx::SlidePane;
namespace Plan = kx::ListViewPlan;

// Reduces pane actions to their types, so comparisons ignore icons and labels. It dereferences
// actionType unchecked: each action passed in must have one.
std::vector<ActionType> typesOf(const std::vector<kx::SlideAction> &actions)
{
    std::vector<ActionType> out;
    for (const auto &a : actions) out.push_back(*a.actionType);
    return out;
}

// A free function, so the plain tests that have no fixture can use it as well. The id comes before
// the owner; both are strings, so swapping them compiles and quietly changes who owns the object.
std::shared_ptr<ObjectModel> makeListed(QLatin1String type, const QString &id, const QString &owner)
{
    auto o = ObjectModel::empty(id);
    o->objectTypeID = type;
    o->objectOwnerID = owner;
    return o;
}

// The Start pane takes Share, Edit and ManageAccess; the End pane takes Delete first, then Pin and
// Lock. The flags decide what may appear, and the object's state then picks the member of a toggle
// pair.
TEST(ListViewPlan, PanesSplitPrimaryActionsFromTheRestInOrder)
{
    auto o = makeListed(kx::ObjectTypes::Bucket, QStringLiteral("b1"), QStringLiteral("me"));
    // The flags are filled in by hand instead of through fromObject, so the split is checked
    // without an account, a screen or a role.
    kx::ItemFeatureFlag flag{};
    flag.canShare = flag.canEdit = flag.canDelete = flag.canPin = flag.canLock = flag.canManageAccess = true;
    // Public makes Lock the member on offer; a private object would show Unlock in the same place.
    o->security = QStringLiteral("public");
    EXPECT_EQ(typesOf(Plan::paneActions(*o, flag, SlidePane::Start)),
              (std::vector{ActionType::Share, ActionType::Edit, ActionType::ManageAccess}));
    EXPECT_EQ(typesOf(Plan::paneActions(*o, flag, SlidePane::End)),
              (std::vector{ActionType::Delete, ActionType::Pin, ActionType::Lock}));
    // Pinned: UnPin, never Pin.
    o->sortOrder = 3;
    EXPECT_EQ(typesOf(Plan::paneActions(*o, flag, SlidePane::End)),
              (std::vector{ActionType::Delete, ActionType::UnPin, ActionType::Lock}));
}

// Delete asks even for a single row, but one contact, or moments owned by someone else, anywhere
// in the selection stops this general question. Mute asks from two rows on. Share and Copy do not
// ask here even for two.
TEST(ListViewPlan, WhichActionsAskFirst)
{
    const QString me = QStringLiteral("me");
    const auto mine = makeListed(kx::ObjectTypes::Bucket, QStringLiteral("a"), me);
    const auto other = makeListed(kx::ObjectTypes::Bucket, QStringLiteral("b"), me);
    // A contact is a user object that is its own owner, so the id and the owner are the same
    // string.
    const auto contact = makeListed(kx::ObjectTypes::User, QStringLiteral("u"), QStringLiteral("u"));
    const auto othersMoments = makeListed(kx::ObjectTypes::MomentBucket, QStringLiteral("m"), QStringLiteral("u"));
    const struct {
        const char *name;
        ActionType action;
        QList<kx::ObjectModelPtr> selected;
        bool asks;
    } cases[] = {
        {"Delete on one row", ActionType::Delete, {mine}, true},
        {"Delete with a contact", ActionType::Delete, {mine, contact}, false},
        {"Delete with another's moments", ActionType::Delete, {othersMoments}, false},
        {"Share on one", ActionType::Share, {mine}, false},
        {"Share on two", ActionType::Share, {mine, other}, false},
        {"Mute on one", ActionType::Mute, {mine}, false},
        {"Mute on two", ActionType::Mute, {mine, other}, true},
        {"Copy on two", ActionType::Copy, {mine, other}, false},
    };
    // My id is passed in rather than looked up, since nobody is signed in during a plain test. It
    // is what tells another person's moments from mine.
    for (const auto &c : cases) EXPECT_EQ(Plan::listNeedsConfirm(c.action, c.selected, me), c.asks) << c.name;
    EXPECT_EQ(Plan::confirmMessage(2), QStringLiteral("Apply to 2 selected items ?"));
}

// Pins down both the order of the ids and the number of signals. Rows listen to this notifier, so
// a signal without a change would cost needless updates.
TEST(SelectedObjects, KeepInsertionOrderAndNotifyOnChange)
{
    kx::SelectedObjectNotifier n;
    QSignalSpy changed(&n, &kx::SelectedObjectNotifier::changed);
    // init puts the id in the list without a signal and without marking it selected: isSelected is
    // false, yet "a" still comes first in objectIDs() below.
    n.init(QStringLiteral("a"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(n.isSelected(QStringLiteral("a")));
    n.set(QStringLiteral("c"), SlidePane::End);
    n.set(QStringLiteral("b"), SlidePane::Start);
    EXPECT_EQ(n.objectIDs(), (QStringList{"a", "c", "b"}));
    EXPECT_TRUE(n.isSelected(QStringLiteral("c")));
    // Removing an unknown id is silent, so the count stays at the two signals of the set calls
    // above.
    n.remove(QStringLiteral("zz"));
    EXPECT_EQ(changed.count(), 2);
    n.clear();
    // The second clear finds nothing to change and sends nothing: two calls raise the count from 2
    // to 3. removeAll below signals even straight after a clear.
    n.clear();
    EXPECT_EQ(changed.count(), 3);
    n.removeAll();
    EXPECT_EQ(changed.count(), 4);
}

// Gives each test a window with an empty layout, a seeded server and a list on top of a real
// model. The usual order is seed, then makeList, then waitFor, because rows arrive asynchronously.
class ListViewTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(420, 640);
        new QVBoxLayout(window.get());
        // Without margins the list fills the window, so its width and height are the ones set
        // above.
        window->layout()->setContentsMargins(0, 0, 0, 0);
    }
    void TearDown() override
    {
        // The window goes first because its list was built on the model. Left to the destructor,
        // the members would go in reverse order of declaration, the model before the window that
        // uses it. The events still queued are then handled before the base fixture shuts down.
        window.reset();
        QCoreApplication::processEvents();
        ObjectFixture::TearDown();
    }

    // `count` buckets of mine on a list, "Item 1" first.
    QStringList seed(int count)
    {
        QStringList ids;
        Json list = Json::array();
        for (int i = 1; i <= count; ++i) {
            // The number is padded with zeros to twelve digits, so i = 1 ends in 000000000001 and
            // each id keeps the length of a UUID.
            const QString id = QStringLiteral("e5000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            Json o = U::newObject(id, QString(kx::ObjectTypes::Bucket), kMe, QStringLiteral("Item %1").arg(i));
            // Each item is created 1000 earlier than the one before. makeList sorts by creation,
            // and this is what keeps "Item 1" on top and lets ids[n] stand for row n.
            o["CreatedAt"] = kNow - i * 1000;
            server->state().objects[kx::ss(id)] = o;
            list.push_back(kx::ss(id));
            ids << id;
        }
        // The list name must match the one makeList gives the pager, or the view stays empty.
        // Seeding has to come before makeList for the first fetch to see these objects.
        server->state().lists[kx::ss(kMe)][kx::ss(QStringLiteral("SHELF_LIST"))] = list;
        return ids;
    }

    // The smallest usable model: it answers the display role with the object's name and everything
    // else with an empty QVariant. Paging and row bookkeeping stay with the base class.
    class Rows : public kx::ObjectListModel {
    public:
        using ObjectListModel::ObjectListModel;

    protected:
        QVariant rowData(const ObjectModel &o, int role) const override
        {
            return role == Qt::DisplayRole ? QVariant(o.name) : QVariant();
        }
    };

    kx::ListViewObject *makeList(int pageSize)
    {
        kx::ObjectListOption option;
        option.listName = QStringLiteral("SHELF_LIST");
        option.sortByCreation = true;
        // The fixture owns the model while the window owns the list through its parent pointer. A
        // second call in the same test would destroy the model under the first list, so call this
        // once per test.
        model = std::make_unique<Rows>(std::make_unique<kx::NamedListPager>(option), pageSize);
        auto *list = new kx::ListViewObject(model.get(), {}, window.get());
        window->layout()->addWidget(list);
        // The list has to be shown to get a layout; tests that wait for row widgets depend on it.
        window->show();
        return list;
    }

    // A negative dx drags to the left and opens the End pane, as -200 does in the tests below.
    static void drag(kx::SlideMe *row, int dx) { dragRow(row, dx, 20); }

    std::unique_ptr<QWidget> window;
    std::unique_ptr<Rows> model;
};

TEST_F(ListViewTest, AnActionOnOneOpenRowGoesToEveryOpenRowAfterItsConfirmation)
{
    // Thirty items with a page of twenty, so the model holds more rows than fit in the window and
    // the count of row widgets can be told from the count of rows.
    const QStringList ids = seed(30);
    kx::ListViewObject *list = makeList(20);
    ASSERT_TRUE(waitFor([&] { return list->rowWidget(ids[1]) != nullptr; }));
    // Rows exist for what is in view only.
    EXPECT_LT(list->rowWidgetCount(), 20);

    struct Call {
        ActionType action;
        QStringList ids;
        QString on;
    };
    std::vector<Call> calls;
    // Records the ids rather than the object pointers, so the checks can compare plain strings.
    // The last argument is the row the action was started on, the one before it all rows it
    // applies to.
    list->setActionHandler(
        [&calls](ActionType a, QList<kx::ObjectModelPtr> objects, kx::ObjectModelPtr on) -> QCoro::Task<> {
            QStringList got;
            for (const auto &o : objects) got << o->objectID;
            calls.push_back({a, got, on->objectID});
            co_return;
        });

    kx::SlideMe *second = list->rowWidget(ids[1]);
    kx::SlideMe *first = list->rowWidget(ids[0]);
    // The second row is opened before the first on purpose. The selection keeps the order of
    // opening, {1, 0}, while the handler below must get list order, {0, 1}; opening them top down
    // could not tell the two apart.
    drag(second, -200);
    drag(first, -200);
    ASSERT_EQ(first->openPane(), SlidePane::End);
    ASSERT_EQ(second->openPane(), SlidePane::End);
    EXPECT_EQ(list->selection().objectIDs(), (QStringList{ids[1], ids[0]}));
    // My bucket's end pane: Delete first, the rest by order index.
    ASSERT_FALSE(second->endActions().empty());
    EXPECT_EQ(*second->endActions().front().actionType, ActionType::Delete);
    EXPECT_FALSE(second->startActions().empty());
    // Each open row knows the size of the whole selection, not just that it is open itself.
    EXPECT_EQ(second->selectedCount(), 2);
    kxtest::screenshotThemes(window.get(), QStringLiteral("list_open_panes"));

    // Delete on the second row: both rows, in list order, once confirmed.
    const auto cells = second->visibleCells();
    ASSERT_FALSE(cells.empty());
    // Pane cells are areas of the row widget, not widgets of their own, so the click goes to the
    // row at the centre of the cell. The first End cell is Delete, as checked above.
    QTest::mouseClick(second, Qt::LeftButton, {}, cells.front().rect.center().toPoint());
    // The question appears asynchronously after the click, so the dialog must be waited for before
    // its children are looked up.
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()) != nullptr; }));
    auto *message = kx::topDialog(window.get())->findChild<QLabel *>(QStringLiteral("kxDialogMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Apply to 2 selected items ?"));
    QTest::mouseClick(kx::topDialog(window.get())->findChild<QWidget *>(QStringLiteral("kxDialogConfirm")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !calls.empty(); }));
    EXPECT_EQ(calls[0].action, ActionType::Delete);
    EXPECT_EQ(calls[0].ids, (QStringList{ids[0], ids[1]}));
    EXPECT_EQ(calls[0].on, ids[1]);
    // Once the action has run, the selection empties and both panes close, including the one on
    // the row that was not clicked.
    ASSERT_TRUE(waitFor([&] { return list->selection().length() == 0; }));
    EXPECT_EQ(first->openPane(), SlidePane::None);
    EXPECT_EQ(second->openPane(), SlidePane::None);

    // A declined confirmation runs nothing but still closes the pane.
    drag(first, -200);
    QTest::mouseClick(first, Qt::LeftButton, {}, first->visibleCells().front().rect.center().toPoint());
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()) != nullptr; }));
    QTest::mouseClick(kx::topDialog(window.get())->findChild<QWidget *>(QStringLiteral("kxDialogClose")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return first->openPane() == SlidePane::None; }));
    EXPECT_EQ(calls.size(), 1u);
}

// Rows with and without a description measured in turn, while a theme
// change walks the widgets it styled: the parts a row drops stay alive for
// that walk.
TEST_F(ListViewTest, AThemeChangeThatMeasuresRowsWithAndWithoutADescriptionShowsThem)
{
    // The app's sheet is in force while the rows are made, as in the app.
    struct SheetInForce {
        // Applied in a constructor and undone in the destructor, so the sheet is removed even when
        // a failed ASSERT returns early, and later tests do not run with it.
        SheetInForce() { kx::AppTheme::apply(kx::AppTheme::getThemeData(QStringLiteral("Light"))); }
        ~SheetInForce() { kx::AppTheme::reset(); }
    } sheet;
    const QStringList ids = seed(8);
    // The descriptions are written into the server's objects before the list is made, so the first
    // rows fetched already carry one.
    for (int i = 0; i < int(ids.size()); ++i)
        server->state().objects[kx::ss(ids[i])]["Description"] = kx::ss(QStringLiteral("About #item %1").arg(i + 1));
    kx::ListViewObject *list = makeList(20);
    ASSERT_TRUE(waitFor([&] { return list->rowWidget(ids[0]) != nullptr && list->rowWidget(ids[1]) != nullptr; }));
    // New rows, not yet measured when the theme changes: the change measures
    // them, in turn with and without a description.
    QList<kx::ObjectModelPtr> rows;
    // Two rounds, so that the second replaces rows that have themselves already been through a
    // theme change.
    for (int round = 0; round < 2; ++round) {
        rows.clear();
        for (int r = 0; r < 8; ++r) {
            auto o =
                make(kx::ObjectTypes::Bucket,
                     QStringLiteral("e6000000-0000-4000-8000-%1").arg(round * 100 + r, 12, 10, QLatin1Char('0')), kMe);
            o->name = QStringLiteral("New %1").arg(r);
            // Even rows have a description and odd ones do not, so neighbouring rows alternate
            // between the two layouts.
            if (r % 2 == 0) o->description = QStringLiteral("About #new %1").arg(r);
            rows << o;
        }
        model->setObjects(rows);
        // Called directly after setObjects, with no event processing in between; otherwise the new
        // rows could be measured before the theme changes.
        EXPECT_TRUE(kxtest::screenshotThemes(window.get(), QStringLiteral("list_descriptions")));
    }
    EXPECT_TRUE(waitFor([&] { return list->rowWidget(rows[0]->objectID) && list->rowWidget(rows[1]->objectID); }));
}

// Stepping one unit at a time around the end shows that the request depends on reaching the
// maximum exactly, not on coming near it.
TEST_F(ListViewTest, TheExactEndOfTheScrollRangeAsksForMore)
{
    const QStringList ids = seed(60);
    kx::ListViewObject *list = makeList(20);
    // Waits until the first fetch is finished as well, so rowsBefore is a settled number and rows
    // still on their way are not taken for the result of scrolling.
    ASSERT_TRUE(waitFor([&] { return list->rowWidget(ids[0]) != nullptr && !model->isFetching(); }));
    QSignalSpy more(list, &kx::ListViewObject::loadMore);
    QScrollBar *bar = list->view()->verticalScrollBar();
    // With a maximum of 1 or less, the position one short of the end would be the top of the list
    // and prove nothing.
    ASSERT_GT(bar->maximum(), 1);
    const int rowsBefore = model->rowCount();
    bar->setValue(bar->maximum() - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(more.count(), 0);
    EXPECT_EQ(model->rowCount(), rowsBefore);
    // loadMore is emitted during setValue itself, which is why it is counted without processing
    // events. The rows arrive later and are waited for: one page of 20 more.
    bar->setValue(bar->maximum());
    EXPECT_EQ(more.count(), 1);
    ASSERT_TRUE(waitFor([&] { return model->rowCount() == rowsBefore + 20; }));
    // The rows scrolled past gave their widgets to the rows now in view.
    EXPECT_EQ(list->rowWidget(ids[0]), nullptr);
    EXPECT_LT(list->rowWidgetCount(), 20);
}

} // namespace
} // namespace kxtest

namespace kxtest {
namespace {

// Builds one entry of the editor: an object of mine together with the actions offered for it, in
// the order given. The name is the id with "Item " in front.
kx::ObjectEditing record(const QString &id, std::initializer_list<ActionType> types)
{
    kx::ObjectEditing r;
    r.object = makeListed(kx::ObjectTypes::Bucket, id, QStringLiteral("me"));
    r.object->name = QStringLiteral("Item ") + id;
    for (ActionType t : types) {
        kx::SlideAction a;
        a.icon = kx::ActionTypeHelper().getIconData(t);
        a.actionType = t;
        r.actions.push_back(a);
    }
    return r;
}

// Two pure calculations behind the editor: which actions a selection shares out to the bar, and
// how many of them fit as buttons.
TEST(EditingPlan, MergedActionsAndTheBarSlots)
{
    const std::vector<kx::ObjectEditing> records = {
        record(QStringLiteral("a"), {ActionType::Edit, ActionType::Copy, ActionType::Delete, ActionType::Mute}),
        record(QStringLiteral("b"), {ActionType::Share, ActionType::Delete, ActionType::Unmute, ActionType::Reactions}),
    };
    // With one record selected its own actions come back unchanged, in their order, including
    // single-object ones such as Edit and Copy.
    EXPECT_EQ(typesOf(kx::EditingPlan::mergeActions(records, {"a"})),
              (std::vector{ActionType::Edit, ActionType::Copy, ActionType::Delete, ActionType::Mute}));
    // Two: the union, both toggle members, without the single-object actions.
    EXPECT_EQ(typesOf(kx::EditingPlan::mergeActions(records, {"b", "a"})),
              (std::vector{ActionType::Share, ActionType::Delete, ActionType::Mute, ActionType::Unmute}));
    EXPECT_TRUE(kx::EditingPlan::mergeActions(records, {}).empty());

    const struct {
        int width, actions, buttons, more;
    } cases[] = {{300, 6, 3, 3}, {300, 3, 3, 0}, {300, 4, 3, 1}, {40, 2, 0, 2}, {300, 0, 0, 0}};
    // Buttons and More together account for each action: 300 wide with 6 actions gives 3 + 3, with
    // 4 gives 3 + 1. With 3 they all fit and More is empty; at 40 wide nothing fits and both
    // actions go under More.
    for (const auto &c : cases) {
        const auto bar = kx::EditingPlan::barLayout(c.width, c.actions);
        EXPECT_EQ(bar.buttons, c.buttons) << c.width << " " << c.actions;
        EXPECT_EQ(bar.more, c.more) << c.width << " " << c.actions;
    }
}

TEST_F(ListViewTest, TheEditorSelectsAllAndRunsAnActionUnderTheOverlay)
{
    const auto six = {ActionType::Share,      ActionType::Delete, ActionType::Mute,
                      ActionType::BookmarkOn, ActionType::Pin,    ActionType::Lock};
    std::vector<kx::ObjectEditing> records;
    for (int i = 0; i < 12; ++i) records.push_back(record(QString::number(i), six));
    // The fifth record is passed as the starting object, so the editor opens with that one
    // selected and the title reads "1 selected".
    auto *editor = new kx::ListViewEditing(records, records[4].object, window.get());
    window->layout()->addWidget(editor);
    // Narrows the 420 px window to the width used in the bar layout table, so six actions must
    // split into three buttons and three menu entries.
    window->setFixedWidth(300);
    window->show();
    QCoreApplication::processEvents();

    auto *title = editor->findChild<QLabel *>(QStringLiteral("editingTitle"));
    auto *all = editor->findChild<QCheckBox *>(QStringLiteral("editingSelectAll"));
    EXPECT_EQ(title->text(), QStringLiteral("1 selected"));
    // 300 px, six actions: three buttons and More with the other three.
    EXPECT_NE(editor->findChild<QWidget *>(QStringLiteral("editingAction2")), nullptr);
    EXPECT_EQ(editor->findChild<QWidget *>(QStringLiteral("editingAction3")), nullptr);
    auto *menu = editor->findChild<QMenu *>(QStringLiteral("editingMoreMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 3);

    // The click lands near the left edge, on the check box itself, at half its height. The second
    // click turns select all off again and leaves nothing selected.
    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(8, all->height() / 2));
    EXPECT_EQ(title->text(), QStringLiteral("12 selected"));
    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(8, all->height() / 2));
    EXPECT_EQ(title->text(), QStringLiteral("0 selected"));
    QCoreApplication::processEvents();
    // An empty selection has no actions to merge, so even the first button is gone once the
    // pending events are handled.
    EXPECT_EQ(editor->findChild<QWidget *>(QStringLiteral("editingAction0")), nullptr);

    // Two selected, Share: asked here, then run under the overlay.
    editor->selection().set(QStringLiteral("3"), SlidePane::None);
    editor->selection().set(QStringLiteral("1"), SlidePane::None);
    // Holds the handler open. It waits for this timer, which is not started until the loading
    // state has been checked, so the overlay cannot vanish too early.
    QTimer release;
    release.setSingleShot(true);
    QStringList ran;
    editor->setActionHandler([&](ActionType, QList<kx::ObjectModelPtr> objects, kx::ObjectModelPtr) -> QCoro::Task<> {
        for (const auto &o : objects) ran << o->objectID;
        co_await qCoro(&release, &QTimer::timeout);
    });
    // Lets the editor rebuild its bar for the new selection; the button looked up next does not
    // exist before that.
    QCoreApplication::processEvents();
    auto *share = editor->findChild<QToolButton *>(QStringLiteral("editingAction0"));
    ASSERT_NE(share, nullptr);
    QTest::mouseClick(share, Qt::LeftButton);
    // The list itself does not ask for Share on two rows, as the table of WhichActionsAskFirst
    // shows. In the editor the question does come.
    ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()) != nullptr; }));
    kxtest::screenshotThemes(window.get(), QStringLiteral("list_editor"));
    QTest::mouseClick(kx::topDialog(window.get())->findChild<QWidget *>(QStringLiteral("kxDialogConfirm")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return editor->isLoading(); }));
    EXPECT_EQ(ran, (QStringList{"1", "3"}));
    EXPECT_TRUE(editor->findChild<QWidget *>(QStringLiteral("loadingOverlay"))->isVisible());
    // Fires on the next pass of the event loop, which resumes the handler and ends the loading
    // state.
    release.start(0);
    ASSERT_TRUE(waitFor([&] { return !editor->isLoading(); }));
}

// Each record reads as its row in the list: a one-to-one chat by its
// conversation's title, not by the chat object's own name.
TEST_F(ListViewTest, TheEditorsRowsReadAsTheListsRows)
{
    const QString chatId = QStringLiteral("c3000000-0000-4000-8000-0000000000a1");
    auto chat = makeListed(kx::ObjectTypes::ChatP2P, chatId, kMe);
    chat->name = QStringLiteral("chat-7f3a");
    // The conversation is saved under the chat object's own id, which is how the title is found.
    // The save is awaited so that it is complete before the editor reads its rows.
    await(conversations().save(kx::ConversationModel::fromJson(
        {{"ConversationID", kx::ss(chatId)}, {"Type", "p2p"}, {"Title", "Bob Marsh"}})));
    auto shelf = makeListed(kx::ObjectTypes::Bucket, QStringLiteral("e5000000-0000-4000-8000-0000000000a2"), kMe);
    shelf->name = QStringLiteral("Shelf");
    const std::vector<kx::ObjectEditing> records{{chat, {}}, {shelf, {}}};
    auto *editor = new kx::ListViewEditing(records, chat, window.get());
    const QAbstractItemModel *rows = editor->findChild<QListView *>(QStringLiteral("editingList"))->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("Bob Marsh"));
    for (int r = 0; r < rows->rowCount(); ++r) {
        // Compares with the title a real list tile would plan for the same object, so the editor
        // is held to the tile's rule and not just to the one literal above.
        const kx::ObjectListTile row(records[size_t(r)].object, {});
        EXPECT_EQ(rows->index(r, 0).data().toString(), row.currentPlan().title);
    }
}

TEST_F(ListViewTest, PressAndHoldOpensTheEditorOverTheWholeListWhenTheAccountHasIt)
{
    // The test keeps this pointer to switch the function off at the end. It relies on the settings
    // object being shared, since setUserSettings is not called again.
    auto settings = std::make_shared<kx::UserSetting>();
    settings->accountFunctions.longPressMenu = true;
    kx::Data::setUserSettings(settings);
    const QStringList ids = seed(8);
    kx::ListViewObject *list = makeList(20);
    ASSERT_TRUE(waitFor([&] { return list->rowWidget(ids[2]) != nullptr; }));
    std::vector<ActionType> ran;
    list->setActionHandler([&](ActionType a, QList<kx::ObjectModelPtr> objects, kx::ObjectModelPtr) -> QCoro::Task<> {
        // Both actions run on the one row that was held, although the editor lists all eight.
        EXPECT_EQ(objects.size(), 1);
        ran.push_back(a);
        co_return;
    });
    // Keeps the button down until a dialog shows or 3 seconds have passed. The result of the wait
    // is ignored on purpose: the last use expects no dialog and runs into the time limit.
    auto holdOn = [&](const QString &id) {
        auto *tile = list->rowWidget(id)->findChild<kx::ObjectListTile *>();
        QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(60, 20));
        waitFor([&] { return kx::topDialog(window.get()) != nullptr; }, 3000);
        QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(60, 20));
        QCoreApplication::processEvents();
    };

    holdOn(ids[2]);
    kx::DialogLayer *dialog = kx::topDialog(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->route()->name(), QStringLiteral("longPressedDialog"));
    auto *editor = qobject_cast<kx::ListViewEditing *>(dialog->content());
    ASSERT_NE(editor, nullptr);
    // The held row starts out selected, and the editor still shows the whole list around it.
    EXPECT_EQ(editor->selection().objectIDs(), QStringList{ids[2]});
    EXPECT_EQ(editor->findChild<QListView *>(QStringLiteral("editingList"))->model()->rowCount(), 8);
    // Full screen, and tapping beside it is not possible.
    EXPECT_EQ(dialog->panel()->size(), dialog->size());
    kxtest::screenshotThemes(window.get(), QStringLiteral("list_long_press_editor"));

    // Delete leaves the editor open; Pin closes it.
    struct Case {
        ActionType action;
        bool open;
    };
    // The order matters: Delete has to come first because it leaves the editor open for the next
    // round, while Pin closes it.
    for (const Case &c : {Case{ActionType::Delete, true}, Case{ActionType::Pin, false}}) {
        SCOPED_TRACE(int(c.action));
        // Started without waiting for it to finish, because the action pauses at its confirmation
        // and the test itself has to answer that.
        kx::spawn(editor->runAction(c.action));
        // The editor is a dialog too, so a dialog being there says nothing. The wait is for a
        // different one on top of it, the confirmation.
        ASSERT_TRUE(waitFor([&] { return kx::topDialog(window.get()) != dialog; }));
        QTest::mouseClick(kx::topDialog(window.get())->findChild<QWidget *>(QStringLiteral("kxDialogConfirm")),
                          Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !ran.empty() && ran.back() == c.action; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(kx::topDialog(window.get()) == dialog, c.open);
    }
    EXPECT_EQ(kx::topDialog(window.get()), nullptr);

    // Without the account switch a long press is only a press.
    settings->accountFunctions.longPressMenu = false;
    holdOn(ids[3]);
    EXPECT_EQ(kx::topDialog(window.get()), nullptr);
}

TEST_F(ListViewTest, DraggingARowUpOrDownReportsWhereItGoes)
{
    const QStringList ids = seed(8);
    kx::ListViewObject *list = makeList(20);
    ASSERT_TRUE(waitFor([&] { return list->rowWidget(ids[4]) != nullptr; }));
    std::vector<std::pair<int, int>> moves;
    // A vertical drag from row `from`'s middle to row `to`'s middle.
    auto dragTo = [&](int from, int to) {
        // Positions are kept in global coordinates and mapped back to the content at each step.
        // The row follows the pointer, so a local position worked out once would drift as the
        // widget moves.
        kx::SlideMe *row = list->rowWidget(ids[from]);
        QWidget *content = row->child();
        const QPoint start = content->mapToGlobal(QPoint(200, content->height() / 2));
        const QPoint end = list->rowWidget(ids[to])->child()->mapToGlobal(QPoint(200, content->height() / 2));
        QTest::mousePress(content, Qt::LeftButton, {}, content->mapFromGlobal(start));
        // Six even steps, the last of them exactly on the end point, so the row sees a gradual
        // drag and not one jump.
        for (int step = 1; step <= 6; ++step) {
            const QPoint global = start + (end - start) * step / 6;
            // A move changes no button, hence NoButton, while LeftButton is reported as held; that
            // is how a move during a drag looks to the widget.
            QMouseEvent move(QEvent::MouseMove, QPointF(content->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                             Qt::LeftButton, {});
            QCoreApplication::sendEvent(content, &move);
        }
        QTest::mouseRelease(content, Qt::LeftButton, {}, content->mapFromGlobal(end));
        QCoreApplication::processEvents();
    };

    // Without a handler a vertical drag moves nothing.
    dragTo(1, 3);
    EXPECT_TRUE(moves.empty());
    // The row widget is 17 px shorter than the item's rectangle, so the comparison takes that off
    // the bottom edge before checking that the row has not moved.
    EXPECT_EQ(list->rowWidget(ids[1])->geometry(), list->view()->visualRect(model->index(1, 0)).adjusted(0, 0, 0, -17));

    list->setReorderHandler([&](int from, int to) { moves.emplace_back(from, to); });
    struct Case {
        int from, to;
        std::pair<int, int> reported;
    };
    // The target is a gap counted before the row is taken out. Dragging row 1 onto row 3 puts it
    // below that row, gap 4; dragging row 4 onto row 0 gives gap 0. A drop on its own place
    // reports nothing, marked here by -1.
    for (const Case &c : {Case{1, 3, {1, 4}}, Case{4, 0, {4, 0}}, Case{2, 2, {-1, -1}}}) {
        SCOPED_TRACE(c.from);
        moves.clear();
        dragTo(c.from, c.to);
        if (c.reported.first < 0) {
            EXPECT_TRUE(moves.empty());
        } else {
            ASSERT_EQ(moves.size(), 1u);
            EXPECT_EQ(moves[0], c.reported);
        }
        // The dragged row is back in its place until the host moves it.
        EXPECT_EQ(list->rowWidget(ids[c.from])->pos(), list->view()->visualRect(model->index(c.from, 0)).topLeft());
        // A vertical drag must not be taken for the sideways one that opens a pane.
        EXPECT_EQ(list->rowWidget(ids[c.from])->openPane(), SlidePane::None);
    }
}

TEST_F(ListViewTest, KeysMoveFromRowToRowWhileRowsAreStillLaidOutInBatches)
{
    const QStringList ids = seed(60);
    // A page of 60 brings all rows into the model in one go, so the keys are tested against rows
    // that exist but may not be laid out yet.
    kx::ListViewObject *list = makeList(60);
    ASSERT_TRUE(waitFor([&] { return list->rowWidget(ids[1]) != nullptr && model->rowCount() == 60; }));
    QListView *view = list->view();
    const int rowHeight = view->visualRect(model->index(0, 0)).height();
    ASSERT_GT(rowHeight, 0);
    // A page is the number of whole rows that fit, less one, so that one row stays in sight. With
    // a 640 px viewport and 80 px rows that would be 640 / 80 - 1 = 7.
    const int page = view->viewport()->height() / rowHeight - 1;
    // A page of one row could not be told from a single arrow step, and the case that starts at
    // row 2 needs at least two to reach the top.
    ASSERT_GT(page, 1);
    struct Case {
        const char *name;
        int from;
        Qt::Key key;
        int to;
    };
    const Case cases[] = {
        {"down", 1, Qt::Key_Down, 2},
        {"up", 1, Qt::Key_Up, 0},
        {"up at the top stays", 0, Qt::Key_Up, 0},
        {"page down", 1, Qt::Key_PageDown, 1 + page},
        {"page up", 1 + page, Qt::Key_PageUp, 1},
        {"page up near the top", 2, Qt::Key_PageUp, 0},
        {"end", 1, Qt::Key_End, 59},
        {"page down at the end stays", 59, Qt::Key_PageDown, 59},
        {"home", 30, Qt::Key_Home, 0},
    };
    for (const Case &c : cases) {
        // Each case sets its own starting row, so none depends on where the key before it ended.
        view->setCurrentIndex(model->index(c.from, 0));
        QTest::keyClick(view, c.key);
        EXPECT_EQ(view->currentIndex().row(), c.to) << c.name;
    }
}

// Every list of rows moves by its keys row by row, whatever its rows'
// heights (the saved searches list mixes headers and rows); an icon grid
// keeps the toolkit's own moves.
TEST(RowListViewTest, KeysMoveFromRowToRowWhateverTheRowsHeights)
{
    // Declared before the view, so the model is destroyed after the view that shows it.
    QStandardItemModel rows;
    for (int i = 0; i < 50; ++i) {
        auto *item = new QStandardItem(QStringLiteral("row %1").arg(i));
        // Rows 0, 3, 6 and so on are 24 px high like headers, the others 64, so moves cannot rely
        // on one height for all rows.
        item->setSizeHint(QSize(200, i % 3 == 0 ? 24 : 64));
        rows.appendRow(item);
    }
    kx::RowListView view;
    view.setModel(&rows);
    view.resize(300, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    struct Case {
        const char *name;
        int from;
        Qt::Key key;
        int to; // -1: a screenful less one row of the current row's height on
    };
    const Case cases[] = {
        {"down", 1, Qt::Key_Down, 2},
        {"up at the top stays", 0, Qt::Key_Up, 0},
        {"page down", 1, Qt::Key_PageDown, -1},
        {"end", 1, Qt::Key_End, 49},
        {"page down at the end stays", 49, Qt::Key_PageDown, 49},
        {"home", 30, Qt::Key_Home, 0},
        {"right stays", 5, Qt::Key_Right, 5},
    };
    for (const Case &c : cases) {
        view.setCurrentIndex(rows.index(c.from, 0));
        // Taken before the key is pressed, because the move may scroll the view. From row 1, which
        // is 64 px high, a viewport of just under 400 px gives 6 - 1 = 5, so the key should land
        // on row 6.
        const int page = view.viewport()->height() / view.visualRect(rows.index(c.from, 0)).height() - 1;
        QTest::keyClick(&view, c.key);
        EXPECT_EQ(view.currentIndex().row(), c.to < 0 ? c.from + page : c.to) << c.name;
    }
    // The same key that stays on row 5 in list mode moves on to row 6 in the grid, so the row-wise
    // handling has to check the view mode.
    view.setViewMode(QListView::IconMode);
    view.setCurrentIndex(rows.index(5, 0));
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.currentIndex().row(), 6); // the grid's own move
}

} // namespace
} // namespace kxtest
