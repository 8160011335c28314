/*
 * Holds the state behind one object's page: its view record, the tile board built from it, and the
 * event stream that tells the page to redraw. Data comes first from the local store, then from the
 * server through reload, and initTileView turns the record's board JSON into m_tileView. Board
 * edits change m_tileView, copy it back into the record with writeBoardToView, then store and send
 * it. Once the first load is over, a change bus listener keeps the page in step with changes made
 * elsewhere. Coroutines guard themselves with a QPointer, because the page may be destroyed during
 * a wait.
 */
#include "blocs/object/object_view_bloc.h"

#include "helpers/alert_helper.h"
#include "helpers/utils.h"
#include "models/data.h"
#include "models/file_pick_info.h"
#include "models/object_model.h"
#include "models/object_view_info.h"
#include "models/tile_board/tile_banner.h"
#include "models/tile_title.h"
#include "platform/exception_text.h"
#include "platform/json.h"
#include "providers/api/api_result.h"
#include "providers/api/file_api.h"
#include "providers/api/object_api.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/message_service.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/widgets/avatar/icon_data_kavo.h"

#include <QPointer>
#include <algorithm>

namespace kx {
namespace {

// A missing key and a value that is not text both give an empty string, so callers need only one
// emptiness test.
QString viewBlocText(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The ids under `key` of a board or tile record; texts only.
QStringList viewBlocIds(const Json &map, const char *key)
{
    QStringList out;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array()) return out;
    // Entries of another kind are dropped without failing the list: ["a", 3, "b"] gives a and b.
    for (const Json &v : *it)
        if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
    return out;
}

Json viewBlocIdList(const QStringList &ids)
{
    Json list = Json::array();
    for (const QString &id : ids) list.push_back(id.toStdString());
    return list;
}

// The object map of an answer: "Object", else "Document" when `orDocument`.
ObjectModelPtr viewBlocAnswerObject(const APIResult &result, bool orDocument)
{
    // A refused request, an answer that is not a map and a record that fromJson throws on all end
    // as nullptr, so callers have a single failure case to handle. Each call parses anew and
    // returns a separate instance.
    if (!result.success || !result.data.is_object()) return nullptr;
    Json map = result.data.value("Object", Json());
    if (!map.is_object() && orDocument) map = result.data.value("Document", Json());
    if (!map.is_object()) return nullptr;
    try {
        return ObjectModel::fromJson(map);
    } catch (...) {
        return nullptr;
    }
}

// Empty when no user is set. Compare ids with care: an empty object id would otherwise count as
// the user's own, which is why reload tests for emptiness first.
QString viewBlocMyId()
{
    const auto &user = Data::user();
    return user ? user->objectID : QString();
}

// The ids are taken by value so that the coroutine owns them; the tile they were read from is
// removed from the board while the request is still waiting. The local copies go only after the
// server has agreed.
QCoro::Task<> viewBlocDeleteTileObjects(QStringList ids)
{
    const APIResult result = co_await ObjectAPI::instance().deleteRequest(ids);
    if (result.success) co_await Registry::instance().objects().deleteAll(ids);
}

// Runs detached from the page, so a failure is only logged and does not hold up the removal of the
// tile.
QCoro::Task<> viewBlocDeleteTileFile(QString fileID)
{
    const QStringList files{fileID};
    const APIResult result = co_await FileAPI::instance().deleteFileRequest(files);
    if (!result.success)
        Utils::logError(QStringLiteral("ObjectViewBloc._deleteTileViewFile() : ") + result.errorOr(QString()));
}

} // namespace

ObjectViewBloc::ObjectViewBloc(QObject *parent)
    : QObject(parent)
{}

ObjectViewBloc::~ObjectViewBloc() { dispose(); }

// Coroutines may resume after dispose has closed the subject; their late events are dropped here,
// so callers need not check for themselves.
void ObjectViewBloc::notifyChanged(ObjectActionEvent event)
{
    if (!m_eventSubject.isClosed()) m_eventSubject.add(event);
}

void ObjectViewBloc::showLoading() { notifyChanged(ObjectActionEvent::Loading); }
void ObjectViewBloc::stopLoading() { notifyChanged(ObjectActionEvent::None); }

// Also run by the destructor, so it may run twice. Clearing m_listener keeps the second run from
// disconnecting again.
void ObjectViewBloc::dispose()
{
    m_eventSubject.close();
    if (m_listener) QObject::disconnect(m_listener);
    m_listener = {};
}

bool ObjectViewBloc::isBoardViewType() const
{
    return m_viewTypeID == QLatin1String(kTileViewType) || m_viewTypeID == QLatin1String(kProfileViewType);
}

ObjectViewInfoPtr ObjectViewBloc::storedView(bool fromCache) const
{
    // Returns nullptr when nothing is stored. The copy covers the record itself, while the objects
    // it points to stay shared. With fromCache the record's object is replaced by the cached one
    // and becomes null if the cache has none.
    ObjectService &objects = Registry::instance().objects();
    ObjectViewInfoPtr stored = objects.getObjectViewInfo(m_objectID);
    if (!stored) return nullptr;
    // Our own copy: the board edits below must not reach the store before a save.
    auto view = std::make_shared<ObjectViewInfo>(*stored);
    if (fromCache && view->object) view->object = objects.get(view->object->objectID);
    return view;
}

QCoro::Task<> ObjectViewBloc::initState(QString objectID, QString viewTypeID, std::optional<bool> isEditing)
{
    QPointer<ObjectViewBloc> self(this);
    m_isEditing = isEditing.value_or(false);
    m_objectID = objectID;
    m_viewTypeID = viewTypeID;
    m_viewInfo = storedView(false);
    // The cached object is preferred, but unlike storedView(true) the stored one is kept when the
    // cache has no entry, so the page still has something to show.
    if (m_viewInfo && m_viewInfo->object) {
        if (ObjectModelPtr cached = Registry::instance().objects().get(m_viewInfo->object->objectID))
            m_viewInfo->object = cached;
    }
    // Without a usable stored record the page has to wait for the server, with the loading event
    // shown. Otherwise the stored board is built first and the server is asked quietly.
    if (!m_viewInfo || !m_viewInfo->object) {
        co_await reload(true);
    } else {
        initTileView();
        // This tests whether a value was passed, not what it is: an explicit false, like true,
        // shows the stored view and skips the server reload.
        if (!isEditing)
            co_await reload(false);
        else
            notifyChanged(ObjectActionEvent::Changed);
    }
    // The page may have been destroyed or disposed during the reload. Connecting after dispose
    // would leave a listener that nothing disconnects until destruction.
    if (!self || m_eventSubject.isClosed()) co_return;
    m_listener = Registry::instance().bus().listen(
        &ChangeBus::changed, this, [this](const QString &key, const ChangeValue &value) {
            if (const auto *object = std::get_if<std::shared_ptr<ObjectModel>>(&value))
                listenObjectViewChanged(key, *object);
        });
}

QCoro::Task<> ObjectViewBloc::reload(bool loading)
{
    QPointer<ObjectViewBloc> self(this);
    if (loading) notifyChanged(ObjectActionEvent::Loading);
    // The user's own object is shown as a profile whatever type the page was opened with. This
    // must come before the type is copied for the request below.
    if (!viewBlocMyId().isEmpty() && m_objectID == viewBlocMyId()) m_viewTypeID = QLatin1String(kProfileViewType);
    // Local copies keep the request and the branch after it on the same id and type, since the bus
    // listener can change m_viewTypeID during a wait.
    const QString objectID = m_objectID;
    const QString viewTypeID = m_viewTypeID;
    ObjectService &objects = Registry::instance().objects();
    ObjectViewInfoPtr loaded = co_await objects.serverGetObjectFullView(objectID, viewTypeID);
    if (!self) co_return;
    // When the server gives nothing, being online means there is no view to show, so the record is
    // cleared; offline, the stored record is used instead.
    if (loaded)
        m_viewInfo = std::make_shared<ObjectViewInfo>(*loaded);
    else
        m_viewInfo = KxConnectivity::isOnline() ? nullptr : storedView(false);
    // A contact list gets its members from a second request, appended to the sub-objects. It has
    // no board, so initTileView is left to the other branch.
    if (viewTypeID == QLatin1String(kListViewType)) {
        const ObjectModelList members = co_await objects.contactListGroupMemberRequest(objectID);
        if (!self) co_return;
        if (!members.isEmpty() && m_viewInfo) m_viewInfo->subObjects.append(members);
    } else {
        if (m_viewInfo && m_viewInfo->object
            && !m_viewInfo->object->contentConversationID.value_or(QString()).isEmpty()) {
            // The messages of the object's conversation are fetched before Changed is sent, so the
            // page does not redraw until that request is over.
            co_await Registry::instance().messages().serverGetMessages(*m_viewInfo->object->contentConversationID);
            if (!self) co_return;
        }
        initTileView();
    }
    notifyChanged(ObjectActionEvent::Changed);
}

void ObjectViewBloc::initTileView()
{
    // Cleared first, so a page that is no longer of a board type keeps no old board. Afterwards
    // m_tileView is set exactly when there is a record and the type is tile or profile.
    m_tileView.reset();
    if (!m_viewInfo || !isBoardViewType()) return;
    const QString viewID = m_viewInfo->viewObjectID;
    if (m_viewInfo->objectView && m_viewInfo->objectView->is_object() && !m_viewInfo->objectView->empty()) {
        try {
            m_tileView = TileView::fromJson(*m_viewInfo->objectView);
            return;
        } catch (...) {
            // A board that cannot be read is shown empty rather than failing the page.
            Utils::logError(QStringLiteral("ObjectViewBloc: unreadable board: ")
                            + exceptionText(std::current_exception(), 300));
        }
    }
    m_tileView = TileView::createWithViewID(viewID);
}

void ObjectViewBloc::listenObjectViewChanged(const QString &key, const std::shared_ptr<ObjectModel> &value)
{
    // While editing, bus events are ignored; they would replace m_viewInfo and m_tileView with the
    // stored versions and lose the edits in hand.
    if (!value || m_isEditing || m_eventSubject.isClosed()) return;
    ObjectService &objects = Registry::instance().objects();
    if (value->objectID == m_objectID) {
        const QString valueType = value->viewTypeID.value_or(QString());
        // Someone else's object has changed its view type: the stored record belongs to the old
        // type, so it is deleted and the page loads again under the new one. For the user's own
        // object the code goes on to the local branches below.
        if (key == ObjectEventId::KeyObjectChanged && valueType != m_viewTypeID
            && value->objectOwnerID != viewBlocMyId()) {
            if (m_viewInfo) spawn(this, objects.deleteObjectViewInfo(m_viewInfo));
            m_viewTypeID = valueType;
            spawn(this, reload(true));
            return;
        }
        // For a view type event the stored record is read with its own object; for other events
        // the object is taken from the cache, which holds the newer fields.
        if (key == ObjectEventId::KeyViewTypeChanged) {
            m_viewTypeID = valueType;
            m_viewInfo = storedView(false);
        } else {
            m_viewInfo = storedView(true);
        }
        initTileView();
        notifyChanged(ObjectActionEvent::Changed);
        return;
    }
    // The record's object can have another id than the one the page was opened with. For that
    // object only two events matter: a board change is read from the store, a reload request goes
    // to the server.
    if (!m_viewInfo || !m_viewInfo->object || value->objectID != m_viewInfo->object->objectID) return;
    if (key == ObjectEventId::KeyTileViewChanged) {
        m_viewInfo = storedView(true);
        initTileView();
        notifyChanged(ObjectActionEvent::Changed);
    } else if (key == ObjectEventId::KeyReloadObjectView) {
        spawn(this, reload(true));
    }
}

QList<ObjectModelPtr> ObjectViewBloc::subObjects() const
{
    return m_viewInfo ? m_viewInfo->subObjects : QList<ObjectModelPtr>();
}

// A null tile asks for the root list: the sub-objects that no tile holds, so new objects show up
// there without being listed in RootItemIds. For a tile, the ids in its ItemIds are looked up in
// the cache, and those not cached are left out.
QList<ObjectModelPtr> ObjectViewBloc::getTileObjectList(const Tile *tile)
{
    if (!m_viewInfo || m_viewInfo->subObjects.isEmpty()) return {};
    // A board never saved is the empty one: every sub-object is on its root list.
    if (m_viewInfo->objectView) {
        try {
            m_tileView = TileView::fromJson(*m_viewInfo->objectView);
        } catch (...) {
            return {};
        }
    }
    if (!m_tileView) return {};
    QStringList order;
    QList<ObjectModelPtr> result;
    if (!tile) {
        order = viewBlocIds(m_tileView->raw, "RootItemIds");
        QSet<QString> held;
        for (const Tile &t : m_tileView->getTiles())
            for (const QString &id : viewBlocIds(t.raw, "ItemIds")) held.insert(id);
        for (const auto &o : m_viewInfo->subObjects)
            if (o && !held.contains(o->objectID)) result << o;
    } else {
        // The tile is looked up again by id, because the caller's copy may be older than the board
        // just parsed.
        const Tile *onBoard = m_tileView->tile(tile->id);
        if (!onBoard) return {};
        order = viewBlocIds(onBoard->raw, "ItemIds");
        ObjectService &objects = Registry::instance().objects();
        for (const QString &id : order) {
            if (id.isEmpty()) continue;
            if (ObjectModelPtr o = objects.get(id)) result << o;
        }
    }
    // Objects missing from the saved order get the position after the others. With order [a, b]
    // and objects c, b, a the count is 3, so a gets 0, b gets 1 and c gets 3. The position is
    // written into the shared object itself.
    const qsizetype count = result.size();
    for (const auto &o : result) {
        const qsizetype at = order.indexOf(o->objectID);
        o->tilePosition = at >= 0 ? at : count;
    }
    // A stable sort keeps objects that compare equal, such as several without a saved position, in
    // the order they were collected.
    std::stable_sort(result.begin(), result.end(),
                     [](const ObjectModelPtr &a, const ObjectModelPtr &b) { return b->tileSortCompareTo(*a) < 0; });
    return result;
}

void ObjectViewBloc::writeBoardToView()
{
    if (m_viewInfo && m_tileView) m_viewInfo->objectView = m_tileView->toJson();
}

// No tile id means nothing to do, while a negative id stands for the board's root list.
QCoro::Task<> ObjectViewBloc::addObjectToTile(QString objectID, std::optional<qint64> tileID)
{
    if (!tileID) co_return;
    QStringList ids{objectID};
    co_await changeTileItems(std::move(ids), *tileID, true);
}

QCoro::Task<> ObjectViewBloc::deleteObjectsToTile(QStringList objectIDs, qint64 tileID)
{
    co_await changeTileItems(std::move(objectIDs), tileID, false);
}

// Shared by adding and removing. The board is changed locally first, then sent, and stored only
// once the server accepts it. A negative tileID edits RootItemIds; other ids edit the ItemIds of
// that tile. When adding, only the first id is used, so the list must not be empty.
QCoro::Task<> ObjectViewBloc::changeTileItems(QStringList objectIDs, qint64 tileID, bool add)
{
    QPointer<ObjectViewBloc> self(this);
    if (!m_viewInfo || !m_viewInfo->object || !m_tileView) co_return;
    // A tile removed meanwhile (by another device, say) is left alone.
    if (tileID >= 0 && !m_tileView->tile(tileID)) co_return;
    notifyChanged(ObjectActionEvent::Loading);
    // Both forms of the board are kept, parsed and JSON, since both are changed before the server
    // answers and a refusal has to restore them together.
    const TileView before = *m_tileView;
    const std::optional<Json> viewBefore = m_viewInfo->objectView;

    // A reference into m_tileView, so the edit lands on the board directly. It must not be used
    // after the co_await, where the board may have been replaced.
    Json &record = tileID < 0 ? m_tileView->raw : m_tileView->tile(tileID)->raw;
    const char *key = tileID < 0 ? "RootItemIds" : "ItemIds";
    QStringList ids = viewBlocIds(record, key);
    if (add) {
        const QString &id = objectIDs.first();
        // A new id goes to the front: adding a to [b, c] gives [a, b, c]. An id already there
        // keeps its place and is not doubled.
        if (!ids.contains(id)) ids.prepend(id);
    } else {
        ids.removeIf([&objectIDs](const QString &id) { return objectIDs.contains(id); });
    }
    record[key] = viewBlocIdList(ids);
    writeBoardToView();

    // Holding the record keeps it alive through the wait and lets the failure path tell whether a
    // reload has replaced it; a newer record is then not overwritten with the old board.
    ObjectViewInfoPtr view = m_viewInfo;
    Json board = m_tileView->toJson();
    const APIResult result = co_await ObjectAPI::instance().setViewRequest(view->viewObjectID, m_viewTypeID, board);
    if (!self) co_return;
    if (!result.success) {
        // The board goes back to what the server has, and the page stops waiting.
        if (m_viewInfo == view) {
            m_tileView = before;
            m_viewInfo->objectView = viewBefore;
        }
        showError(result);
        notifyChanged(ObjectActionEvent::Changed);
        co_return;
    }
    writeBoardToView();
    co_await Registry::instance().objects().saveObjectViewInfo(std::make_shared<ObjectViewInfo>(*view));
    if (!self) co_return;
    notifyChanged(ObjectActionEvent::Changed);
}

QCoro::Task<> ObjectViewBloc::handleReorderItems(QList<ObjectModelPtr> objects, int oldIndex, int newIndex,
                                                 qint64 tileID)
{
    QStringList ids;
    // A null object still takes a slot, so the indexes match the list as shown.
    for (const auto &o : objects) ids << (o ? o->objectID : QString());
    if (oldIndex < 0 || oldIndex >= ids.size() || newIndex < 0 || newIndex >= ids.size()) co_return;
    // newIndex is the final position after the move: with [a, b, c], moving 0 to 2 gives [b, c,
    // a]. A caller whose index counts the slot before removal must adjust it first.
    ids.move(oldIndex, newIndex);
    if (!m_viewInfo || !isBoardViewType()) co_return;
    const std::optional<Json> &layout = m_viewInfo->objectView;
    TileView board;
    if (layout && layout->is_object() && !layout->empty()) {
        try {
            board = TileView::fromJson(*layout);
        } catch (...) {
            co_return;
        }
    } else {
        // No board saved yet: the root list shown is every sub-object, so its
        // order starts the empty board.
        board = TileView::createWithViewID(m_viewInfo->viewObjectID);
    }
    if (tileID < 0) {
        board.raw["RootItemIds"] = viewBlocIdList(ids);
    } else {
        Tile *tile = board.tile(tileID);
        if (!tile) co_return;
        tile->raw["ItemIds"] = viewBlocIdList(ids);
    }
    // Written to the record before the save starts, because getTileObjectList builds its order
    // from this JSON.
    m_viewInfo->objectView = board.toJson();
    spawn(this, setTileView(std::move(board)));
}

QCoro::Task<> ObjectViewBloc::updateTileView(TileView board)
{
    notifyChanged(ObjectActionEvent::Loading);
    co_await setTileView(std::move(board));
}

// The common save path for whole boards. It stores locally first and sends to the server last; a
// refusal is shown as a toast and the local board stays. After the first wait only locals are
// used, apart from the notification guarded by self, so the save completes even if the page is
// gone.
QCoro::Task<> ObjectViewBloc::setTileView(TileView board)
{
    if (!m_viewInfo || !m_viewInfo->object) co_return;
    QPointer<ObjectViewBloc> self(this);
    m_tileView = std::move(board);
    ObjectViewInfoPtr view = m_viewInfo;
    ObjectModelPtr object = view->object;
    object->viewTypeID = m_viewTypeID;
    writeBoardToView();
    ObjectService &objects = Registry::instance().objects();
    co_await objects.saveObjectViewInfo(std::make_shared<ObjectViewInfo>(*view));
    co_await objects.save(object);
    // Sent only after the record is stored, since listeners, this class among them, respond by
    // reading the board back from the store.
    Registry::instance().bus().notifyChanged(ObjectEventId::KeyTileViewChanged, object);
    if (self) notifyChanged(ObjectActionEvent::TileViewChanged);
    // Always under the tile view type, a profile's board too.
    Json map = view->objectView.value_or(Json::object());
    const APIResult result =
        co_await ObjectAPI::instance().setViewRequest(object->objectID, QLatin1String(kTileViewType), map);
    if (!result.success) showError(result);
}

QCoro::Task<> ObjectViewBloc::updateTileTitle(qint64 tileID, TileTitle title)
{
    if (!m_tileView || !m_viewInfo || !m_viewInfo->object || tileID < 0) co_return;
    if (Tile *tile = m_tileView->tile(tileID)) tile->raw["Title"] = title.toJson();
    // Passes a copy, as setTileView moves its argument into m_tileView. If no tile has the id, the
    // board is saved unchanged.
    co_await setTileView(*m_tileView);
}

QCoro::Task<> ObjectViewBloc::saveTileBanner(Tile tile, TileBanner banner)
{
    if (!m_tileView) co_return;
    // Id 0 marks a tile not yet on the board. It gets the next free id, so 8 when the highest is
    // 7, and a fresh record holding just the banner. An existing tile keeps its other fields.
    if (tile.id != 0) {
        if (Tile *onBoard = m_tileView->tile(tile.id)) onBoard->raw["Banner"] = banner.toJson();
    } else {
        Json record = Json::object();
        record["Banner"] = banner.toJson();
        tile.raw = std::move(record);
        tile.id = m_tileView->maxTileId() + 1;
        m_tileView->putTile(tile);
    }
    co_await setTileView(*m_tileView);
}

// Removing a tile also deletes the objects listed on it and its banner image from the server.
// Those deletions are started without waiting; the board without the tile is then saved.
QCoro::Task<> ObjectViewBloc::handleDeleteTile(qint64 tileID)
{
    if (!m_viewInfo || !m_viewInfo->object || tileID < 0 || !m_tileView) co_return;
    notifyChanged(ObjectActionEvent::Loading);
    const Tile *tile = m_tileView->tile(tileID);
    if (!m_tileView->getTiles().empty() && tile && !tile->raw.empty()) {
        // The ids and the banner's file id must be read before removeTile, which ends the life of
        // the record that tile points to.
        const QStringList held = viewBlocIds(tile->raw, "ItemIds");
        if (tile->raw.contains("ItemIds") && !held.isEmpty()) spawn(viewBlocDeleteTileObjects(held));
        const auto banner = tile->raw.find("Banner");
        if (banner != tile->raw.end() && banner->is_object()) {
            const QString fileID = viewBlocText(*banner, "ImageFileID");
            if (!fileID.isEmpty()) spawn(viewBlocDeleteTileFile(fileID));
        }
        m_tileView->removeTile(tileID);
    }
    co_await setTileView(*m_tileView);
}

QCoro::Task<> ObjectViewBloc::setNameAndDescription(QString objectID, QString tagLine, QString name)
{
    QPointer<ObjectViewBloc> self(this);
    notifyChanged(ObjectActionEvent::Loading);
    const APIResult result = co_await ObjectAPI::instance().setNameAndTagLine(objectID, name, tagLine);
    // A success without a readable object counts as a failure here too, because there would be
    // nothing to show or store.
    if (ObjectModelPtr changed = viewBlocAnswerObject(result, false)) {
        if (self && m_viewInfo) m_viewInfo->object = changed;
        // The answer is parsed a second time so that the instance handed to save is not the one
        // the page holds.
        co_await Registry::instance().objects().save(viewBlocAnswerObject(result, false), true);
    } else {
        // A refused rename must not look like a saved one.
        AlertHelper::showError(result.errorOr(QStringLiteral("Unknown error")));
    }
    if (self) notifyChanged(ObjectActionEvent::Changed);
}

// A file takes precedence over an icon. With a file, the upload must first return a FileID, which
// is then set as the avatar. With neither, no request is made and the page only goes from
// AvatarLoading to Changed.
QCoro::Task<> ObjectViewBloc::setupAvatar(QString objectID, std::optional<FilePickInfo> file,
                                          std::optional<IconDataKavo> icon)
{
    QPointer<ObjectViewBloc> self(this);
    notifyChanged(ObjectActionEvent::AvatarLoading);
    std::optional<APIResult> result;
    if (file) {
        const Json uploaded = co_await FileAPI::instance().uploadFile(*file);
        if (uploaded.is_object() && uploaded.contains("FileID") && uploaded["FileID"].is_string())
            result = co_await ObjectAPI::instance().setAvatar(
                objectID, QString::fromStdString(uploaded["FileID"].get<std::string>()));
        else
            AlertHelper::showError(QStringLiteral("Unknown error"));
    } else if (icon) {
        result = co_await ObjectAPI::instance().setAvatar(objectID, std::nullopt, icon->toString());
    }
    // Stays empty when the upload failed, and that error has already been shown, so no second
    // toast follows.
    if (result) {
        if (ObjectModelPtr changed = viewBlocAnswerObject(*result, true)) {
            co_await Registry::instance().objects().save(changed);
            Registry::instance().bus().notifyAvatarChanged(changed);
        } else {
            AlertHelper::showError(result->errorOr(QStringLiteral("Unknown error")));
        }
    }
    // Sent on failure as well, otherwise the page would remain in the AvatarLoading state.
    if (self) notifyChanged(ObjectActionEvent::Changed);
}

QCoro::Task<bool> ObjectViewBloc::addMemberToUserGroup(QString groupID, QStringList memberIDs)
{
    QPointer<ObjectViewBloc> self(this);
    showLoading();
    const APIResult result = co_await ObjectAPI::instance().contactAddGroupMemberRequest(groupID, memberIDs);
    // With the page gone the caller still learns the outcome, but no hook or toast follows.
    if (!self) co_return result.success;
    stopLoading();
    if (!result.success) {
        showError(result);
        co_return false;
    }
    // The reload is not awaited: the result is returned while the member list may still be
    // loading.
    spawn(this, reload(true));
    AlertHelper::showSuccess(QStringLiteral("Add member success"));
    co_return true;
}

QCoro::Task<> ObjectViewBloc::removeMemberFromUserGroup(QString groupID, QList<ObjectModelPtr> members)
{
    QPointer<ObjectViewBloc> self(this);
    QStringList ids;
    // Null entries are skipped, so the request carries only real ids.
    for (const auto &m : members)
        if (m) ids << m->objectID;
    showLoading();
    const APIResult result = co_await ObjectAPI::instance().contactRemoveGroupMemberRequest(groupID, ids);
    if (!self) co_return;
    stopLoading();
    if (!result.success) {
        showError(result);
        co_return;
    }
    spawn(this, reload(true));
    AlertHelper::showSuccess(QStringLiteral("Remove member success"));
}

// The hook through which finished actions reach this page without a server round trip. A deletion
// drops the object from the sub-objects; other actions update the owner or the matching sub-object
// in place, so pointers handed out by subObjects() stay valid.
void ObjectViewBloc::objectChanged(ActionType action, const QList<ObjectModelPtr> &objects)
{
    for (const auto &object : objects) {
        if (!object) continue;
        if (action == ActionType::Delete) {
            if (m_viewInfo) m_viewInfo->removeSubObjects({object});
            notifyChanged(ObjectActionEvent::Changed);
        } else if (m_viewInfo && m_viewInfo->ownerObject && object->objectID == m_viewInfo->ownerObject->objectID) {
            m_viewInfo->ownerObject->updateInfo(*object);
            notifyChanged(ObjectActionEvent::Changed);
        } else if (m_viewInfo) {
            for (const auto &sub : m_viewInfo->subObjects) {
                if (sub && sub->objectID == object->objectID) sub->updateInfo(*object);
                notifyChanged(ObjectActionEvent::Changed);
            }
        }
    }
}

} // namespace kx
