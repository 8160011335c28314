#pragma once
// The record of every entity of the service that is not a message: accounts,
// profiles, chats, groups, channels, templates, buckets, files, events ...
// Its kind is `objectTypeID`; the kind and role tests, sort orders and the
// merging of server changes are members here too.
#include "platform/json.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <any>
#include <memory>
#include <optional>

namespace kx {

// Object type identifiers, compared as exact text.
namespace ObjectTypes {
inline constexpr QLatin1String User{"d3dcc4c3-45e9-4160-bed4-a36be214471d"};
inline constexpr QLatin1String Profile{"6de7b9b0-6884-4b9f-984c-ce0ab92b0d9f"};
inline constexpr QLatin1String ChatP2P{"b7da36a8-6177-45b5-bf5b-df45ada84357"};
inline constexpr QLatin1String Group{"24c0c6ac-101b-460c-b34d-3de1163f2058"};
inline constexpr QLatin1String Channel{"6f016f95-2bd1-4311-bfc4-c09b7ef61f7e"};
inline constexpr QLatin1String ChatTemplate{"3b22c714-ce66-491d-a9b5-d38bf13240db"};
inline constexpr QLatin1String UserGroup{"07cb799f-1551-4c93-b967-3b165da17fcc"};
inline constexpr QLatin1String MomentBucket{"7d4d8b5d-27ed-4e69-a31a-803111c2dfc2"};
inline constexpr QLatin1String Bucket{"0b508c3f-e69e-4ba6-aeb7-ad32597cd20d"};
inline constexpr QLatin1String ProfileItemBucket{"d6aa23a5-37d4-4035-8900-aeabf75eebd9"};
inline constexpr QLatin1String ForeignBucket{"fd16fb64-e123-489a-ab1b-d042849d443c"};
inline constexpr QLatin1String BucketTemplate{"58990b1b-566c-4c3a-bdb6-0d8e4ba93755"};
inline constexpr QLatin1String Event{"c95f8b8c-0c0a-45fe-a8b1-e9d63f308592"};
inline constexpr QLatin1String File{"4030e8d9-c696-4836-962f-6e13955832e0"};
inline constexpr QLatin1String Tunnel{"f8d5566e-ce54-4892-9722-e02914736666"};
inline constexpr QLatin1String Restricted{"d3644894-011f-4b10-8171-f8a8de6a6701"};
inline constexpr QLatin1String Joinable{"b47e8ac9-67fc-4141-95d3-ae9e62d4f5cd"};
} // namespace ObjectTypes

// The view type an object read without "ViewTypeID" gets.
inline constexpr QLatin1String DefaultViewTypeID{"5ea80c04-6f5b-4d1a-a917-f2d050fbd113"};

class ObjectModel;
using ObjectModelPtr = std::shared_ptr<ObjectModel>;

class ObjectModel {
public:
    ObjectModel() = default;
    ObjectModel(QString objectID, QString objectOwnerID, QString objectTypeID, QString parentID, QString viewID);

    // The record of a server or store map; `raw` is that very map.
    static ObjectModelPtr fromJson(std::shared_ptr<Json> map);
    static ObjectModelPtr fromJson(Json map);
    // Required values empty (but `objectID`), every other field at its default.
    static ObjectModelPtr empty(const QString &objectID = {});

    // A record read from a map that lacks keys (a short copy inside another
    // answer) takes those fields from `held`, the fuller record of the same
    // object, so it never replaces it with less. True when it took any.
    bool fillGapsFrom(const ObjectModel &held);

    // The 51-key store form, in field order; `raw` is neither read nor written.
    Json toJson() const;
    QString toString() const;
    // Short form inside outgoing messages and tile-board edits (13 keys).
    Json toShortJson() const;
    // Form of a channel inside channel payloads (8 keys).
    Json toChannelJson() const;
    // The template copy made by "save as template".
    ObjectModelPtr copy() const;

    QString displayName() const;
    QString accDomain() const;
    // Relative times of `updatedAt` and `lastSeen`.
    QString getLatestTimeFormatted() const;
    QString getLastSeenFormatted() const;
    bool haveAvatar() const;

    // Assignment through a field name, as untyped callers do it: "security"
    // and "tag" take text, "enableFeedback", "visible" and "muted" integers.
    // A value of another type throws JsonTypeError; other names throw KxException.
    void assign(std::string_view field, const Json &value);

