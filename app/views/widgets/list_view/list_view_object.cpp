/*
 * Shows an object list whose rows are real widgets laid over a QListView: view and delegate supply
 * scrolling and row geometry, and placeRows sets a recycled slide and tile over each visible
 * index. Opening a row's pane puts its id into the selection, so an action pressed in one pane
 * runs on all rows with an open pane. An event filter on the tiles adds press and hold, which
 * opens the multi-select editor, and vertical dragging, which reorders. Widgets pass from object
 * to object, so their handlers look the object up by id at the moment they run.
 */
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/list_view/row_list_view.h"

#include "helpers/alert_helper.h"
#include "platform/dialogs.h"
#include "views/widgets/list_view/list_view_editing.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "spawn.h"
#include "views/lists/object_list_model.h"
#include "views/lists/row_delegate.h"
#include "registry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace kx {

// Rows are widgets: the delegate only measures them and draws the divider
// that follows each one (8 above, 1 line, 8 below).
class ObjectRowsDelegate : public RowDelegate {
public:
    // Counted into each row's height, so the widget gets the rest. In a row of 117 starting at y =
    // 0 the widget covers 0 to 99 and the line lies at 116 - 8 = 108.
    static constexpr int kSeparator = 17;

    ObjectRowsDelegate(ObjectListModel *model, ObjectListTileOptions options, QObject *parent)
        : RowDelegate(parent)
        , m_model(model)
        , m_options(std::move(options))
    {}

protected:
    void paintRow(QPainter &p, const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const QRect r = option.rect;
        p.fillRect(QRect(r.left(), r.bottom() - 8, r.width(), 1), QColor::fromRgba(0xFFE0E0E0));
    }

public:
    // A shown row of `height` at `width` (its content conversation is only
    // made for shown rows): its height from now on, until measured again.
    void rowShown(const QModelIndex &index, int width, int height)
    {
        const ObjectModelPtr object = m_model->objectAt(index.row());
        if (!object) return;
        // At the limit the whole table is emptied; rows dropped this way are measured by the
        // hidden tile again until they are next recorded.
        if (m_shown.size() >= kMaxCachedHeights) m_shown.clear();
        m_shown.insert(object->objectID, {width, height});
        forget(index, index);
    }

protected:
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const ObjectModelPtr object = m_model->objectAt(index.row());
        if (!object) return kSeparator;
        const auto shown = m_shown.constFind(object->objectID);
        // A recorded height holds only for the width it was taken at; after a width change the row
        // is measured anew.
        if (shown != m_shown.cend() && shown->first == option.rect.width()) return shown->second + kSeparator;
        // One tile that never reaches the screen measures all rows. It is built on first use and
        // then handed each object in turn, which is why it is mutable in this const method.
        if (!m_measure) {
            ObjectListTileOptions measuring = m_options;
            measuring.measureOnly = true;
            m_measure = std::make_unique<ObjectListTile>(object, measuring);
            m_measure->setAttribute(Qt::WA_DontShowOnScreen);
        } else {
            m_measure->setObject(object);
        }
        return m_measure->heightForWidth(std::max(option.rect.width(), 1)) + kSeparator;
    }

private:
    ObjectListModel *m_model;
    ObjectListTileOptions m_options;
    mutable std::unique_ptr<ObjectListTile> m_measure;
    QHash<QString, QPair<int, int>> m_shown; // object id -> width, height
};

// --- selection ---------------------------------------------------------

void SelectedObjectNotifier::init(const QString &id)
{
    if (!m_sides.contains(id)) m_order << id;
    m_sides.insert(id, SlidePane::None);
}

// No value means the id is not in the selection; None means it is in it without an open pane.
std::optional<SlidePane> SelectedObjectNotifier::get(const QString &id) const
{
    const auto it = m_sides.constFind(id);
    if (it == m_sides.constEnd()) return std::nullopt;
    return *it;
}

void SelectedObjectNotifier::set(const QString &id, SlidePane side)
{
    if (!m_sides.contains(id)) m_order << id;
    m_sides.insert(id, side);
    Q_EMIT changed();
}

void SelectedObjectNotifier::remove(const QString &id)
{
    // An unknown id causes no signal, so bind and placeRows can remove on the off chance without
    // updating every row.
    if (!m_sides.remove(id)) return;
    m_order.removeOne(id);
    Q_EMIT changed();
}

