#include "models/object_model.h"
#include "platform/json_input.h"

#include "helpers/string_helper.h"
#include "models/cache_lookup.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/model_json.h"

namespace kx {

using namespace kx::json;
using namespace kx::modeljson;

namespace {

int compareDesc(qint64 mine, qint64 theirs) { return mine > theirs ? -1 : (mine < theirs ? 1 : 0); }

const QString &myId() { return Data::user()->objectID; }

} // namespace

ObjectModel::ObjectModel(QString objectID_, QString objectOwnerID_, QString objectTypeID_, QString parentID_,
                         QString viewID_)
    : objectID(std::move(objectID_))
    , objectTypeID(std::move(objectTypeID_))
    , objectOwnerID(std::move(objectOwnerID_))
    , parentID(std::move(parentID_))
    , viewID(std::move(viewID_))
{}

ObjectModelPtr ObjectModel::fromJson(Json map) { return fromJson(std::make_shared<Json>(std::move(map))); }

ObjectModelPtr ObjectModel::fromJson(std::shared_ptr<Json> map)
{
    if (!map) map = std::make_shared<Json>(Json::object());
    json::requireObjectOrNull(*map, "object");
    const Json &m = *map;
    auto o = std::make_shared<ObjectModel>(readString(m, "ObjectID"), readString(m, "ObjectOwnerID"),
                                           readString(m, "ObjectTypeID"), readString(m, "ParentID"),
                                           readString(m, "ViewID"));
    o->objectOwnerSeenTime = readInt(m, "ObjectOwnerSeenTime");
    o->objectOwnerOnlineStatus = lowerText(m, "ObjectOwnerOnlineStatus", QStringLiteral("offline"));
    o->name = readString(m, "Name");
    o->description = readString(m, "Description");
    o->latitude = readFloat(m, "Latitude");
    o->longitude = readFloat(m, "Longitude");
    o->security = lowerText(m, "Security", QStringLiteral("private"));
    o->verify = textOrNull(m, "Verify").toLower();
    o->editable = readInt(m, "Editable");
    o->visible = readInt(m, "Visible");
    o->sortOrder = readInt(m, "SortOrder");
    o->enableFeedback = readInt(m, "EnableFeedback");
    o->viewCount = readInt(m, "ViewCount");
    o->likeCount = readInt(m, "LikeCount");
    o->dislikeCount = readInt(m, "DislikeCount");
    o->commentCount = readInt(m, "CommentCount");
    o->lockComment = readInt(m, "LockComment");
    o->distance = readFloat(m, "Distance");
    o->searchDistance = readFloat(m, "SearchDistance");
    o->muted = readInt(m, "Muted");
    o->tag = readString(m, "Tag");
    if (auto b = optInt(m, "BookmarkOrder"))
        o->bookmarkOrder = *b;
    else
        o->bookmarkOrder = readInt(m, "PinOrder");
    o->categoryID = readString(m, "CategoryID");
    o->searchable = readInt(m, "Searchable");
    o->searchTerm = readString(m, "SearchTerm");
    o->searchKeywords = optStringList(m, "SearchKeywords").value_or(QStringList());
    // Read leniently: the server has sent this one in other forms.
    const Json *updated = find(m, "UpdatedAt");
    o->updatedAt = updated && updated->is_number_integer() ? updated->get<qint64>() : 0;
    o->extension = optMap(m, "Extension");
    o->avatarID = optString(m, "AvatarID");
    o->contentConversationID = optString(m, "ContentConversationID");
    o->reactionConversationID = optString(m, "ReactionConversationID");
    o->viewTypeID = optString(m, "ViewTypeID").value_or(QString(DefaultViewTypeID));
    o->onlineStatus = textOrNull(m, "OnlineStatus").toLower();
    o->kavendrixId = readString(m, "KavendrixId");
    o->lastSeen = readInt(m, "LastSeen");
    o->avatarUpdatedAt = readInt(m, "AvatarUpdatedAt");
    o->startTime = readInt(m, "StartTime");
    o->endTime = readInt(m, "EndTime");
    o->nickName = readString(m, "NickName");
    o->isContact = optInt(m, "IsContact");
    o->subscribe = optInt(m, "Subscribe");
    o->createdAt = readInt(m, "CreatedAt");
    o->accessRole = readString(m, "AccessRole");
    o->subscriberCount = optInt(m, "SubscribeCount");
    o->members = optStringList(m, "Members");
    o->avatarIcon = optString(m, "AvatarIcon");
    o->raw = std::move(map);
    return o;
}

ObjectModelPtr ObjectModel::empty(const QString &id)
{
    return std::make_shared<ObjectModel>(id, QString(), QString(), QString(), QString());
}

Json ObjectModel::toJson() const
{
    Json j = Json::object();
    j["ObjectID"] = ss(objectID);
    j["ObjectTypeID"] = ss(objectTypeID);
    j["ObjectOwnerID"] = ss(objectOwnerID);
    j["ObjectOwnerSeenTime"] = objectOwnerSeenTime;
    j["ObjectOwnerOnlineStatus"] = ss(objectOwnerOnlineStatus);
    j["ParentID"] = ss(parentID);
    j["Name"] = ss(name);
    j["Description"] = ss(description);
    j["ViewID"] = ss(viewID);
    j["Latitude"] = latitude;
    j["Longitude"] = longitude;
    j["Security"] = ss(security);
    j["Verify"] = ss(verify);
    j["Editable"] = editable;
    j["Visible"] = visible;
    j["SortOrder"] = sortOrder;
    j["EnableFeedback"] = enableFeedback;
    j["ViewCount"] = viewCount;
    j["LikeCount"] = likeCount;
    j["DislikeCount"] = dislikeCount;
    j["CommentCount"] = commentCount;
    j["LockComment"] = lockComment;
    j["Distance"] = distance;
    j["SearchDistance"] = searchDistance;
    j["Muted"] = muted;
    j["Tag"] = ss(tag);
    j["BookmarkOrder"] = bookmarkOrder;
    j["CategoryID"] = ss(categoryID);
    j["Searchable"] = searchable;
    j["SearchTerm"] = ss(searchTerm);
    j["SearchKeywords"] = modeljson::toJson(searchKeywords);
    j["UpdatedAt"] = updatedAt;
    j["Extension"] = modeljson::toJson(extension);
    j["AvatarID"] = modeljson::toJson(avatarID);
    j["ContentConversationID"] = modeljson::toJson(contentConversationID);
    j["ReactionConversationID"] = modeljson::toJson(reactionConversationID);
    j["ViewTypeID"] = modeljson::toJson(viewTypeID);
    j["OnlineStatus"] = ss(onlineStatus);
    j["KavendrixId"] = ss(kavendrixId);
    j["LastSeen"] = lastSeen;
    j["AvatarUpdatedAt"] = avatarUpdatedAt;
    j["StartTime"] = startTime;
    j["EndTime"] = endTime;
    j["NickName"] = ss(nickName);
    j["IsContact"] = modeljson::toJson(isContact);
    j["Subscribe"] = modeljson::toJson(subscribe);
    j["CreatedAt"] = createdAt;
    j["AccessRole"] = ss(accessRole);
    j["SubscribeCount"] = modeljson::toJson(subscriberCount);
    j["Members"] = modeljson::toJson(members);
    j["AvatarIcon"] = modeljson::toJson(avatarIcon);
    return j;
}

QString ObjectModel::toString() const { return dump(toJson()); }

Json ObjectModel::toShortJson() const
{
    Json j = Json::object();
    j["ObjectID"] = ss(objectID);
    j["ObjectTypeID"] = ss(objectTypeID);
    j["ObjectOwnerID"] = ss(objectOwnerID);
    j["ParentID"] = ss(parentID);
    j["Name"] = ss(name);
    j["Description"] = ss(description);
    j["ViewID"] = ss(viewID);
    j["AvatarID"] = modeljson::toJson(avatarID);
    j["ContentConversationID"] = modeljson::toJson(contentConversationID);
    j["ReactionConversationID"] = modeljson::toJson(reactionConversationID);
    j["ViewTypeID"] = modeljson::toJson(viewTypeID);
    j["KavendrixId"] = ss(kavendrixId);
    j["AvatarIcon"] = modeljson::toJson(avatarIcon);
    return j;
}

Json ObjectModel::toChannelJson() const
{
    Json j = Json::object();
    j["ObjectID"] = ss(objectID);
    j["ObjectTypeID"] = ss(objectTypeID);
    j["ObjectOwnerID"] = ss(objectOwnerID);
    j["ParentID"] = ss(parentID);
    j["Name"] = ss(name);
    j["Description"] = ss(description);
    j["AvatarID"] = modeljson::toJson(avatarID);
    j["AvatarIcon"] = modeljson::toJson(avatarIcon);
    return j;
}

ObjectModelPtr ObjectModel::copy() const
{
    auto c = std::make_shared<ObjectModel>(QString(), myId(), QString(), QString(), viewID);
    c->name = displayName();
    c->description = description;
    c->visible = 1;
    c->security = QStringLiteral("public");
    c->enableFeedback = enableFeedback;
    c->viewTypeID = viewTypeID;
    // A copy of its own: a change to the template must not reach the cached source.
    c->extension = extension;
    c->longitude = longitude;
    c->latitude = latitude;
    c->categoryID = categoryID;
    c->startTime = startTime;
    c->endTime = endTime;
    c->avatarIcon = avatarIcon;
    return c;
}

QString ObjectModel::displayName() const { return lookupDisplayName(objectID, objectTypeID, name); }

QString ObjectModel::accDomain() const
{
    if (!raw) return {};
    const Json *v = find(*raw, "Domain");
    return v ? asText(*v) : QString();
}

QString ObjectModel::getLatestTimeFormatted() const { return StringHelper::formatTimestamp(updatedAt); }
QString ObjectModel::getLastSeenFormatted() const { return StringHelper::formatTimestamp(lastSeen); }

bool ObjectModel::haveAvatar() const
{
    return (avatarID && !avatarID->isEmpty()) || (avatarIcon && !avatarIcon->isEmpty());
}

void ObjectModel::assign(std::string_view field, const Json &value)
{
    const Json map = {{std::string(field), value}};
    if (field == "security")
        security = readString(map, field);
    else if (field == "tag")
        tag = readString(map, field);
    else if (field == "enableFeedback")
        enableFeedback = readInt(map, field);
    else if (field == "visible")
        visible = readInt(map, field);
    else if (field == "muted")
        muted = readInt(map, field);
    else
        throw KxException("ObjectModel has no assignable field " + std::string(field));
}

bool ObjectModel::isOwner() const { return objectOwnerID == myId(); }

bool ObjectModel::isMyProfile() const
{
    const QString &me = myId();
    if (objectID == me) return true;
    return objectTypeID == ObjectTypes::Profile && objectOwnerID == parentID && objectOwnerID == me;
}

bool ObjectModel::isAccessRoleOwner() const { return accessRole.toLower() == QLatin1String("owner"); }
bool ObjectModel::isAccessRoleAdmin() const { return accessRole.toLower() == QLatin1String("admin"); }

bool ObjectModel::isAccessRoleEditable() const
{
    if (isOwner()) return true;
    const QString role = accessRole.toLower();
    return role == QLatin1String("admin") || role == QLatin1String("editor") || role == QLatin1String("owner");
}

bool ObjectModel::isAccessViewer() const
{
    const QString role = accessRole.toLower();
    return role == QLatin1String("admin") || role == QLatin1String("editor") || role == QLatin1String("viewer")
           || role == QLatin1String("owner");
}

bool ObjectModel::isPublicSecurity() const { return security.toLower() == QLatin1String("public"); }

bool ObjectModel::isVerified() const { return verify == QLatin1String("1") || verify == QLatin1String("verified"); }

bool ObjectModel::isVisibleEnableFeedBackAction() const
{
    if (isChatP2P() || isChatGroup() || isChatTemplate() || objectTypeID == ObjectTypes::Restricted
        || objectTypeID == ObjectTypes::Tunnel)
        return false;
    if (isOwner() && objectTypeID != ObjectTypes::User) return true;
    if (isChatChannel()) {
        if (isAccessRoleEditable()) return true;
        auto conversation = CacheLookup::current().conversation(objectID);
        if (conversation && conversation->isOwner()) return true;
    }
    return enableFeedback == 1;
}

int ObjectModel::sortCompareTo(const ObjectModel &other) const
{
    const int c = compareDesc(sortOrder, other.sortOrder);
    return c != 0 ? c : compareDesc(updatedAt, other.updatedAt);
}

int ObjectModel::bookmarkCompareTo(const ObjectModel &other) const
{
    return compareDesc(bookmarkOrder, other.bookmarkOrder);
}
int ObjectModel::momentCompareTo(const ObjectModel &other) const { return compareDesc(createdAt, other.createdAt); }
int ObjectModel::compareTo(const ObjectModel &other) const { return compareDesc(updatedAt, other.updatedAt); }

int ObjectModel::tileSortCompareTo(const ObjectModel &other) const
{
    const int c = compareDesc(tilePosition, other.tilePosition);
    return c != 0 ? c : compareDesc(updatedAt, other.updatedAt);
}

int ObjectModel::contactCompareTo(const ObjectModel &other) const
{
    const int c = compareDesc(sortOrder, other.sortOrder);
    if (c != 0) return c;
    const int byName = QString::compare(displayName(), other.displayName(), Qt::CaseSensitive);
    return byName < 0 ? -1 : (byName > 0 ? 1 : 0);
}

void ObjectModel::updateServerObjectChanged(const Json &map)
{
    if (!map.is_object()) return;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string &key = it.key();
        const Json one = {{key, it.value()}};
        const bool isNull = it.value().is_null();
        if (key == "Name")
            name = readString(one, key);
        else if (key == "AvatarID")
            avatarID = readString(one, key);
        else if (key == "Description")
            description = readString(one, key);
        else if (key == "UpdatedAt")
            updatedAt = readInt(one, key);
        else if (key == "CreatedAt")
            createdAt = readInt(one, key);
        else if (key == "Extension")
            extension = optMap(one, key);
        else if (key == "ViewID")
            viewID = readString(one, key);
        else if (key == "Longitude")
            longitude = readFloat(one, key);
        else if (key == "Latitude")
            latitude = readFloat(one, key);
        else if (key == "CategoryID")
            categoryID = readString(one, key);
        else if (key == "StartTime")
            startTime = readInt(one, key);
        else if (key == "EndTime")
            endTime = readInt(one, key);
        else if (key == "EnableFeedback")
            enableFeedback = readInt(one, key);
        else if (key == "Editable")
            editable = readInt(one, key);
        else if (key == "Searchable")
            searchable = readInt(one, key);
        else if (key == "Visible")
            visible = readInt(one, key);
        else if (key == "ViewCount")
            viewCount = readInt(one, key);
        else if (key == "LikeCount")
            likeCount = readInt(one, key);
        else if (key == "DislikeCount")
            dislikeCount = readInt(one, key);
        else if (key == "CommentCount")
            commentCount = readInt(one, key);
        else if (key == "LockComment")
            lockComment = readInt(one, key);
        else if (key == "Security")
            security = isNull ? QStringLiteral("private") : readString(one, key);
        else if (key == "Verify")
            verify = readString(one, key);
        else if (key == "AccessRole")
            accessRole = readString(one, key);
        else if (key == "Subscribe")
            subscribe = optInt(one, key);
        else if (key == "SubscribeCount")
            subscriberCount = optInt(one, key);
        else if (key == "AvatarIcon")
            avatarIcon = optString(one, key);
    }
}

