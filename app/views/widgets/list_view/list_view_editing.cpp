/*
 * Drives the multi-select editor: a checkable list over a fixed set of records, with a bar of the
 * actions the ticked objects offer. The selection notifier is the one source of state: ticking a
 * row or "Select All" changes it, its changed signal calls refresh, and refresh writes title,
 * ticks and bar back from it. mergeActions and barLayout work out the bar's contents without
 * touching widgets, and fillEditingBar turns them into buttons. A press reaches runAction, which
 * asks, covers the editor and awaits the host's handler. The editor may be gone by then, so it is
 * checked again after each wait.
 */
#include "views/widgets/list_view/list_view_editing.h"
#include "views/widgets/list_view/row_list_view.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "spawn.h"
#include "views/widgets/others/loading_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kx {

namespace EditingPlan {

// Counts the records that match the selection, not the ids passed in, so an id without a record
// does not make the selection plural. Records without an object are skipped.
std::vector<SlideAction> mergeActions(const std::vector<ObjectEditing> &records, const QStringList &selected)
{
    static const ActionTypeHelper helper;
    std::vector<SlideAction> merged;
    int count = 0;
    for (const ObjectEditing &r : records) {
        if (!r.object || !selected.contains(r.object->objectID)) continue;
        ++count;
        for (const SlideAction &a : r.actions) {
            // Two entries are the same when their action types are equal; icon, count and tag then
            // come from the first selected record. Lock and Edit from one object with Lock and
            // Share from the next give Lock, Edit, Share.
            const bool present = std::any_of(merged.begin(), merged.end(),
                                             [&](const SlideAction &m) { return m.actionType == a.actionType; });
            if (!present) merged.push_back(a);
        }
    }
    if (count > 1) {
        static const ActionType single[] = {ActionType::Edit,          ActionType::Copy,      ActionType::ManageAccess,
                                            ActionType::RequestAccess, ActionType::Reactions, ActionType::Category,
                                            ActionType::TileView,      ActionType::Location,  ActionType::AvailableTime,
                                            ActionType::UserMoments};
        // With two or more objects these go even if every one of them offers them: Lock, Edit,
        // Share becomes Lock, Share.
        std::erase_if(merged, [](const SlideAction &a) {
            return a.actionType && std::find(std::begin(single), std::end(single), *a.actionType) != std::end(single);
        });
    }
    // An entry without an action type sorts as Unknown; entries with equal indexes stay in the
    // order the records brought them.
    std::stable_sort(merged.begin(), merged.end(), [](const SlideAction &a, const SlideAction &b) {
        return helper.getOrderIndex(a.actionType.value_or(ActionType::Unknown))
               < helper.getOrderIndex(b.actionType.value_or(ActionType::Unknown));
    });
    return merged;
}

// One slot is kept for More as soon as the actions reach the slot count. At width 200 there are
// 200 / 64 = 3 slots: 2 actions give {2, 0}, 3 give {2, 1} and 5 give {2, 3}. Below 64 there is no
// slot, and everything counts as under More.
Bar barLayout(int width, int actions)
{
    const int slotCount = std::max(width, 0) / kSlotWidth;
    if (actions <= 0) return {};
    if (slotCount <= 0) return {0, actions};
    if (actions >= slotCount) return {slotCount - 1, actions - (slotCount - 1)};
    return {actions, 0};
}

// One foreign user or moment bucket in the selection is enough for Delete to go to the handler
// unasked, however many own objects are selected with it.
bool needsConfirm(ActionType action, const QList<ObjectModelPtr> &objects, const QString &myId)
{
    return action != ActionType::Delete || !ListViewPlan::holdsOthersPerson(objects, myId);
}

} // namespace EditingPlan

