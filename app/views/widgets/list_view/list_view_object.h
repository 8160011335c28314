#pragma once
// The one list of object rows: rows of an ObjectListModel shown as
// ObjectListTile widgets inside slide rows, for the rows in view only (the
// row widgets are recycled as rows scroll in and out), the offered actions
// of each object as its panes, and every chosen action handed back to the
// host through the action handler, after the confirmation the action needs.
// Every row with an open pane belongs to the selection the action goes to.
#include "views/widgets/list_view/item_feature_flag.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/slidable/slide_me.h"

#include <QCoroTask>
#include <QHash>
#include <QPointF>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QListView;
class QTimer;

namespace kx {

class ObjectListModel;
class ObjectRowsDelegate;

// The ids of the rows with an open pane (in the editor: the selected rows,
// side None), in the order they were put in.
class SelectedObjectNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void init(const QString &id); // side None, without notifying
    std::optional<SlidePane> get(const QString &id) const;
    void set(const QString &id, SlidePane side);
    void remove(const QString &id);
    void clear();     // notifies only when something was there
    void removeAll(); // always notifies
    void setAll(const QStringList &ids);
    bool isSelected(const QString &id) const;
    bool contains(const QString &id) const { return m_sides.contains(id); }
    QStringList objectIDs() const { return m_order; }
    int length() const { return int(m_order.size()); }

Q_SIGNALS:
    void changed();

private:
    QStringList m_order;
    QHash<QString, SlidePane> m_sides;
};

namespace ListViewPlan {

// The pane actions of `object` on `side`: the offered actions (flag and
// toggle state), primary ones in the start pane and the rest in the end
// pane, by order index (stable).
std::vector<SlideAction> paneActions(const ObjectModel &object, const ItemFeatureFlag &flag, SlidePane side);

// Delete asks unless the selection holds another person's user object or
// another's moment bucket; other actions ask for two or more objects, but
// never ManageAccess, Reactions, Edit, Copy or Share.
bool listNeedsConfirm(ActionType action, const QList<ObjectModelPtr> &selected, const QString &myId);

// Whether a Delete runs without asking: someone else's person or moment bucket is among `objects`.
bool holdsOthersPerson(const QList<ObjectModelPtr> &objects, const QString &myId);

// "Apply to <k> selected items ?"
QString confirmMessage(int count);

} // namespace ListViewPlan

class ListViewObject : public QWidget {
    Q_OBJECT
public:
    // Runs an action on `objects` (`object` is the row it was chosen on).
    using ActionHandler =
        std::function<QCoro::Task<>(ActionType action, QList<ObjectModelPtr> objects, ObjectModelPtr object)>;
    using FeatureFlag = std::function<ItemFeatureFlag(const ObjectModel &)>;
    // After a row was dragged to another place: its row, and the row it goes
    // before as counted with it still in place (one past the target when it
    // moved down).
    using ReorderHandler = std::function<void(int oldIndex, int newIndex)>;
    // The trailing part of a row (the row owns it); nullptr for the computed one.
    using Trailing = std::function<QWidget *(const ObjectModelPtr &object)>;
    // The time a row shows (ms; 0: its own), when it is not the object's.
    using Timestamp = std::function<qint64(const ObjectModelPtr &object)>;
    // The line a row shows under its title ("": its own), when it is not the object's.
    using Subtitle = std::function<QString(const ObjectModelPtr &object)>;
    // Whether a row's avatar carries its owner's, when rows differ in it.
    using AvatarOwner = std::function<bool(const ObjectModelPtr &object)>;

    ListViewObject(ObjectListModel *model, ObjectListTileOptions options, QWidget *parent = nullptr);
    ~ListViewObject() override;

    // The flag of each object (default: ItemFeatureFlag::fromObject).
    void setFeatureFlag(FeatureFlag flag);
    void setActionHandler(ActionHandler handler);
    // Rows can be dragged up and down; without a handler they cannot.
    void setReorderHandler(ReorderHandler handler) { m_reorder = std::move(handler); }
    // Each row's trailing part; applied to the rows in view at once and to
    // every row bound later.
    void setTrailing(Trailing trailing);
    void setTimestamp(Timestamp timestamp);
    void setSubtitle(Subtitle subtitle);
    // Each row's owner mark; applied to the rows in view at once and to every row bound later.
    void setAvatarOwner(AvatarOwner owner);

    QListView *view() const { return m_view; }
    ObjectListModel *model() const { return m_model; }
    SelectedObjectNotifier &selection() { return m_selection; }

    // Closes every open pane and empties the selection.
    void closeAllSlidable();
    // The row widget showing `objectID` now, if it is in view.
    SlideMe *rowWidget(const QString &objectID) const;
    // Row widgets that exist (shown or kept for reuse).
    int rowWidgetCount() const { return int(m_rows.size() + m_spare.size()); }
    // Runs the pane action `action` chosen on `object` (what a tap on a pane cell does).
    QCoro::Task<> pressAction(ObjectModelPtr object, ActionType action);
    // The multi-select editor over every row, `first` selected, as a
    // full-screen dialog (what a long press on a row opens). Completes when
    // it closes.
    QCoro::Task<> openEditor(ObjectModelPtr first);
    // Actions after which the editor stays open.
    static bool keepsEditorOpen(ActionType action);

Q_SIGNALS:
    // The view reached the exact end of its scroll range.
    void loadMore();
    // A row was tapped, with the tile option customTap on.
    void rowTapped(const ObjectModelPtr &object);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row {
        SlideMe *slide = nullptr;
        ObjectListTile *tile = nullptr;
        QString id;
    };
    void placeRows();
    // The model's changes place the rows once, after the last change of a burst.
    void placeRowsSoon();
    Row takeRow();
    void bind(Row &row, const ObjectModelPtr &object);
    void refreshActions(Row &row);
    // Hands `apply` each row in view with the object it shows.
    void forEachBoundRow(const std::function<void(Row &, const ObjectModelPtr &)> &apply);
    QList<ObjectModelPtr> selectedInListOrder() const;

    ObjectListModel *m_model;
    ObjectListTileOptions m_options;
    QListView *m_view;
    ObjectRowsDelegate *m_delegate;
    FeatureFlag m_flag;
    ActionHandler m_handler;
    Trailing m_trailing;
    Timestamp m_timestamp;
    Subtitle m_subtitle;
    AvatarOwner m_avatarOwner;
    SelectedObjectNotifier m_selection;
    std::vector<Row> m_rows;  // in view, by id in m_rowAt
    std::vector<Row> m_spare; // out of view, for reuse
    bool m_placing = false;
    bool m_placeQueued = false;
    ReorderHandler m_reorder;
    // A row being dragged to another place.
    QString m_dragId;
    QPointF m_dragFrom;
    bool m_dragging = false;
    bool reorderEvent(QWidget *tile, QEvent *event);
    // Press and hold on a row.
    QTimer *m_hold;
    QString m_holdId;
    QPointF m_holdAt;
    bool m_holdFired = false;
};

} // namespace kx