void ObjectModel::updateInfo(const ObjectModel &other)
{
    if (other.objectID != objectID) return;
    objectOwnerSeenTime = other.objectOwnerSeenTime;
    objectOwnerOnlineStatus = other.objectOwnerOnlineStatus;
    name = other.name;
    description = other.description;
    viewID = other.viewID;
    latitude = other.latitude;
    longitude = other.longitude;
    security = other.security;
    verify = other.verify;
    editable = other.editable;
    visible = other.visible;
    sortOrder = other.sortOrder;
    enableFeedback = other.enableFeedback;
    viewCount = other.viewCount;
    likeCount = other.likeCount;
    dislikeCount = other.dislikeCount;
    commentCount = other.commentCount;
    lockComment = other.lockComment;
    distance = other.distance;
    searchDistance = other.searchDistance;
    muted = other.muted;
    tag = other.tag;
    bookmarkOrder = other.bookmarkOrder;
    categoryID = other.categoryID;
    searchable = other.searchable;
    searchTerm = other.searchTerm;
    searchKeywords = other.searchKeywords;
    updatedAt = other.updatedAt;
    extension = other.extension;
    avatarID = other.avatarID;
    onlineStatus = other.onlineStatus;
    avatarIcon = other.avatarIcon;
    // The subscription state travels as a pair.
    subscribe = other.subscribe;
    subscriberCount = other.subscriberCount;
}

} // namespace kx
