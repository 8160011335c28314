/*
 * Builds the JSON bodies for requests about objects (creating, updating, sharing, ordering,
 * grouping and so on) and posts each to its own endpoint. A request method collects its arguments
 * into a body, often through the helpers at the top, and hands it to createHttpPost, whose task it
 * returns. Create, update and publish bodies come from one table of fields, so a field is added or
 * moved there and not in three builders. Batch requests share another helper that writes one item
 * per object. The two image methods differ: they post nothing and return an address that carries
 * the current token. Nothing is kept between calls here, and no request depends on an earlier one.
 */
#include "providers/api/object_api.h"

#include "config/config.h"
#include "helpers/token_provider.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/model_json.h"
#include "models/object_list.h"
#include "models/object_model.h"
#include "providers/api/endpoint_guid.h"

#include <QUrl>
#include <QUrlQuery>
#include <initializer_list>
#include <utility>

namespace kx {
namespace ObjectGuid = EndpointGuid::Object;

namespace {

// Endpoint identifiers are plain char constants, so they are widened here to the QString that the
// posts are given.
QString objectGuid(const char *g) { return QString::fromLatin1(g); }

// The bodies that carry an object's own fields.
enum Body : unsigned {
    // The values are single bits because a table row names all its bodies in one mask. A new body
    // needs the next free bit, 16.
    Create = 1,
    // Used together with Create, not instead of it: alone it would select only the ViewTypeID row.
    CreateUserGroup = 2, // a create request for a user group
    Update = 4,
    Publish = 8,
};

// What a body is made from: the object and the request's own values.
struct BodyInput {
    // A reference, not a copy: the input must not outlive the object. The builders below use it
    // only within one expression, while the caller's object still exists.
    const ObjectModel &o;
    // Read by the create and publish rows only; an update passes a filler that is not sent.
    bool createContentConversation;
    QString objectType;
    std::optional<QString> templateObjectId;
};

// One row of the table: a key, the mask of the bodies that carry it, and the function that reads
// its value. The function is a plain pointer, so a row's lambda cannot capture; whatever it needs
// must come through BodyInput.
struct BodyField {
    const char *key;
    unsigned bodies;
    Json (*value)(const BodyInput &);
};

// Coordinates 0 and times below 1 go as null; create and publish send the
// feedback switch as 1 or 0, update sends it as it is.
Json coordinate(double v) { return v == 0 ? Json() : Json(v); }
// Negative times count as unset too: -5 and 0 both give null, while 1 goes as 1. This serves only
// the table's StartTime and EndTime; setAvailableTimeRequest marks an unset time with an empty
// optional instead.
Json time(qint64 ms) { return ms < 1 ? Json() : Json(ms); }

// Every body's keys in its wire order: a key may stand twice where bodies
// place it apart.
constexpr BodyField bodyFields[] = {
    {"ObjectID", Update, [](const BodyInput &in) -> Json { return ss(in.o.objectID); }},
    {"ParentID", Create, [](const BodyInput &in) -> Json { return ss(in.o.parentID); }},
    {"ObjectTypeID", Create, [](const BodyInput &in) -> Json { return ss(in.o.objectTypeID); }},
    {"Name", Create | Update | Publish, [](const BodyInput &in) -> Json { return ss(in.o.name); }},
    {"Description", Create | Update | Publish, [](const BodyInput &in) -> Json { return ss(in.o.description); }},
    {"AvatarFileID", Create | Publish, [](const BodyInput &in) { return modeljson::toJson(in.o.avatarID); }},
    {"AvatarIcon", Create, [](const BodyInput &in) { return modeljson::toJson(in.o.avatarIcon); }},
    {"Security", Create | Update | Publish, [](const BodyInput &in) -> Json { return ss(in.o.security); }},
    {"Verify", Create | Publish, [](const BodyInput &in) -> Json { return ss(in.o.verify); }},
    {"Visible", Create | Update | Publish, [](const BodyInput &in) -> Json { return in.o.visible; }},
    {"EnableFeedback", Create | Publish, [](const BodyInput &in) -> Json { return in.o.enableFeedback == 1 ? 1 : 0; }},
    {"CreateContentConversation", Create | Publish,
     [](const BodyInput &in) -> Json { return in.createContentConversation; }},
    {"Extension", Create | Update | Publish, [](const BodyInput &in) { return modeljson::toJson(in.o.extension); }},
    {"EnableFeedback", Update, [](const BodyInput &in) -> Json { return in.o.enableFeedback; }},
    {"Longitude", Create | Update | Publish, [](const BodyInput &in) { return coordinate(in.o.longitude); }},
    {"Latitude", Create | Update | Publish, [](const BodyInput &in) { return coordinate(in.o.latitude); }},
    {"CategoryID", Create | Update | Publish, [](const BodyInput &in) -> Json { return ss(in.o.categoryID); }},
    {"StartTime", Create | Update | Publish, [](const BodyInput &in) { return time(in.o.startTime); }},
    {"EndTime", Create | Update | Publish, [](const BodyInput &in) { return time(in.o.endTime); }},
    {"AvatarFileID", Update, [](const BodyInput &in) { return modeljson::toJson(in.o.avatarID); }},
    {"AvatarIcon", Update, [](const BodyInput &in) { return modeljson::toJson(in.o.avatarIcon); }},
    {"ObjectType", Create, [](const BodyInput &in) -> Json { return ss(in.objectType); }},
    {"TemplateObjectID", Create | Publish, [](const BodyInput &in) { return modeljson::toJson(in.templateObjectId); }},
    {"ViewTypeID", CreateUserGroup, [](const BodyInput &in) { return modeljson::toJson(in.o.viewTypeID); }},
};

// Walks the table once and keeps each row that shares a bit with `bodies`. For a user group the
// mask is 1 | 2 = 3: the Name row (1 | 4 | 8 = 13) matches since 13 & 3 = 1, the ViewTypeID row
// (2) matches, and the ObjectID row (4) does not. Where a key has two rows, their masks must stay
// disjoint and no caller may ask for both, or the later row would overwrite the value of the
// earlier one.
Json objectBody(unsigned bodies, const BodyInput &in)
{
    Json b = Json::object();
    for (const BodyField &f : bodyFields)
        if (f.bodies & bodies) b[f.key] = f.value(in);
    return b;
}

// The object's parent and type go along, but not its ObjectID, which belongs to the update body
// only. `objectType` is both sent as text and used to choose the rows.
Json createBody(const ObjectModel &o, bool createContentConversation, const QString &objectType,
                const std::optional<QString> &templateObjectId)
{
    // The match is exact and case-sensitive: "UserGroup" adds ViewTypeID to the ordinary create
    // fields, while any other text, "usergroup" included, leaves that key out.
    const unsigned bodies = objectType == QLatin1String("UserGroup") ? Create | CreateUserGroup : Create;
    return objectBody(bodies, {o, createContentConversation, objectType, templateObjectId});
}

// The last three inputs are fillers, since no update row reads them. The body is not a list of
// changes: every update field is sent with what the object holds now, so the caller must pass a
// filled object, not one with only the edited field set.
Json updateBody(const ObjectModel &o) { return objectBody(Update, {o, false, QString(), std::nullopt}); }

// Publishing always asks for a content conversation, hence the fixed true, which does reach the
// body. The empty object type does not, because only create carries ObjectType. The object's own
// ID, parent and type are left out as well; shareObjects names the shared objects beside this
// body.
Json publishInfoBody(const ObjectModel &o, const std::optional<QString> &templateObjectId)
{
    return objectBody(Publish, {o, true, QString(), templateObjectId});
}

// Common start of the requests about one object; the callers add their own keys to the returned
// map. The ID is not checked, so an empty one is sent as it is.
Json withId(const QString &objectId)
{
    Json b = Json::object();
    b["ObjectID"] = ss(objectId);
    return b;
}

// One item per object, in list order; `fill` adds the item's own keys.
template <typename F>
Json items(const QList<ObjectModelPtr> &objects, F fill)
{
    Json list = Json::array();
    for (const ObjectModelPtr &o : objects) {
        // Null pointers are skipped before they are dereferenced, so the list sent can be shorter
        // than the one given. With three objects of which the second is null, two items go out, in
        // their original order.
        if (!o) continue;
        Json item = Json::object();
        item["ObjectID"] = ss(o->objectID);
        // `fill` runs at once, before this function returns, so the callers' lambdas may capture
        // their arguments by reference. It comes after ObjectID is set and should not write that
        // key again.
        fill(item, *o);
        list.push_back(std::move(item));
    }
    Json body = Json::object();
    // An empty array is still sent under "Items" when there are no objects or all were null; no
    // caller cuts the request short.
    body["Items"] = std::move(list);
    return body;
}

// The group requests spell the key "groupID" with a small g, unlike "ObjectID" elsewhere. JSON
// keys are case-sensitive, so the spelling must stay as it is.
Json groupBody(const QString &groupId)
{
    Json b = Json::object();
    b["groupID"] = ss(groupId);
    return b;
}

// restUrl + endpoint + the query, each value percent-encoded (reserved
// characters included), an absent one written as "null", keys in order.
QString address(const char *endpoint, std::initializer_list<std::pair<const char *, std::optional<QString>>> values)
{
    // Absent values keep their key, so an address has the same keys in the same places whatever
    // was given: a missing zoom shows as "Zoom=null".
    QUrlQuery query;
    for (const auto &[key, value] : values) {
        // Never a null text: an empty value still writes "key=".
        QString encoded = QStringLiteral("");
        // QUrlQuery takes its input as already percent-encoded and leaves a plus sign alone, so
        // values are encoded first: "a+b" becomes "a%2Bb" and cannot be read as "a b", and a
        // literal "%41" does not turn into "A". The encoded form is pure ASCII, which makes the
        // Latin-1 conversion lossless.
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(value.value_or(QStringLiteral("null"))));
        query.addQueryItem(QString::fromLatin1(key), encoded);
    }
    // Plain concatenation: any slash between the two parts must already be in one of them. restUrl
    // is read on each call, so an address built after it changes uses the new value.
    QUrl url(Config::restUrl + QString::fromLatin1(endpoint));
    // Replaces any query that the base or the endpoint might already contain.
    url.setQuery(query);
    // FullyEncoded keeps the escapes made above; the default, prettier form of a QUrl could decode
    // some of them again.
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

// Created on first use and shared from then on; the language makes that first construction happen
// once even if several threads arrive together.
ObjectAPI &ObjectAPI::instance()
{
    static ObjectAPI api;
    return api;
}

// Always asks for the full object: its content, its sub-objects and their content. Callers that
// need less, or several objects at once, have getObjectsRequest, where the extras are chosen by
// flags.
QCoro::Task<APIResult> ObjectAPI::getObjectRequest(const QString &objectId, const std::optional<QString> &viewTypeId)
{
    Json b = withId(objectId);
    b["ViewTypeID"] = modeljson::toJson(viewTypeId);
    b["IncludeContent"] = true;
    b["IncludeSubObject"] = true;
    b["IncludeSubObjectContent"] = true;
    return createHttpPost(objectGuid(ObjectGuid::getObjectRequest), std::move(b));
}

// An empty ID list is posted like any other, so a caller with nothing to fetch should not call.
QCoro::Task<APIResult> ObjectAPI::getObjectsRequest(const QStringList &objectIds, bool includeContentConversation,
                                                    bool includeOwner, bool includeParent)
{
    Json b = Json::object();
    b["ObjectIDs"] = modeljson::toJson(objectIds);
    b["IncludeOwner"] = includeOwner;
    b["IncludeParent"] = includeParent;
    b["IncludeContentConversation"] = includeContentConversation;
    return createHttpPost(objectGuid(ObjectGuid::getObjectsRequest), std::move(b));
}

// The option object writes the entire body itself; nothing is added or checked here.
QCoro::Task<APIResult> ObjectAPI::getObjectsOfListRequest(const ObjectListOption &option)
{
    return createHttpPost(objectGuid(ObjectGuid::getObjectsOfListRequest), option.toJson());
}

// Not a coroutine: the body is complete before the post is made, so this method does not need the
// referenced arguments once it has returned. The same holds for the other methods that return
// createHttpPost's task directly.
QCoro::Task<APIResult> ObjectAPI::createRequest(const ObjectModel &object, bool createContentConversation,
                                                const QString &objectType,
                                                const std::optional<QString> &templateObjectId)
{
    return createHttpPost(objectGuid(ObjectGuid::createRequest),
                          createBody(object, createContentConversation, objectType, templateObjectId));
}

// Sends the table's whole update set. To change a single property without sending the rest, use
// one of the narrower requests below, such as setName or setAvatar.
QCoro::Task<APIResult> ObjectAPI::objectUpdateRequest(const ObjectModel &object)
{
    return createHttpPost(objectGuid(ObjectGuid::objectUpdateRequest), updateBody(object));
}

QCoro::Task<APIResult> ObjectAPI::deleteRequest(const QStringList &objectIds, const std::optional<QStringList> &tags)
{
    Json b = Json::object();
    b["ObjectIDs"] = modeljson::toJson(objectIds);
    b["Tags"] = modeljson::toJson(tags);
    return createHttpPost(objectGuid(ObjectGuid::deleteRequest), std::move(b));
}

// The source may be an object or a message and the destination an object or a tile. All four keys
// are written whichever are given, and nothing here checks that a source or a destination is
// present.
QCoro::Task<APIResult> ObjectAPI::objectCopyRequest(bool copyLink, std::optional<qint64> destinationTileId,
                                                    const std::optional<QString> &destinationObjectId,
                                                    const QString &security,
                                                    const std::optional<QString> &sourceMessageId,
                                                    const std::optional<QString> &sourceObjectId, bool visible)
{
    Json b = Json::object();
    b["SourceObjectID"] = modeljson::toJson(sourceObjectId);
    b["SourceMessageID"] = modeljson::toJson(sourceMessageId);
    b["DestinationObjectID"] = modeljson::toJson(destinationObjectId);
    b["DestinationTileId"] = modeljson::toJson(destinationTileId);
    // Sent as the number 1 or 0, whereas objectSetVisibleRequest sends a boolean; the two are
    // different JSON types and not interchangeable.
    b["Visible"] = visible ? 1 : 0;
    b["Security"] = ss(security);
    b["CopyLink"] = copyLink;
    return createHttpPost(objectGuid(ObjectGuid::objectCopyRequest), std::move(b));
}

// `publishInfo` describes the publication, not the objects being shared: those are named only by
// `objectIds`.
QCoro::Task<APIResult> ObjectAPI::shareObjects(const QStringList &objectIds, const QStringList &destinationIds,
                                               const ObjectModel &publishInfo, bool publishToMoment,
                                               bool publishToProfile, const std::optional<QString> &templateObjectId)
{
    Json b = Json::object();
    b["ObjectIDs"] = modeljson::toJson(objectIds);
    b["DestinationIDs"] = modeljson::toJson(destinationIds);
    b["PublishToMoment"] = publishToMoment;
    b["PublishToProfile"] = publishToProfile;
    // The template goes out twice, here and inside PublishObjectInfo, both times from the same
    // argument so that the two agree.
    b["TemplateObjectID"] = modeljson::toJson(templateObjectId);
    b["PublishObjectInfo"] = publishInfoBody(publishInfo, templateObjectId);
    return createHttpPost(objectGuid(ObjectGuid::shareObjects), std::move(b));
}

QCoro::Task<APIResult> ObjectAPI::setName(const QString &objectId, const QString &name)
{
    Json b = withId(objectId);
    b["Name"] = ss(name);
    return createHttpPost(objectGuid(ObjectGuid::setName), std::move(b));
}

// The body is the same as setName's, key "Name" included; only the endpoint tells the server which
// of the two names is meant.
QCoro::Task<APIResult> ObjectAPI::setNickName(const QString &objectId, const QString &name)
{
    Json b = withId(objectId);
    b["Name"] = ss(name);
    return createHttpPost(objectGuid(ObjectGuid::setNickName), std::move(b));
}

// The tag line travels under the key "Description", the same key the create and update bodies use
// for the object's description.
QCoro::Task<APIResult> ObjectAPI::setNameAndTagLine(const QString &objectId, const QString &name,
                                                    const QString &description)
{
    Json b = withId(objectId);
    b["Name"] = ss(name);
    b["Description"] = ss(description);
    return createHttpPost(objectGuid(ObjectGuid::setNameAndTagLine), std::move(b));
}

// The file's key is "FileID" here, not the "AvatarFileID" of the table. Both keys are sent on
// every call, so setting only a file still sends an AvatarIcon value, and the other way round.
QCoro::Task<APIResult> ObjectAPI::setAvatar(const QString &objectId, const std::optional<QString> &avatarID,
                                            const std::optional<QString> &icon)
{
    Json b = withId(objectId);
    b["FileID"] = modeljson::toJson(avatarID);
    b["AvatarIcon"] = modeljson::toJson(icon);
    return createHttpPost(objectGuid(ObjectGuid::setAvatar), std::move(b));
}

// Coordinates go as given: a 0 stays 0 here, unlike in the create, update and publish bodies,
// where 0 stands for no position and becomes null.
QCoro::Task<APIResult> ObjectAPI::setLocationRequest(const QString &objectId, double latitude, double longitude,
                                                     const std::optional<Json> &extension)
{
    Json b = withId(objectId);
    b["Latitude"] = latitude;
    b["Longitude"] = longitude;
    b["Extension"] = modeljson::toJson(extension);
    return createHttpPost(objectGuid(ObjectGuid::setLocationRequest), std::move(b));
}

QCoro::Task<APIResult> ObjectAPI::setCategoryRequest(const QString &objectId, const QString &categoryId,
                                                     const std::optional<Json> &extension)
{
    Json b = withId(objectId);
    b["CategoryID"] = ss(categoryId);
    b["Extension"] = modeljson::toJson(extension);
    return createHttpPost(objectGuid(ObjectGuid::setCategoryRequest), std::move(b));
}

QCoro::Task<APIResult> ObjectAPI::setAvailableTimeRequest(const QString &objectId, std::optional<qint64> startTime,
                                                          std::optional<qint64> endTime)
{
    // A time not given goes as null: the server reads 0 as a time.
    Json b = withId(objectId);
    // Tests whether a time was given, not its value: an explicit 0 is sent as 0, while the table's
    // rows would turn it into null. The two ends are independent, so a start without an end is
    // possible.
    b["StartTime"] = startTime ? Json(*startTime) : Json();
    b["EndTime"] = endTime ? Json(*endTime) : Json();
    return createHttpPost(objectGuid(ObjectGuid::setAvailableTimeRequest), std::move(b));
}

QCoro::Task<APIResult> ObjectAPI::changeDefaultViewRequest(const QString &objectId, const QString &viewTypeId)
{
    Json b = withId(objectId);
    b["ViewTypeID"] = ss(viewTypeId);
    return createHttpPost(objectGuid(ObjectGuid::changeDefaultViewRequest), std::move(b));
}

// `view` is changed in place: after the call the caller's map also holds the ViewTypeID, replacing
// any it had.
QCoro::Task<APIResult> ObjectAPI::setViewRequest(const QString &objectId, const QString &viewTypeId, Json &view)
{
    // Only a map can take the key; anything else goes as it is.
    if (view.is_object()) view["ViewTypeID"] = ss(viewTypeId);
    Json b = withId(objectId);
    b["ViewTypeID"] = ss(viewTypeId);
    // A copy, not a move, because the caller keeps using its own `view`.
    b["View"] = view;
    return createHttpPost(objectGuid(ObjectGuid::setViewRequest), std::move(b));
}

QCoro::Task<APIResult> ObjectAPI::subscribeRequest(const QString &objectId, qint64 subscribe)
{
    Json b = withId(objectId);
    b["Subscribe"] = subscribe;
    return createHttpPost(objectGuid(ObjectGuid::subscribeRequest), std::move(b));
}

QCoro::Task<APIResult> ObjectAPI::setLikeDislikeRequest(const QString &objectId, bool like)
{
    Json b = withId(objectId);
    b["Like"] = like;
    return createHttpPost(objectGuid(ObjectGuid::setLikeDislikeRequest), std::move(b));
}

// Reads the reactions of one type a page at a time; `skip` is the number already held, so a caller
// holding 40 passes 40 to ask for the next ones.
QCoro::Task<APIResult> ObjectAPI::getListReactionRequest(const QString &objectId, const QString &reactionTypeId,
                                                         qint64 skip)
{
    Json b = withId(objectId);
    b["ReactionTypeID"] = ss(reactionTypeId);
    b["Skip"] = skip;
    // The fixed page size. A caller that works out `skip` from page numbers must count in steps of
    // 20.
    b["Limit"] = 20;
    return createHttpPost(objectGuid(ObjectGuid::getListReactionRequest), std::move(b));
}

// Reduces the answer to a count, so 0 means either no new moments or that the count could not be
// had; callers cannot tell the two apart. Unlike its neighbours this is a coroutine, since it has
// to wait for the answer before reading it.
QCoro::Task<qint64> ObjectAPI::checkNewMomentRequest(qint64 sinceTime)
{
    Json b = Json::object();
    b["SinceTime"] = sinceTime;
    // Awaited outside the try block, so the handler below covers only the reading of the count; an
    // exception thrown by the post itself would pass on to the caller.
    const APIResult result = co_await createHttpPost(objectGuid(ObjectGuid::checkNewMomentRequest), std::move(b));
    if (!result.success) co_return 0;
    // A count that is not an integer counts as none rather than failing the caller.
    try {
        // A missing MomentCount gives the default 0, and {"MomentCount": 3} gives 3.
        co_return json::readInt(result.data, "MomentCount", 0);
    } catch (const KxException &e) {
        Utils::logError(QStringLiteral("(checkNewMomentRequest) : ") + e.message());
        co_return 0;
    }
}

QCoro::Task<APIResult> ObjectAPI::objectRequestAccess(const QString &objectId)
{
    return createHttpPost(objectGuid(ObjectGuid::objectRequestAccess), withId(objectId));
}

QCoro::Task<APIResult> ObjectAPI::triggerTileViewActionRequest(const QString &objectId, qint64 tileId)
{
    Json b = withId(objectId);
    b["TileId"] = tileId;
    return createHttpPost(objectGuid(ObjectGuid::triggerTileViewActionRequest), std::move(b));
}

QCoro::Task<APIResult> ObjectAPI::contactListGroupMemberRequest(const QString &groupId)
{
    return createHttpPost(objectGuid(ObjectGuid::contactListGroupMemberRequest), groupBody(groupId));
}

// Adding and removing use the same body, the group and the contact IDs; only the endpoint decides
// which happens.
QCoro::Task<APIResult> ObjectAPI::contactAddGroupMemberRequest(const QString &groupId, const QStringList &contactIds)
{
    Json b = groupBody(groupId);
    b["ContactIDs"] = modeljson::toJson(contactIds);
    return createHttpPost(objectGuid(ObjectGuid::contactAddGroupMemberRequest), std::move(b));
}

QCoro::Task<APIResult> ObjectAPI::contactRemoveGroupMemberRequest(const QString &groupId, const QStringList &contactIds)
{
    Json b = groupBody(groupId);
    b["ContactIDs"] = modeljson::toJson(contactIds);
    return createHttpPost(objectGuid(ObjectGuid::contactRemoveGroupMemberRequest), std::move(b));
}

QCoro::Task<APIResult> ObjectAPI::objectSetVisibleRequest(const QList<ObjectModelPtr> &objects, bool visible)
{
    return createHttpPost(objectGuid(ObjectGuid::objectSetVisibleRequest),
                          items(objects, [visible](Json &item, const ObjectModel &o) {
                              item["ObjectTypeID"] = ss(o.objectTypeID);
                              item["Visible"] = visible;
                          }));
}

// Takes IDs rather than objects, so it builds its list itself instead of using items(). Nothing is
// skipped: empty or repeated IDs each get their own item.
QCoro::Task<APIResult> ObjectAPI::setEnableFeedbackRequest(const QStringList &objectIds, bool enableFeedback)
{
    Json list = Json::array();
    for (const QString &id : objectIds) {
        Json item = Json::object();
        item["ObjectID"] = ss(id);
        item["EnableFeedback"] = enableFeedback;
        list.push_back(std::move(item));
    }
    Json b = Json::object();
    b["Items"] = std::move(list);
    return createHttpPost(objectGuid(ObjectGuid::setEnableFeedbackRequest), std::move(b));
}

// The order comes from each object's sortOrder, not from its place in the list, so callers must
// set sortOrder before calling.
QCoro::Task<APIResult> ObjectAPI::setOrderRequest(const QList<ObjectModelPtr> &objects)
{
    return createHttpPost(objectGuid(ObjectGuid::setOrderRequest), items(objects, [](Json &item, const ObjectModel &o) {
                              item["ObjectTypeID"] = ss(o.objectTypeID);
                              // 0 means that no order is set and goes as null; other values,
                              // negative ones included, go unchanged.
                              item["Order"] = o.sortOrder == 0 ? Json() : Json(o.sortOrder);
                          }));
}

// Puts all the objects under one category text, key "Category"; this is separate from
// setCategoryRequest, which sends a "CategoryID" for a single object.
QCoro::Task<APIResult> ObjectAPI::setCategorizeRequest(const QList<ObjectModelPtr> &objects, const QString &category)
{
    return createHttpPost(objectGuid(ObjectGuid::setCategorizeRequest),
                          items(objects, [&category](Json &item, const ObjectModel &o) {
                              item["ObjectTypeID"] = ss(o.objectTypeID);
                              item["Category"] = ss(category);
                          }));
}

// Every object gets the same `order`. Unlike in setOrderRequest, the objects' own sortOrder is not
// read and a 0 is sent as 0.
QCoro::Task<APIResult> ObjectAPI::setBookmarkRequest(const QList<ObjectModelPtr> &objects, bool bookmark, qint64 order)
{
    return createHttpPost(objectGuid(ObjectGuid::setBookmarkRequest),
                          items(objects, [bookmark, order](Json &item, const ObjectModel &o) {
                              item["ObjectTypeID"] = ss(o.objectTypeID);
                              item["Bookmark"] = bookmark;
                              item["Order"] = order;
                          }));
}

QCoro::Task<APIResult> ObjectAPI::setMuteRequest(const QList<ObjectModelPtr> &objects, bool mute)
{
    return createHttpPost(objectGuid(ObjectGuid::setMuteRequest),
                          items(objects, [mute](Json &item, const ObjectModel &o) {
                              item["ObjectTypeID"] = ss(o.objectTypeID);
                              item["Mute"] = mute;
                          }));
}

QCoro::Task<APIResult> ObjectAPI::setSecurityRequest(const QList<ObjectModelPtr> &objects, bool isPrivate)
{
    // These items hold only the ID and the security text; the object's type is not sent, unlike in
    // the other batch requests built with items().
    return createHttpPost(objectGuid(ObjectGuid::setSecurityRequest),
                          items(objects, [isPrivate](Json &item, const ObjectModel &) {
                              item["Security"] = isPrivate ? "private" : "public";
                          }));
}

// Only builds text, with no request and no waiting. The token is read at the moment of the call,
// so a stored address keeps the token it was built with; build it again after the token changes.
// With file "f1", object "o1" and no zoom, the part after the token is
// "FileID=f1&Zoom=null&ObjectID=o1&format=json".
QString ObjectAPI::getFileSharedImageUrl(const std::optional<QString> &fileId, const std::optional<QString> &objectId,
                                         const std::optional<QString> &zoom)
{
    return address(EndpointGuid::File::file, {{"Token", TokenProvider::current()},
                                              {"FileID", fileId},
                                              {"Zoom", zoom},
                                              {"ObjectID", objectId},
                                              {"format", QStringLiteral("json")}});
}

// Works like getFileSharedImageUrl, but names a referer instead of a file and uses another
// endpoint. The referer is often an address itself; its "&" and "=" are escaped by the encoding
// and so stay inside the one value.
QString ObjectAPI::getDynamicFileShareImageUrl(const std::optional<QString> &objectId,
                                               const std::optional<QString> &referer,
                                               const std::optional<QString> &zoom)
{
    return address(EndpointGuid::File::dynamicShareImage, {{"Token", TokenProvider::current()},
                                                           {"Referer", referer},
                                                           {"Zoom", zoom},
                                                           {"ObjectID", objectId},
                                                           {"format", QStringLiteral("json")}});
}

} // namespace kx
