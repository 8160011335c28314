#pragma once
// REST operations on objects: reading one, several or a named list;
// creating, updating, copying, sharing and deleting; setters of single
// attributes and the list-wide setters of the object actions; reactions,
// new moments, contact groups, tile actions and access requests; and the two
// shared-image addresses. One process-wide instance; it keeps no state.
#include "providers/api/api_provider.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace kx {

class ObjectModel;
class ObjectListOption;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

class ObjectAPI : public APIProvider {
public:
    static ObjectAPI &instance();

    QCoro::Task<APIResult> getObjectRequest(const QString &objectId, const std::optional<QString> &viewTypeId);
    QCoro::Task<APIResult> getObjectsRequest(const QStringList &objectIds, bool includeContentConversation,
                                             bool includeOwner, bool includeParent);
    QCoro::Task<APIResult> getObjectsOfListRequest(const ObjectListOption &option);

    // `objectType` is the kind name ("Bucket", "UserGroup" ...); only a
    // "UserGroup" sends the object's ViewTypeID.
    QCoro::Task<APIResult> createRequest(const ObjectModel &object, bool createContentConversation,
                                         const QString &objectType, const std::optional<QString> &templateObjectId);
    QCoro::Task<APIResult> objectUpdateRequest(const ObjectModel &object);
    QCoro::Task<APIResult> deleteRequest(const QStringList &objectIds,
                                         const std::optional<QStringList> &tags = std::nullopt);
    // Copies an object or a message (either source may be absent).
    QCoro::Task<APIResult> objectCopyRequest(bool copyLink, std::optional<qint64> destinationTileId,
                                             const std::optional<QString> &destinationObjectId, const QString &security,
                                             const std::optional<QString> &sourceMessageId,
                                             const std::optional<QString> &sourceObjectId, bool visible);
    QCoro::Task<APIResult> shareObjects(const QStringList &objectIds, const QStringList &destinationIds,
                                        const ObjectModel &publishInfo, bool publishToMoment, bool publishToProfile,
                                        const std::optional<QString> &templateObjectId);

    QCoro::Task<APIResult> setName(const QString &objectId, const QString &name);
    QCoro::Task<APIResult> setNickName(const QString &objectId, const QString &name);
    QCoro::Task<APIResult> setNameAndTagLine(const QString &objectId, const QString &name, const QString &description);
    // `icon` is the icon avatar's JSON text.
    QCoro::Task<APIResult> setAvatar(const QString &objectId, const std::optional<QString> &avatarID = std::nullopt,
                                     const std::optional<QString> &icon = std::nullopt);
    QCoro::Task<APIResult> setLocationRequest(const QString &objectId, double latitude, double longitude,
                                              const std::optional<Json> &extension);
    QCoro::Task<APIResult> setCategoryRequest(const QString &objectId, const QString &categoryId,
                                              const std::optional<Json> &extension);
    QCoro::Task<APIResult> setAvailableTimeRequest(const QString &objectId, std::optional<qint64> startTime,
                                                   std::optional<qint64> endTime);
    QCoro::Task<APIResult> changeDefaultViewRequest(const QString &objectId, const QString &viewTypeId);
    // Writes `viewTypeId` into `view` under "ViewTypeID" (the caller's map
    // changes) before it is sent.
    QCoro::Task<APIResult> setViewRequest(const QString &objectId, const QString &viewTypeId, Json &view);
    QCoro::Task<APIResult> subscribeRequest(const QString &objectId, qint64 subscribe);
    QCoro::Task<APIResult> setLikeDislikeRequest(const QString &objectId, bool like);
    QCoro::Task<APIResult> getListReactionRequest(const QString &objectId, const QString &reactionTypeId, qint64 skip);
    // The server's count of new moments since then; 0 on any failure.
    QCoro::Task<qint64> checkNewMomentRequest(qint64 sinceTime);
    QCoro::Task<APIResult> objectRequestAccess(const QString &objectId);
    QCoro::Task<APIResult> triggerTileViewActionRequest(const QString &objectId, qint64 tileId);

    QCoro::Task<APIResult> contactListGroupMemberRequest(const QString &groupId);
    QCoro::Task<APIResult> contactAddGroupMemberRequest(const QString &groupId, const QStringList &contactIds);
    QCoro::Task<APIResult> contactRemoveGroupMemberRequest(const QString &groupId, const QStringList &contactIds);

    // List-wide setters: one item per element, in list order.
    QCoro::Task<APIResult> objectSetVisibleRequest(const QList<ObjectModelPtr> &objects, bool visible);
    QCoro::Task<APIResult> setEnableFeedbackRequest(const QStringList &objectIds, bool enableFeedback);
    QCoro::Task<APIResult> setOrderRequest(const QList<ObjectModelPtr> &objects);
    QCoro::Task<APIResult> setCategorizeRequest(const QList<ObjectModelPtr> &objects, const QString &category);
    QCoro::Task<APIResult> setBookmarkRequest(const QList<ObjectModelPtr> &objects, bool bookmark, qint64 order);
    QCoro::Task<APIResult> setMuteRequest(const QList<ObjectModelPtr> &objects, bool mute);
    QCoro::Task<APIResult> setSecurityRequest(const QList<ObjectModelPtr> &objects, bool isPrivate);

    // Addresses of shared images (the token rides in the query: never log
    // them). Every value is percent-encoded; an absent one is the text "null".
    static QString getFileSharedImageUrl(const std::optional<QString> &fileId, const std::optional<QString> &objectId,
                                         const std::optional<QString> &zoom);
    static QString getDynamicFileShareImageUrl(const std::optional<QString> &objectId,
                                               const std::optional<QString> &referer,
                                               const std::optional<QString> &zoom);

private:
    ObjectAPI() = default;
};

} // namespace kx
