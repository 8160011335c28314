/*
 * Reads, writes and merges object records by way of one table, `fields`, that ties a JSON key to a
 * member, a way of reading and a set of uses. fromJson, toJson, fillGapsFrom, updateInfo and
 * updateServerObjectChanged walk or search that table, and std::visit picks the reader or writer
 * that fits the member's type. fromJson also keeps the source map in `raw`, which later tells
 * given fields from missing ones. The rest answers questions about ownership, roles and sort order
 * from the members.
 */
#include "models/object_model.h"
#include "platform/json_input.h"

#include "helpers/string_helper.h"
#include "models/cache_lookup.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/model_json.h"

#include <type_traits>
#include <variant>

namespace kx {

using namespace kx::json;
using namespace kx::modeljson;

namespace {

// Puts the larger number first: compareDesc(5, 3) is -1, so 5 sorts before 3.
int compareDesc(qint64 mine, qint64 theirs) { return mine > theirs ? -1 : (mine < theirs ? 1 : 0); }

const QString &signedInObjectId() { return Data::user()->objectID; }

// How a field is read from a server or store map.
enum class Read {
    Typed,    // the typed reader: missing or null gives the default, a wrong type throws
    Lower,    // any value in its text form, lower-cased
    NullText, // the same, and the text "null" when missing or null
    Lenient,  // an integer, and 0 for anything else: the server has sent this one in other forms
    Always,   // an optional that holds the default (or an empty list) rather than nothing
};

// Where a field goes besides the store form, which holds every field.
enum Use : unsigned {
    Short = 1,         // toShortJson
    Channel = 2,       // toChannelJson
    Refreshed = 4,     // taken from a fresher copy by updateInfo
    Merged = 8,        // taken from a server change map, by its type
    MergedAsText = 16, // the same, a null giving empty text rather than nothing
};

using O = ObjectModel;
using Member = std::variant<QString O::*, qint64 O::*, double O::*, std::optional<QString> O::*,
                            std::optional<qint64> O::*, std::optional<QStringList> O::*, std::optional<Json> O::*>;

// One row of the table. A new row is at once read by fromJson, filled by fillGapsFrom and written
// by toJson; the other paths need a flag in `uses`. The type held by `member` decides which
// readField overload runs, and not every overload looks at `read`, `def` and `alias`.
struct ObjectField {
    const char *key;
    Member member;
    Read read = Read::Typed;
    unsigned uses = 0;
    const char *def = nullptr;   // the text a missing value gives
    const char *alias = nullptr; // the older key read when this one is missing
};

// Every field in the order of the store form.
constexpr ObjectField fields[] = {
    {"ObjectID", &O::objectID, Read::Typed, Short | Channel},
    {"ObjectTypeID", &O::objectTypeID, Read::Typed, Short | Channel},
    {"ObjectOwnerID", &O::objectOwnerID, Read::Typed, Short | Channel},
    {"ObjectOwnerSeenTime", &O::objectOwnerSeenTime, Read::Typed, Refreshed},
    {"ObjectOwnerOnlineStatus", &O::objectOwnerOnlineStatus, Read::Lower, Refreshed, "offline"},
    {"ParentID", &O::parentID, Read::Typed, Short | Channel},
    {"Name", &O::name, Read::Typed, Short | Channel | Refreshed | Merged},
    {"Description", &O::description, Read::Typed, Short | Channel | Refreshed | Merged},
    {"ViewID", &O::viewID, Read::Typed, Short | Refreshed | Merged},
    {"Latitude", &O::latitude, Read::Typed, Refreshed | Merged},
    {"Longitude", &O::longitude, Read::Typed, Refreshed | Merged},
    {"Security", &O::security, Read::Lower, Refreshed | Merged, "private"},
    {"Verify", &O::verify, Read::NullText, Refreshed | Merged},
    {"Editable", &O::editable, Read::Typed, Refreshed | Merged},
    {"Visible", &O::visible, Read::Typed, Refreshed | Merged},
    {"SortOrder", &O::sortOrder, Read::Typed, Refreshed},
    {"EnableFeedback", &O::enableFeedback, Read::Typed, Refreshed | Merged},
    {"ViewCount", &O::viewCount, Read::Typed, Refreshed | Merged},
    {"LikeCount", &O::likeCount, Read::Typed, Refreshed | Merged},
    {"DislikeCount", &O::dislikeCount, Read::Typed, Refreshed | Merged},
    {"CommentCount", &O::commentCount, Read::Typed, Refreshed | Merged},
    {"LockComment", &O::lockComment, Read::Typed, Refreshed | Merged},
    {"Distance", &O::distance, Read::Typed, Refreshed},
    {"SearchDistance", &O::searchDistance, Read::Typed, Refreshed},
    {"Muted", &O::muted, Read::Typed, Refreshed},
    {"Tag", &O::tag, Read::Typed, Refreshed},
    {"BookmarkOrder", &O::bookmarkOrder, Read::Typed, Refreshed, nullptr, "PinOrder"},
    {"CategoryID", &O::categoryID, Read::Typed, Refreshed | Merged},
    {"Searchable", &O::searchable, Read::Typed, Refreshed | Merged},
    {"SearchTerm", &O::searchTerm, Read::Typed, Refreshed},
    {"SearchKeywords", &O::searchKeywords, Read::Always, Refreshed},
    {"UpdatedAt", &O::updatedAt, Read::Lenient, Refreshed | Merged},
    {"Extension", &O::extension, Read::Typed, Refreshed | Merged},
    {"AvatarID", &O::avatarID, Read::Typed, Short | Channel | Refreshed | MergedAsText},
    {"ContentConversationID", &O::contentConversationID, Read::Typed, Short},
    {"ReactionConversationID", &O::reactionConversationID, Read::Typed, Short},
    {"ViewTypeID", &O::viewTypeID, Read::Always, Short, DefaultViewTypeID.data()},
    {"OnlineStatus", &O::onlineStatus, Read::NullText, Refreshed},
    {"KavendrixId", &O::kavendrixId, Read::Typed, Short},
    {"LastSeen", &O::lastSeen},
    {"AvatarUpdatedAt", &O::avatarUpdatedAt},
    {"StartTime", &O::startTime, Read::Typed, Merged},
    {"EndTime", &O::endTime, Read::Typed, Merged},
    {"NickName", &O::nickName},
    {"IsContact", &O::isContact},
    // Subscribe and SubscribeCount are refreshed together.
    {"Subscribe", &O::subscribe, Read::Typed, Refreshed | Merged},
    {"CreatedAt", &O::createdAt, Read::Typed, Merged},
    {"AccessRole", &O::accessRole, Read::Typed, Merged},
    {"SubscribeCount", &O::subscriberCount, Read::Typed, Refreshed | Merged},
    {"Members", &O::members},
    {"AvatarIcon", &O::avatarIcon, Read::Typed, Short | Channel | Refreshed | Merged},
};

QString defText(const ObjectField &f) { return f.def ? QString::fromLatin1(f.def) : QString(); }

// The older key counts only when the present one is missing or null: with both BookmarkOrder and
// PinOrder set, BookmarkOrder wins.
std::string_view keyIn(const Json &m, const ObjectField &f) { return f.alias && !find(m, f.key) ? f.alias : f.key; }

void readField(const Json &m, const ObjectField &f, QString &out)
{
    // The two lenient forms read f.key alone; an alias works only with the typed form below.
    if (f.read == Read::Lower)
        out = lowerText(m, f.key, defText(f));
    else if (f.read == Read::NullText)
        out = textOrNull(m, f.key).toLower();
    else
        out = readString(m, keyIn(m, f), defText(f));
}

void readField(const Json &m, const ObjectField &f, qint64 &out)
{
    if (f.read != Read::Lenient) {
        out = readInt(m, keyIn(m, f));
        return;
    }
    // A text such as "123" or a fraction such as 12.5 gives 0 here instead of throwing.
    const Json *v = find(m, f.key);
    out = v && v->is_number_integer() ? v->get<qint64>() : 0;
}

// This overload and the next two go by the key alone, so a read mode, default or alias in such a
// row would have no effect.
void readField(const Json &m, const ObjectField &f, double &out) { out = readFloat(m, f.key); }
void readField(const Json &m, const ObjectField &f, std::optional<qint64> &out) { out = optInt(m, f.key); }
void readField(const Json &m, const ObjectField &f, std::optional<Json> &out) { out = optMap(m, f.key); }

void readField(const Json &m, const ObjectField &f, std::optional<QString> &out)
{
    out = optString(m, f.key);
    // Replaces only a missing value. ViewTypeID takes its default this way, and AvatarID takes
    // empty text when it is merged from a null.
    if (!out && f.read == Read::Always) out = defText(f);
}

void readField(const Json &m, const ObjectField &f, std::optional<QStringList> &out)
{
    out = optStringList(m, f.key);
    if (!out && f.read == Read::Always) out = QStringList();
}

// A server change is read by the field's type alone.
template <typename T>
void mergeField(const Json &m, const ObjectField &f, T &out)
{
    // Works on a changed copy of the row. With Typed in place of Lower, Security is stored in the
    // case the server sent, though a null still gives "private" because `def` is kept. UpdatedAt
    // is no longer lenient here, so a wrong type throws instead of giving 0.
    ObjectField typed = f;
    typed.read = f.uses & MergedAsText ? Read::Always : Read::Typed;
    typed.alias = nullptr;
    readField(m, typed, out);
}

// Plain numbers are split off because they would convert equally well to several of the optional
// toJson overloads, and the call would be ambiguous.
template <typename T>
Json fieldValue(const T &v)
{
    if constexpr (std::is_arithmetic_v<T>)
        return Json(v);
    else
        return modeljson::toJson(v);
}

// The fields of `use` (every field for 0), in store order.
Json writeFields(const ObjectModel &o, unsigned use)
{
    // Chosen fields are written even when they hold nothing, as null, so the set of keys depends
    // on `use` and not on the object. fillGapsFrom relies on this for the full form.
    Json j = Json::object();
    for (const ObjectField &f : fields)
        if (use == 0 || (f.uses & use)) std::visit([&](auto member) { j[f.key] = fieldValue(o.*member); }, f.member);
    return j;
}

// Null for a key that a server change may not touch, such as ObjectID or ParentID.
const ObjectField *mergedField(std::string_view key)
{
    for (const ObjectField &f : fields)
        if ((f.uses & (Merged | MergedAsText)) && key == f.key) return &f;
    return nullptr;
}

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

// The map is shared, not copied: it becomes `raw`, and fillGapsFrom later writes into it, which
// other holders of the pointer will see. A null pointer counts as an empty map, so the fields take
// their defaults.
ObjectModelPtr ObjectModel::fromJson(std::shared_ptr<Json> map)
{
    if (!map) map = std::make_shared<Json>(Json::object());
    json::requireObject(*map, "object");
    auto o = std::make_shared<ObjectModel>();
    for (const ObjectField &f : fields)
        std::visit([&](auto member) { readField(*map, f, o.get()->*member); }, f.member);
    // Moved only after the loop, which still reads through `map`.
    o->raw = std::move(map);
    return o;
}

bool ObjectModel::fillGapsFrom(const ObjectModel &held)
{
    // `raw` is the record of what was given; without it a missing field cannot be told from one
    // holding its default.
    if (!raw || this == &held) return false;
    const Json full = held.toJson();
    bool filled = false;
    for (const ObjectField &f : fields) {
        // Being there is what counts, not the value: a key sent as null is an answer and is not
        // filled. An older key counts as well, so a map with PinOrder keeps its own bookmark
        // order.
        if (raw->contains(f.key) || (f.alias && raw->contains(f.alias))) continue;
        auto it = full.find(f.key);
        if (it == full.end()) continue;
        (*raw)[f.key] = *it;
        // Read back from `raw` in the usual way, so the member and the map agree, and a second
        // call finds the key there and leaves it alone.
        std::visit([&](auto member) { readField(*raw, f, this->*member); }, f.member);
        filled = true;
    }
    return filled;
}

ObjectModelPtr ObjectModel::empty(const QString &id)
{
    return std::make_shared<ObjectModel>(id, QString(), QString(), QString(), QString());
}

Json ObjectModel::toJson() const { return writeFields(*this, 0); }

QString ObjectModel::toString() const { return dump(toJson()); }

Json ObjectModel::toShortJson() const { return writeFields(*this, Short); }

Json ObjectModel::toChannelJson() const { return writeFields(*this, Channel); }

ObjectModelPtr ObjectModel::copy() const
{
    // The new object belongs to the signed-in user and starts with no id, type or parent. Fields
    // not set below, among them avatarID, the counters and `raw`, are not taken from the source.
    auto c = std::make_shared<ObjectModel>(QString(), signedInObjectId(), QString(), QString(), viewID);
    // The name as shown is stored, since it is looked up with the source's id and type, which the
    // copy does not have.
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
    // Domain has no row in the table, so it is read from the source map each time and is not part
    // of toJson.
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
    // Wrapping the value in a map of one key lets the typed readers check it and use the field's
    // name in errors. The names taken here are the member names, such as "enableFeedback", not the
    // store keys.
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

bool ObjectModel::isOwner() const { return objectOwnerID == signedInObjectId(); }

bool ObjectModel::isMyProfile() const
{
    const QString &me = signedInObjectId();
    if (objectID == me) return true;
    // A profile is one's own when its owner and its parent are both the signed-in user; owning a
    // profile that sits under another parent is not enough.
    return objectTypeID == ObjectTypes::Profile && objectOwnerID == parentID && objectOwnerID == me;
}

bool ObjectModel::isAccessRoleOwner() const { return accessRole.toLower() == QLatin1String("owner"); }
bool ObjectModel::isAccessRoleAdmin() const { return accessRole.toLower() == QLatin1String("admin"); }

bool ObjectModel::isAccessRoleEditable() const
{
    // The owner may edit whatever accessRole says, even when it is empty.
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

// Lower-cased here because mergeField and assign store the text in the case it came in.
bool ObjectModel::isPublicSecurity() const { return security.toLower() == QLatin1String("public"); }

bool ObjectModel::isVerified() const { return verify == QLatin1String("1") || verify == QLatin1String("verified"); }

bool ObjectModel::isVisibleEnableFeedBackAction() const
{
    // These kinds are ruled out before ownership is looked at, so even the owner gets false for
    // them.
    if (isChatP2P() || isChatGroup() || isChatTemplate() || objectTypeID == ObjectTypes::Restricted
        || objectTypeID == ObjectTypes::Tunnel)
        return false;
    // An object of type User is left out of the owner's shortcut and is decided by its
    // enableFeedback at the end.
    if (isOwner() && objectTypeID != ObjectTypes::User) return true;
    if (isChatChannel()) {
        if (isAccessRoleEditable()) return true;
        // Asked only when the object's own owner and role did not settle it. The conversation may
        // not be cached, and then enableFeedback decides.
        auto conversation = CacheLookup::current().conversation(objectID);
        if (conversation && conversation->isOwner()) return true;
    }
    return enableFeedback == 1;
}

int ObjectModel::sortCompareTo(const ObjectModel &other) const
{
    // updatedAt only breaks ties: with sort orders 2 and 2 and dates 100 and 300 the result is 1,
    // so the newer object comes first.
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
    // Sort order runs from high to low but names run upwards. The display names are looked up only
    // on a tie, and as case counts, "Zoe" comes before "anna".
    const int c = compareDesc(sortOrder, other.sortOrder);
    if (c != 0) return c;
    const int byName = QString::compare(displayName(), other.displayName(), Qt::CaseSensitive);
    // Brings QString::compare, which promises only a sign, to the -1, 0 and 1 of the other
    // comparisons.
    return byName < 0 ? -1 : (byName > 0 ? 1 : 0);
}

void ObjectModel::updateServerObjectChanged(const Json &map)
{
    if (!map.is_object()) return;
    // Only keys in the change are touched; other members keep their values, where a full read
    // would reset them to defaults. A wrong type throws and leaves the keys before it applied.
    // `raw` is not updated.
    for (auto it = map.begin(); it != map.end(); ++it) {
        const ObjectField *f = mergedField(it.key());
        if (!f) continue;
        // The field readers take a map and a key, so the entry is wrapped into a map of its own.
        const Json one = {{it.key(), it.value()}};
        std::visit([&](auto member) { mergeField(one, *f, this->*member); }, f->member);
    }
}

void ObjectModel::updateInfo(const ObjectModel &other)
{
    if (other.objectID != objectID) return;
    // Values are copied as they stand, so an empty or default one in `other` overwrites what is
    // held here, unlike in fillGapsFrom. Fields without the flag, such as parentID, lastSeen and
    // accessRole, stay, and so does `raw`.
    for (const ObjectField &f : fields)
        if (f.uses & Refreshed) std::visit([&](auto member) { this->*member = other.*member; }, f.member);
}

} // namespace kx