// Rebuilds the bar from nothing on each call, so buttons returned by an earlier call must not be
// used after the next one. The returned list leaves out the More button and the entries in its
// menu.
std::vector<std::pair<ActionType, QToolButton *>> fillEditingBar(QHBoxLayout *row, QWidget *parent, int width,
                                                                 const std::vector<EditingBarEntry> &entries,
                                                                 const QColor &ink, const QString &moreName,
                                                                 const std::function<void(ActionType)> &run)
{
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Out of the bar now, gone once the click that got here has returned.
            w->hide();
            // Without a parent the old button is no longer found by child lookups, so a new one
            // can take over its object name at once.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt hands the layout item to the caller, and deleting it does not delete its widget.
        // The two stretches have no widget, only this item.
        delete item;
    }
    std::vector<std::pair<ActionType, QToolButton *>> made;
    const EditingPlan::Bar bar = EditingPlan::barLayout(width, int(entries.size()));
    row->addStretch();
    for (int i = 0; i < bar.buttons; ++i) {
        const EditingBarEntry &e = entries[size_t(i)];
        auto *button = new QToolButton(parent);
        button->setObjectName(e.objectName);
        button->setFixedSize(EditingPlan::kSlotWidth, 48);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        button->setIcon(e.icon);
        button->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
        button->setText(e.label);
        const ActionType type = e.action;
        // Callback and type are captured by value, since `run` is only a reference and the entries
        // may be gone by the time of the click.
        QObject::connect(button, &QToolButton::clicked, parent, [run, type] { run(type); });
        row->addWidget(button);
        made.emplace_back(type, button);
    }
    if (bar.more > 0) {
        auto *more = new QToolButton(parent);
        more->setObjectName(moreName);
        more->setFixedSize(EditingPlan::kSlotWidth, 48);
        more->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        more->setAutoRaise(true);
        more->setIcon(IconFont::icon(Icons::more_vert, ink));
        more->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
        more->setText(KxLocalization::trans(parent, QStringLiteral("More")));
        more->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(more);
        menu->setObjectName(moreName + QStringLiteral("Menu"));
        // Starts at the first entry that got no button: with 5 entries and 2 buttons the menu
        // holds indexes 2, 3 and 4. The menu is a child of the More button and goes with it.
        for (size_t i = size_t(bar.buttons); i < entries.size(); ++i) {
            const ActionType type = entries[i].action;
            QAction *entry = menu->addAction(entries[i].icon, entries[i].label);
            QObject::connect(entry, &QAction::triggered, parent, [run, type] { run(type); });
        }
        more->setMenu(menu);
        row->addWidget(more);
    }
    row->addStretch();
    return made;
}