void SelectedObjectNotifier::clear()
{
    if (m_order.isEmpty()) return;
    removeAll();
}

// Emits even if nothing was selected, where clear stays silent. The editor's refresh therefore
// runs after each click that unticks "Select All".
void SelectedObjectNotifier::removeAll()
{
    m_order.clear();
    m_sides.clear();
    Q_EMIT changed();
}

// Signals once for the whole set. init drops repeats, so the ids a, b, a leave two entries.
void SelectedObjectNotifier::setAll(const QStringList &ids)
{
    m_order.clear();
    m_sides.clear();
    for (const QString &id : ids) init(id);
    Q_EMIT changed();
}

// Stricter than contains: an entry with side None, as the editor makes them, does not count here.
bool SelectedObjectNotifier::isSelected(const QString &id) const
{
    const auto side = get(id);
    return side && *side != SlidePane::None;
}

// --- plan --------------------------------------------------------------

namespace ListViewPlan {
namespace {

// Both halves of each pair must be listed. isVisibleActionType is asked only for these, so a
// toggle left out here would show both its halves at once.
bool isTogglePair(ActionType a)
{
    switch (a) {
    case ActionType::Lock:
    case ActionType::Unlock:
    case ActionType::Unmute:
    case ActionType::Mute:
    case ActionType::BookmarkOn:
    case ActionType::BookmarkOff:
    case ActionType::Pin:
    case ActionType::UnPin:
    case ActionType::EnableFeedback:
    case ActionType::DisableFeedback:
    case ActionType::VisibleOn:
    case ActionType::VisibleOff: return true;
    default: return false;
    }
}

} // namespace

// Narrows all action types down to one pane: the action must have a row, be allowed by the flag,
// match the object's toggle state and belong to this side. Any side but Start is treated as the
// end pane.
std::vector<SlideAction> paneActions(const ObjectModel &object, const ItemFeatureFlag &flag, SlidePane side)
{
    static const ActionTypeHelper helper;
    std::vector<ActionType> kept;
    for (ActionType a : allActionTypes()) {
        if (!helper.hasRow(a) || !flag.isVisible(a)) continue;
        // The pair test has to come first, because isVisibleActionType answers false for ordinary
        // actions and would remove them all.
        if (isTogglePair(a) && !ItemFeatureFlag::isVisibleActionType(object, a)) continue;
        if (!helper.isPrimary(a, side == SlidePane::Start)) continue;
        kept.push_back(a);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](ActionType a, ActionType b) { return helper.getOrderIndex(a) < helper.getOrderIndex(b); });
    std::vector<SlideAction> out;
    for (ActionType a : kept) {
        SlideAction s;
        s.icon = helper.getIconData(a);
        // Only Reactions carries a number: 3 likes, 1 dislike, 2 comments and 10 views give 16.
        // The rest get -1.
        s.count = a == ActionType::Reactions
                      ? int(object.likeCount + object.dislikeCount + object.commentCount + object.viewCount)
                      : -1;
        s.tag = object.tag;
        s.color = Qt::white;
        // The pane stays open on a tap because pressAction reads the open panes as its selection;
        // closeAllSlidable shuts them when the action is done.
        s.closeOnTap = false;
        s.actionType = a;
        out.push_back(s);
    }
    return out;
}

bool holdsOthersPerson(const QList<ObjectModelPtr> &objects, const QString &myId)
{
    // Null entries are passed over, and an empty list gives false.
    return std::any_of(objects.begin(), objects.end(), [&](const ObjectModelPtr &o) {
        return o
               && ((o->objectTypeID == ObjectTypes::User && !o->isMyProfile())
                   || (o->isMomentBucket() && o->objectOwnerID != myId));
    });
}

// Delete asks even for a single object, unless someone else's person is among them. Other actions
// ask from two objects on, except the listed ones: Lock on one row runs at once, Lock on two asks,
// Share on five does not.
bool listNeedsConfirm(ActionType action, const QList<ObjectModelPtr> &selected, const QString &myId)
{
    if (action == ActionType::Delete) return !holdsOthersPerson(selected, myId);
    static const ActionType never[] = {ActionType::ManageAccess, ActionType::Reactions, ActionType::Edit,
                                       ActionType::Copy, ActionType::Share};
    return selected.size() >= 2 && std::find(std::begin(never), std::end(never), action) == std::end(never);
}