    // Kind tests.
    bool isChatP2P() const { return objectTypeID == ObjectTypes::ChatP2P; }
    bool isChatGroup() const { return objectTypeID == ObjectTypes::Group; }
    bool isChatChannel() const { return objectTypeID == ObjectTypes::Channel; }
    bool isChat() const { return isChatP2P() || isChatGroup() || isChatChannel(); }
    bool isChatTemplate() const { return objectTypeID == ObjectTypes::ChatTemplate; }
    bool isUserGroup() const { return objectTypeID == ObjectTypes::UserGroup; }
    bool isMomentBucket() const { return objectTypeID == ObjectTypes::MomentBucket; }
    bool isBucket() const
    {
        return isMomentBucket() || objectTypeID == ObjectTypes::Bucket
               || objectTypeID == ObjectTypes::ProfileItemBucket;
    }
    bool isBucketTemplate() const { return objectTypeID == ObjectTypes::BucketTemplate; }
    bool isFile() const { return objectTypeID == ObjectTypes::File; }

    // Ownership, role and state tests (against the signed-in user, Data::user()).
    bool isOwner() const;
    bool isMyProfile() const;
    bool isAccessRoleOwner() const;
    bool isAccessRoleAdmin() const;
    bool isAccessRoleEditable() const;
    bool isAccessViewer() const;
    bool isPublicSecurity() const;
    bool isVerified() const;
    bool isVisibleEnableFeedBackAction() const;

    // Comparators: negative when this object sorts first.
    int sortCompareTo(const ObjectModel &other) const;
    int bookmarkCompareTo(const ObjectModel &other) const;
    int momentCompareTo(const ObjectModel &other) const;
    int compareTo(const ObjectModel &other) const;
    int tileSortCompareTo(const ObjectModel &other) const;
    int contactCompareTo(const ObjectModel &other) const;

    // Merges a server change map (null changes nothing). A value of the wrong
    // type throws JsonTypeError at its key; keys before it stay applied.
    void updateServerObjectChanged(const Json &map);
    // Takes the server-side fields of a fresher copy of the same object.
    void updateInfo(const ObjectModel &other);

    // Fields, in the order of the store form.
    QString objectID;
    QString objectTypeID;
    QString objectOwnerID;
    qint64 objectOwnerSeenTime = 0;
    QString objectOwnerOnlineStatus = QStringLiteral("offline");
    QString parentID;
    QString name;
    QString description;
    QString viewID;
    double latitude = 0.0;
    double longitude = 0.0;
    QString security = QStringLiteral("private");
    QString verify;
    qint64 editable = 0;
    qint64 visible = 0;
    qint64 sortOrder = 0;
    qint64 enableFeedback = 0;
    qint64 viewCount = 0;
    qint64 likeCount = 0;
    qint64 dislikeCount = 0;
    qint64 commentCount = 0;
    qint64 lockComment = 0;
    double distance = 0.0;
    double searchDistance = 0.0;
    qint64 muted = 0;
    QString tag;
    qint64 bookmarkOrder = 0;
    QString categoryID;
    qint64 searchable = 0;
    QString searchTerm;
    std::optional<QStringList> searchKeywords;
    qint64 updatedAt = 0;
    std::optional<Json> extension;
    std::optional<QString> avatarID;
    std::optional<QString> contentConversationID;
    std::optional<QString> reactionConversationID;
    std::optional<QString> viewTypeID;
    QString onlineStatus;
    QString kavendrixId;
    qint64 lastSeen = 0;
    qint64 avatarUpdatedAt = 0;
    qint64 startTime = 0;
    qint64 endTime = 0;
    QString nickName;
    std::optional<qint64> isContact;
    std::optional<qint64> subscribe;
    qint64 createdAt = 0;
    QString accessRole;
    std::optional<qint64> subscriberCount;
    std::optional<QStringList> members;
    std::optional<QString> avatarIcon;

    // Never written to JSON.
    std::shared_ptr<Json> raw; // the parsed map itself after fromJson
    std::any attachment;       // a record attached by code that builds the object (an access entry)
    std::optional<QString> profileObjectID;
    qint64 tilePosition = 0;
    std::optional<QString> listName;
};

} // namespace kx