// Fills the rows before connecting the model, so building them changes no selection. The closing
// refresh call then brings title, ticks and bar in line with the first object.
ListViewEditing::ListViewEditing(std::vector<ObjectEditing> records, const ObjectModelPtr &first, QWidget *parent)
    : QWidget(parent)
    , m_records(std::move(records))
    , m_back(new QToolButton(this))
    , m_title(new QLabel(this))
    , m_all(new QCheckBox(this))
    , m_list(new RowListView(this))
    , m_rows(new QStandardItemModel(this))
    , m_bar(new QWidget(this))
    , m_barLayout(new QHBoxLayout(m_bar))
    , m_overlay(new LoadingCover(this))
{
    setObjectName(QStringLiteral("listViewEditing"));
    // init emits nothing, and nothing is connected yet. The side stays None because the editor
    // goes by contains, not by open panes.
    if (first) m_selection.init(first->objectID);
    m_title->setObjectName(QStringLiteral("editingTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_all->setObjectName(QStringLiteral("editingSelectAll"));
    m_all->setText(KxLocalization::trans(this, QStringLiteral("Select All")));
    m_all->setFixedHeight(30);
    m_list->setObjectName(QStringLiteral("editingList"));
    m_list->setModel(m_rows);
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_bar->setObjectName(QStringLiteral("editingBar"));
    m_bar->setFixedHeight(48);
    m_barLayout->setContentsMargins(0, 0, 0, 0);
    m_barLayout->setSpacing(0);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_back->setObjectName(QStringLiteral("editingBack"));
    m_back->setAutoRaise(true);
    setAutoFillBackground(true);
    paintBack();
    m_back->setToolTip(KxLocalization::trans(this, QStringLiteral("Back")));
    connect(m_back, &QToolButton::clicked, this, [this] { closeDialog(this); });
    auto *head = new QHBoxLayout;
    head->setContentsMargins(4, 4, 12, 4);
    head->addWidget(m_back);
    head->addWidget(m_title, 1);
    column->addLayout(head);
    column->addWidget(m_all);
    column->addWidget(m_list, 1);
    column->addWidget(m_bar);

    int firstRow = 0;
    for (const ObjectEditing &r : m_records) {
        // The name the list's row shows: a chat's conversation title, a contact's nickname.
        auto *item = new QStandardItem(
            r.object ? DataHelper::getDisplayName(r.object->objectID, r.object->objectTypeID, r.object->name)
                     : QString());
        item->setCheckable(true);
        item->setEditable(false);
        item->setData(r.object ? r.object->objectID : QString(), Qt::UserRole);
        if (first && r.object && r.object->objectID == first->objectID) firstRow = m_rows->rowCount();
        m_rows->appendRow(item);
    }
    connect(m_rows, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        // refresh sets ticks through this same model, and each changed tick emits itemChanged.
        // Without the guard those would feed back into the selection and start refresh again.
        if (m_syncing) return;
        const QString id = item->data(Qt::UserRole).toString();
        if (item->checkState() == Qt::Checked) {
            m_selection.set(id, SlidePane::None);
        } else {
            m_selection.remove(id);
        }
    });
    // clicked is emitted for the user's clicks and not for setChecked, so refresh can set the box
    // without running this.
    connect(m_all, &QCheckBox::clicked, this, [this](bool on) {
        if (on) {
            QStringList ids;
            for (const ObjectEditing &r : m_records)
                if (r.object) ids << r.object->objectID;
            m_selection.setAll(ids);
        } else {
            m_selection.removeAll();
        }
    });
    connect(&m_selection, &SelectedObjectNotifier::changed, this, &ListViewEditing::refresh);
    refresh();
    // Opens at the pressed object's row; if it is not among the records, firstRow is still 0 and
    // the list starts at the top.
    if (m_rows->rowCount() > 0) m_list->scrollTo(m_rows->index(firstRow, 0), QAbstractItemView::PositionAtTop);
}

ListViewEditing::~ListViewEditing() = default;

void ListViewEditing::paintBack()
{
    m_back->setIcon(IconFont::icon(Icons::arrow_back, palette().color(QPalette::WindowText)));
}

void ListViewEditing::changeEvent(QEvent *event)
{
    // The icon is drawn in the colour it was made with, so a new palette needs a new icon.
    if (event->type() == QEvent::PaletteChange) paintBack();
    QWidget::changeEvent(event);
}

void ListViewEditing::refresh()
{
    const int k = m_selection.length();
    m_title->setText(QString::number(k) + QLatin1Char(' ') + KxLocalization::trans(this, QStringLiteral("selected")));
    // Needs every record selected; the test for k > 0 keeps the box clear on an empty list, where
    // 0 equals 0.
    m_all->setChecked(k == int(m_records.size()) && k > 0);
    m_syncing = true;
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        QStandardItem *item = m_rows->item(r);
        item->setCheckState(m_selection.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
    }
    m_syncing = false;
    rebuildBar();
}

// Runs after each selection change and each resize, as the first alters the actions and the second
// the number of slots. The column has no side margins, so the editor's width is also the bar's.
void ListViewEditing::rebuildBar()
{
    const std::vector<SlideAction> actions = EditingPlan::mergeActions(m_records, m_selection.objectIDs());
    static const ActionTypeHelper helper;
    const QColor ink = palette().color(QPalette::WindowText);
    std::vector<EditingBarEntry> entries;
    for (size_t i = 0; i < actions.size(); ++i) {
        // Relies on every action carrying a type, which paneActions sets on each entry it makes;
        // an empty optional must not be dereferenced.
        const ActionType type = *actions[i].actionType;
        entries.push_back({type, IconFont::icon(actions[i].icon, ink),
                           KxLocalization::trans(this, helper.getIconLabel(type)),
                           QStringLiteral("editingAction%1").arg(i)});
    }
    fillEditingBar(m_barLayout, m_bar, width(), entries, ink, QStringLiteral("editingMore"),
                   [this](ActionType type) { spawn(this, runAction(type)); });
}

void ListViewEditing::resizeEvent(QResizeEvent *) { rebuildBar(); }

void ListViewEditing::setLoading(bool loading)
{
    m_loading = loading;
    m_overlay->setCovering(loading);
}

// Walks the records rather than the ids, so the objects come in list order, whatever order they
// were ticked in.
QList<ObjectModelPtr> ListViewEditing::selectedObjects() const
{
    QList<ObjectModelPtr> out;
    for (const ObjectEditing &r : m_records)
        if (r.object && m_selection.contains(r.object->objectID)) out << r.object;
    return out;
}

QCoro::Task<> ListViewEditing::runAction(ActionType action)
{
    const QPointer<ListViewEditing> self(this);
    // The objects are taken before the question is asked, so the handler gets the selection as it
    // was at the press.
    QList<ObjectModelPtr> objects = selectedObjects();
    if (objects.isEmpty()) co_return;
    const auto &me = Data::user();
    // With nobody signed in the id is empty, and a moment bucket with any owner then counts as
    // someone else's.
    if (EditingPlan::needsConfirm(action, objects, me ? me->objectID : QString())) {
        const QString title = KxLocalization::trans(this, ActionTypeHelper().getIconLabel(action));
        const TransArgs args{{QStringLiteral("itemLength"), QString::number(m_selection.length())}};
        const QString key = QStringLiteral("confirm_apply_selected_item");
        QString message = KxLocalization::trans(this, key, args);
        // A translation equal to its key is taken as none found, and the fixed English text is
        // used instead.
        if (message == key) message = ListViewPlan::confirmMessage(m_selection.length());
        const std::optional<bool> answer = co_await AlertHelper::showDialogConfirm(this, title, message);
        if (!self || !answer.value_or(false)) co_return;
    }
    if (!m_handler) co_return;
    setLoading(true);
    // The copy lives in this coroutine's frame. A handler that is itself a coroutine lambda reads
    // its captures from the function object, which must outlast the wait even if the editor and
    // m_handler are destroyed.
    const ListViewObject::ActionHandler handler = m_handler;
    ObjectModelPtr first = objects.front();
    co_await handler(action, objects, first);
    if (self) self->setLoading(false);
}

} // namespace kx