QString confirmMessage(int count) { return QStringLiteral("Apply to %1 selected items ?").arg(count); }

} // namespace ListViewPlan

// --- the list ----------------------------------------------------------

namespace {

QString listUserId()
{
    const auto &me = Data::user();
    return me ? me->objectID : QString();
}

} // namespace

ListViewObject::ListViewObject(ObjectListModel *model, ObjectListTileOptions options, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_options(std::move(options))
    , m_view(new RowListView(this))
    , m_delegate(new ObjectRowsDelegate(model, m_options, this))
    , m_flag([](const ObjectModel &o) { return ItemFeatureFlag::fromObject(o); })
    , m_hold(new QTimer(this))
{
    m_hold->setSingleShot(true);
    m_hold->setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    // The hold keeps an id, not a row number, since the model may change while the finger is down;
    // an object that has left the list opens nothing.
    connect(m_hold, &QTimer::timeout, this, [this] {
        const int r = m_model->rowOf(m_holdId);
        const ObjectModelPtr object = r >= 0 ? m_model->objectAt(r) : nullptr;
        if (!object) return;
        // Marks the coming release as part of the hold, so eventFilter can swallow it.
        m_holdFired = true;
        spawn(this, openEditor(object));
    });
    auto *layout = new QVBoxLayout(this);
    // The default padding: 8 above, 20 below.
    layout->setContentsMargins(0, 8, 0, 20);
    layout->addWidget(m_view);
    m_view->setObjectName(QStringLiteral("objectList"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    // Measuring a row builds its tile: a screenful and some are measured
    // before the list first shows, the rest between events after it.
    m_view->setLayoutMode(QListView::Batched);
    m_view->setBatchSize(40);
    m_view->setItemDelegate(m_delegate);
    m_delegate->setModel(model);
    m_view->setModel(model);
    m_view->viewport()->installEventFilter(this);

    QScrollBar *bar = m_view->verticalScrollBar();
    // Placed at once and not queued, so the row widgets move together with the scroll position.
    // Reaching the bottom asks the host for more.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        placeRows();
        if (value == bar->maximum()) Q_EMIT loadMore();
    });
    connect(bar, &QScrollBar::rangeChanged, this, &ListViewObject::placeRows);
    // Model changes are placed later: the view may not have laid out its items yet, and several
    // signals in a row need only one pass.
    connect(model, &QAbstractItemModel::rowsInserted, this, &ListViewObject::placeRowsSoon);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ListViewObject::placeRowsSoon);
    connect(model, &QAbstractItemModel::rowsMoved, this, &ListViewObject::placeRowsSoon);
    connect(model, &QAbstractItemModel::modelReset, this, &ListViewObject::placeRowsSoon);
    connect(model, &QAbstractItemModel::layoutChanged, this, &ListViewObject::placeRowsSoon);
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        for (Row &row : m_rows) {
            // rowOf gives a negative row for an id no longer in the model, which falls outside the
            // range and is skipped.
            const int r = m_model->rowOf(row.id);
            if (r >= from.row() && r <= to.row()) refreshActions(row);
        }
    });
    connect(&m_selection, &SelectedObjectNotifier::changed, this, [this] {
        for (Row &row : m_rows) row.slide->setSelectedCount(m_selection.length());
    });
}

ListViewObject::~ListViewObject() = default;

void ListViewObject::setFeatureFlag(FeatureFlag flag)
{
    m_flag = std::move(flag);
    for (Row &row : m_rows) refreshActions(row);
}

void ListViewObject::setActionHandler(ActionHandler handler) { m_handler = std::move(handler); }

