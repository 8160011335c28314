#pragma once
// The full view of one object and the edits of its page: answered from the
// local cache first, reloaded from the server, kept current through the
// change bus (not while an editor owns it), and the tile board (root list
// and tile lists, titles, banners, tile deletion), the name and tag line,
// the avatar and a user group's members. It is the action host of the
// screens that show the object.
//
// The board and the view share one layout map: every change of the board
// is written into the view's layout map at once.
#include "blocs/object/object_swipe_action_bloc.h"
#include "models/tile_board/tile_view.h"
#include "platform/behavior_subject.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kx {

class FilePickInfo;
class ObjectViewInfo;
class TileBanner;
class TileTitle;
struct IconDataKavo;
using ObjectViewInfoPtr = std::shared_ptr<ObjectViewInfo>;

class ObjectViewBloc : public QObject, public ObjectSwipeActionBloc {
    Q_OBJECT
public:
    static constexpr const char *kProfileViewType = "74d0f48b-0cfe-423d-865e-b99bd1d09133";
    static constexpr const char *kTileViewType = "04931bb7-b5dd-4afb-9261-aeebfceacb99";
    static constexpr const char *kListViewType = "2b204380-27e7-46b6-8b02-5c330ef766e4";
    // The root object list in the board operations.
    static constexpr qint64 kRootList = -1;

    explicit ObjectViewBloc(QObject *parent = nullptr);
    ~ObjectViewBloc() override;

    // The stored view at once, then the server's. `isEditing` given (true or
    // false) makes no server request when a view is stored; true ignores the
    // change bus for the holder's whole life.
    QCoro::Task<> initState(QString objectID, QString viewTypeID, std::optional<bool> isEditing = std::nullopt);
    QCoro::Task<> reload(bool loading);

    BehaviorSubject<ObjectActionEvent> &stream() { return m_eventSubject; }
    void notifyChanged(ObjectActionEvent event);

    const QString &viewTypeID() const { return m_viewTypeID; }
    const QString &objectID() const { return m_objectID; }
    bool isEditing() const { return m_isEditing; }
    const ObjectViewInfoPtr &viewInfo() const { return m_viewInfo; }
    // The board, for the tile and profile view types only.
    TileView *tileView() { return m_tileView ? &*m_tileView : nullptr; }

    // The view's sub-objects; empty without a view.
    QList<ObjectModelPtr> subObjects() const;
    // The root list (no tile): sub-objects that no tile holds; or the
    // cached objects the tile names. Ordered by the board's order, objects
    // it does not name after, oldest first. Rebuilds the board.
    QList<ObjectModelPtr> getTileObjectList(const Tile *tile = nullptr);

    // Board list operations; a negative tile id is the root list. A tile id
    // not on the board changes nothing. A refusal puts the board back.
    QCoro::Task<> addObjectToTile(QString objectID, std::optional<qint64> tileID);
    QCoro::Task<> deleteObjectsToTile(QStringList objectIDs, qint64 tileID);
    QCoro::Task<> handleReorderItems(QList<ObjectModelPtr> objects, int oldIndex, int newIndex, qint64 tileID);

    QCoro::Task<> updateTileView(TileView board);
    QCoro::Task<> updateTileTitle(qint64 tileID, TileTitle title);
    // A tile with id 0 is new: it joins the board under the next free id.
    QCoro::Task<> saveTileBanner(Tile tile, TileBanner banner);
    // Removes the tile and deletes the objects it holds on the server.
    QCoro::Task<> handleDeleteTile(qint64 tileID);

    QCoro::Task<> setNameAndDescription(QString objectID, QString tagLine, QString name);
    QCoro::Task<> setupAvatar(QString objectID, std::optional<FilePickInfo> file, std::optional<IconDataKavo> icon);
    QCoro::Task<bool> addMemberToUserGroup(QString groupID, QStringList memberIDs);
    QCoro::Task<> removeMemberFromUserGroup(QString groupID, QList<ObjectModelPtr> members);

    void showLoading() override;
    void stopLoading() override;
    void objectChanged(ActionType action, const QList<ObjectModelPtr> &objects) override;

    // Closes the stream and stops listening; pending work finishes quietly.
    void dispose();

private:
    void initTileView();
    void listenObjectViewChanged(const QString &key, const std::shared_ptr<ObjectModel> &value);
    QCoro::Task<> setTileView(TileView board);
    QCoro::Task<> changeTileItems(QStringList objectIDs, qint64 tileID, bool add);
    // The stored view as this holder's own copy; its object from the cache when `fromCache`.
    ObjectViewInfoPtr storedView(bool fromCache) const;
    void writeBoardToView();
    bool isBoardViewType() const;

    BehaviorSubject<ObjectActionEvent> m_eventSubject{ObjectActionEvent::Initial};
    QString m_viewTypeID;
    QString m_objectID;
    std::optional<TileView> m_tileView;
    ObjectViewInfoPtr m_viewInfo;
    bool m_isEditing = false;
    QMetaObject::Connection m_listener;
};

} // namespace kx