// Watches the viewport for size changes and the tiles for the mouse. Reordering sees a tile's
// event first and may consume it; it lets presses through, so one press can still become a tap, a
// hold or a drag.
bool ListViewObject::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        // Rows are as wide as the viewport: a list flowing down lays them out
        // again only for a new height unless told.
        if (event->type() == QEvent::Resize) {
            const auto *resize = static_cast<QResizeEvent *>(event);
            if (resize->size().width() != resize->oldSize().width()) m_view->doItemsLayout();
        }
        placeRows();
    }
    if (watched != m_view->viewport() && watched->isWidgetType() && m_reorder
        && reorderEvent(static_cast<QWidget *>(watched), event))
        return true;
    // A row's content: press and hold opens the editor, when the account has it.
    if (watched != m_view->viewport() && watched->isWidgetType()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            m_hold->stop();
            m_holdFired = false;
            const auto &settings = Data::userSettings();
            // Without loaded settings there is no press and hold, whereas refreshActions keeps
            // swiping on in that case.
            if (e->button() != Qt::LeftButton || !settings || !settings->accountFunctions.longPressMenu) break;
            auto *slide = qobject_cast<SlideMe *>(static_cast<QWidget *>(watched)->parentWidget());
            m_holdId = slide ? slide->property("objectId").toString() : QString();
            // A row with an open pane does not start a hold.
            if (m_holdId.isEmpty() || (slide && slide->openPane() != SlidePane::None)) break;
            m_holdAt = e->globalPosition();
            m_hold->start();
            break;
        }
        case QEvent::MouseMove: {
            auto *e = static_cast<QMouseEvent *>(event);
            // Moving further than the drag distance means a scroll, swipe or drag, so the hold is
            // dropped.
            if (m_hold->isActive()
                && (e->globalPosition() - m_holdAt).manhattanLength()
                       > QGuiApplication::styleHints()->startDragDistance())
                m_hold->stop();
            break;
        }
        case QEvent::MouseButtonRelease:
            m_hold->stop();
            // The press became a long press: its release is not also a tap.
            if (m_holdFired) {
                m_holdFired = false;
                return true;
            }
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Covers only the rows that have a widget at present; an object scrolled out of view gives null.
SlideMe *ListViewObject::rowWidget(const QString &objectID) const
{
    for (const Row &row : m_rows)
        if (row.id == objectID) return row.slide;
    return nullptr;
}

// Hands out a spare row or builds a new one. The connections are made once per widget and outlive
// many objects, so each reads the slide's objectId property when it fires instead of capturing an
// object.
ListViewObject::Row ListViewObject::takeRow()
{
    if (!m_spare.empty()) {
        Row row = m_spare.back();
        m_spare.pop_back();
        return row;
    }
    Row row;
    row.tile = new ObjectListTile(nullptr, m_options);
    row.slide = new SlideMe(row.tile, m_view->viewport());
    // After the slide's own filter, so this one sees the press first.
    row.tile->installEventFilter(this);
    SlideMe *slide = row.slide;
    connect(slide, &SlideMe::actionPaneChanged, this, [this, slide](SlidePane pane) {
        const QString id = slide->property("objectId").toString();
        // A spare row has an empty id, so its closing leaves the selection alone.
        if (id.isEmpty()) return;
        if (pane == SlidePane::None) {
            m_selection.remove(id);
        } else {
            m_selection.set(id, pane);
        }
    });
    connect(row.tile, &ObjectListTile::heightChanged, this, [this, slide] {
        if (!slide->property("objectId").toString().isEmpty()) placeRowsSoon();
    });
    connect(row.tile, &ObjectListTile::tapped, this, [this, slide] {
        const int r = m_model->rowOf(slide->property("objectId").toString());
        if (r >= 0) Q_EMIT rowTapped(m_model->objectAt(r));
    });
    connect(slide, &SlideMe::actionTriggered, this, [this, slide](const SlideAction &action) {
        const QString id = slide->property("objectId").toString();
        const int r = m_model->rowOf(id);
        // The object may have left the model since the pane was drawn, and an entry without an
        // action type has nothing to run.
        if (r < 0 || !action.actionType) return;
        spawn(this, pressAction(m_model->objectAt(r), *action.actionType));
    });
    return row;
}

// Expects a row that is new or spare, whose objectId is still empty while it closes. The id must
// be set before refreshActions, which finds the object through it.
void ListViewObject::bind(Row &row, const ObjectModelPtr &object)
{
    // A row shown again starts closed.
    row.slide->close();
    row.id = object->objectID;
    row.slide->setProperty("objectId", row.id);
    row.slide->setObjectName(QStringLiteral("slide_") + row.id);
    if (m_timestamp) row.tile->setTimestamp(m_timestamp(object));
    if (m_subtitle) row.tile->setSubtitle(m_subtitle(object));
    if (m_avatarOwner) row.tile->setAvatarOwner(m_avatarOwner(object));
    row.tile->setObject(object);
    if (m_trailing) row.tile->setTrailing(m_trailing(object));
    // An entry left from an earlier showing would count this closed row as selected.
    m_selection.remove(row.id);
    refreshActions(row);
}

void ListViewObject::setTrailing(Trailing trailing)
{
    m_trailing = std::move(trailing);
    if (!m_trailing) return;
    forEachBoundRow([this](Row &row, const ObjectModelPtr &object) { row.tile->setTrailing(m_trailing(object)); });
}

void ListViewObject::setTimestamp(Timestamp timestamp)
{
    m_timestamp = std::move(timestamp);
    // Calling an empty std::function throws, so without a callback there is nothing to apply to
    // the shown rows.
    if (!m_timestamp) return;
    forEachBoundRow([this](Row &row, const ObjectModelPtr &object) {
        row.tile->setTimestamp(m_timestamp(object));
        // The tile is given its object again after the new timestamp, the same order as in bind.
        row.tile->setObject(object);
    });
}

void ListViewObject::setSubtitle(Subtitle subtitle)
{
    m_subtitle = std::move(subtitle);
    if (!m_subtitle) return;
    forEachBoundRow([this](Row &row, const ObjectModelPtr &object) {
        row.tile->setSubtitle(m_subtitle(object));
        row.tile->setObject(object);
    });
}

void ListViewObject::setAvatarOwner(AvatarOwner owner)
{
    m_avatarOwner = std::move(owner);
    if (!m_avatarOwner) return;
    forEachBoundRow(
        [this](Row &row, const ObjectModelPtr &object) { row.tile->setAvatarOwner(m_avatarOwner(object)); });
}

// Rows whose object has left the model are skipped; they keep their widget until the next placing.
void ListViewObject::forEachBoundRow(const std::function<void(Row &, const ObjectModelPtr &)> &apply)
{
    for (Row &row : m_rows)
        if (const int r = m_model->rowOf(row.id); r >= 0) apply(row, m_model->objectAt(r));
}

void ListViewObject::refreshActions(Row &row)
{
    const int r = m_model->rowOf(row.id);
    if (r < 0) return;
    const ObjectModelPtr object = m_model->objectAt(r);
    const auto &settings = Data::userSettings();
    // Swiping is on until the account's settings say otherwise. When it is off both panes are
    // emptied, so nothing can be slid open.
    const bool swiping = !settings || settings->accountFunctions.swipingMenu;
    if (!object || !swiping) {
        row.slide->setStartActions({});
        row.slide->setEndActions({});
    } else {
        const ItemFeatureFlag flag = m_flag(*object);
        row.slide->setStartActions(ListViewPlan::paneActions(*object, flag, SlidePane::Start));
        row.slide->setEndActions(ListViewPlan::paneActions(*object, flag, SlidePane::End));
    }
    // A row that was not shown at the last selection change has missed that signal and gets the
    // count here.
    row.slide->setSelectedCount(m_selection.length());
}

// Folds a burst of requests into one pass: twenty inserted rows before the event loop runs lead to
// a single placeRows.
void ListViewObject::placeRowsSoon()
{
    if (m_placeQueued) return;
    m_placeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before placing, because placeRows may itself ask for another pass, which
            // would be lost while the flag was still set.
            m_placeQueued = false;
            placeRows();
        },
        Qt::QueuedConnection);
}

// Matches widgets to the visible rows. A widget already bound to an object is kept with its open
// pane, rows new to the viewport get a spare or a new one, and what remains goes back to the
// spares.
void ListViewObject::placeRows()
{
    // Laying out and closing rows can emit signals that lead back here, while m_rows is only half
    // filled.
    if (m_placing) return;
    m_placing = true;
    std::vector<Row> old = std::move(m_rows);
    m_rows.clear();
    const int height = m_view->viewport()->height();
    bool remeasured = false;
    QModelIndex index = m_view->indexAt(QPoint(1, 0));
    // With no item at the top edge the walk starts at row 0; rows above the viewport are then
    // passed over below.
    if (!index.isValid() && m_model->rowCount() > 0) index = m_model->index(0, 0);
    for (; index.isValid(); index = index.siblingAtRow(index.row() + 1)) {
        const QRect r = m_view->visualRect(index);
        if (r.top() >= height) break;
        if (r.bottom() < 0 || r.height() <= 0) continue;
        const ObjectModelPtr object = m_model->objectAt(index.row());
        if (!object) continue;
        auto kept = std::find_if(old.begin(), old.end(), [&](const Row &row) { return row.id == object->objectID; });
        Row row;
        if (kept != old.end()) {
            row = *kept;
            old.erase(kept);
        } else {
            row = takeRow();
            bind(row, object);
        }
        // A shown row's content conversation makes it higher than it was measured.
        const int allotted = std::max(r.height() - ObjectRowsDelegate::kSeparator, 1);
        if (m_options.showContentConversation) {
            const int shown = row.tile->heightForWidth(r.width());
            if (shown != allotted) {
                // Say the row was allotted 100 and the tile needs 140: 140 is stored, the next
                // layout makes the row 157, and the next pass finds 140 on both sides and stops.
                m_delegate->rowShown(index, r.width(), shown);
                remeasured = true;
            }
        }
        row.slide->setGeometry(r.x(), r.y(), r.width(), allotted);
        row.slide->show();
        m_rows.push_back(row);
    }
    // Rows no longer visible lose their id and their place in the selection, so scrolling an open
    // row away also deselects it.
    for (Row &row : old) {
        row.slide->close();
        row.slide->hide();
        row.slide->setProperty("objectId", QString());
        m_selection.remove(row.id);
        row.id.clear();
        m_spare.push_back(row);
    }
    // Released before the new layout, whose range change may call placeRows directly.
    m_placing = false;
    // The rows below move for the new heights: laid out again, then placed.
    if (remeasured) {
        m_view->doItemsLayout();
        placeRowsSoon();
    }
}

// The ids come in the order the panes were opened, so they are sorted by row. Ids without an open
// pane or no longer in the model are left out.
QList<ObjectModelPtr> ListViewObject::selectedInListOrder() const
{
    std::vector<std::pair<int, ObjectModelPtr>> rows;
    for (const QString &id : m_selection.objectIDs()) {
        if (!m_selection.isSelected(id)) continue;
        const int r = m_model->rowOf(id);
        if (r >= 0) rows.emplace_back(r, m_model->objectAt(r));
    }
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<ObjectModelPtr> out;
    for (auto &[r, o] : rows) out << o;
    return out;
}

// Closing a slide may already remove its id through actionPaneChanged; the final clear takes
// whatever is left and is silent if nothing is.
void ListViewObject::closeAllSlidable()
{
    for (Row &row : m_rows)
        if (row.slide->openPane() != SlidePane::None) row.slide->close();
    m_selection.clear();
}

// Object and action are taken by value because the coroutine may outlive the signal that started
// it. The selection is read before the question, so the answer applies to the rows that were open
// at the press.
QCoro::Task<> ListViewObject::pressAction(ObjectModelPtr object, ActionType action)
{
    const QPointer<ListViewObject> self(this);
    QList<ObjectModelPtr> selected = selectedInListOrder();
    // A row's own menu (no pane open, nothing selected) acts on that row.
    if (selected.isEmpty() && object) selected.append(object);
    if (selected.isEmpty()) co_return;
    bool go = true;
    if (ListViewPlan::listNeedsConfirm(action, selected, listUserId())) {
        const QString title = KxLocalization::trans(this, ActionTypeHelper().getIconLabel(action));
        const QString message = ListViewPlan::confirmMessage(int(selected.size()));
        const std::optional<bool> answer = co_await AlertHelper::showDialogConfirm(this, title, message);
        if (!self) co_return;
        go = answer.value_or(false);
    }
    if (go && m_handler) {
        // A local copy keeps the function object alive across the wait, even if the list is
        // destroyed or given another handler.
        const ActionHandler handler = m_handler;
        co_await handler(action, selected, object);
    }
    // Reached after a refusal too, so the panes close whether or not the action ran.
    if (self) self->closeAllSlidable();
}

// After these actions the editor stays up with its selection; after any other, openEditor's
// handler closes it once the host's handler has finished.
bool ListViewObject::keepsEditorOpen(ActionType action)
{
    switch (action) {
    case ActionType::Chat:
    case ActionType::VideoCall:
    case ActionType::UserMoments:
    case ActionType::Reactions:
    case ActionType::ManageAccess:
    case ActionType::Share:
    case ActionType::Delete: return true;
    default: return false;
    }
}

// Offers every object in the model, not just the rows with a widget. The actions come straight
// from the flags, so the editor has them even when swiping is switched off.
QCoro::Task<> ListViewObject::openEditor(ObjectModelPtr first)
{
    if (!first) co_return;
    std::vector<ObjectEditing> records;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const ObjectModelPtr object = m_model->objectAt(r);
        if (!object) continue;
        const ItemFeatureFlag flag = m_flag(*object);
        ObjectEditing record{object, ListViewPlan::paneActions(*object, flag, SlidePane::Start)};
        for (auto &a : ListViewPlan::paneActions(*object, flag, SlidePane::End)) record.actions.push_back(std::move(a));
        records.push_back(std::move(record));
    }
    auto *editor = new ListViewEditing(std::move(records), first);
    const QPointer<ListViewEditing> shown(editor);
    // The handler is copied as it is now, so a later setActionHandler does not reach an open
    // editor. The guarded pointer covers an editor closed while the handler was still running.
    editor->setActionHandler([handler = m_handler, shown](ActionType action, QList<ObjectModelPtr> objects,
                                                          ObjectModelPtr object) -> QCoro::Task<> {
        if (handler) co_await handler(action, std::move(objects), std::move(object));
        if (shown && !keepsEditorOpen(action)) closeDialog(shown);
    });
    DialogOptions options = DialogOptions::fullWindow(QStringLiteral("longPressedDialog"));
    options.panelBackground = false; // the editor fills its own, in the theme's colour
    // Without a registered context the list itself serves as the dialog's context.
    QWidget *context = Registry::instance().context();
    co_await showDialog(context ? context : this, editor, options);
}

// Returns true only once a vertical drag is under way; until then the event goes on to the hold
// logic and the tile.
bool ListViewObject::reorderEvent(QWidget *tile, QEvent *event)
{
    auto *slide = qobject_cast<SlideMe *>(tile->parentWidget());
    if (!slide) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        m_dragging = false;
        // Another button leaves the id empty, which keeps the moves that follow from starting a
        // drag.
        m_dragId = e->button() == Qt::LeftButton ? slide->property("objectId").toString() : QString();
        m_dragFrom = e->globalPosition();
        return false;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (m_dragId.isEmpty() || !(e->buttons() & Qt::LeftButton)) return false;
        const QPointF d = e->globalPosition() - m_dragFrom;
        // Mostly up or down: a reorder; sideways stays the panes' drag.
        if (!m_dragging) {
            // With a drag distance of 10, a move of 4 across and 12 down starts a reorder, while
            // 15 across and 12 down is left to the panes. Once started, sideways movement no
            // longer matters.
            if (std::abs(d.y()) <= QGuiApplication::styleHints()->startDragDistance()
                || std::abs(d.y()) <= std::abs(d.x()))
                return false;
            m_dragging = true;
            // Otherwise the hold could still fire and open the editor in the middle of the drag.
            m_hold->stop();
            slide->close();
            slide->raise();
        }
        const int r = m_model->rowOf(m_dragId);
        if (r >= 0) {
            // Offset from the row's place in the layout, not from where the widget is now, so
            // repeated moves do not add up.
            const QRect home = m_view->visualRect(m_model->index(r, 0));
            slide->move(home.x(), home.y() + int(d.y()));
        }
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragging) {
            m_dragId.clear();
            return false;
        }
        auto *e = static_cast<QMouseEvent *>(event);
        m_dragging = false;
        const int from = m_model->rowOf(m_dragId);
        m_dragId.clear();
        const QPoint at = m_view->viewport()->mapFromGlobal(e->globalPosition().toPoint());
        QModelIndex target = m_view->indexAt(QPoint(1, at.y()));
        // Above the list means the first row and below it the last. An empty model gives -1, which
        // the test before m_reorder rejects.
        int to = target.isValid() ? target.row() : (at.y() < 0 ? 0 : m_model->rowCount() - 1);
        // Puts the dragged widget back in its row first; the new order then shows only if the host
        // moves the row in the model.
        placeRows();
        // Moving down passes one more than the target row, the way beginMoveRows counts: row 1
        // dropped on row 3 calls (1, 4), row 3 dropped on row 1 calls (3, 1).
        if (from >= 0 && to >= 0 && to != from) m_reorder(from, to > from ? to + 1 : to);
        return true;
    }
    default: return false;
    }
}

} // namespace kx
