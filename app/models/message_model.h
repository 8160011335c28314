#pragma once
// One protocol message: a chat message, a client event or a server event.
// It keeps the whole message map (`raw`) and parses only what every message
// has; `toJson` hands back that very map.
#include "platform/json.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace kx {

// Message kinds ("TypeID") that the record itself tests.
namespace MessageKinds {
inline constexpr QLatin1String TypeDeletedMessage{"33cacc84-597b-4daf-855d-b0d762b807c7"};
inline constexpr QLatin1String TypeFiles{"1403842a-bc4f-4fda-bfb3-2da5a30833d6"};
inline constexpr QLatin1String TypePhotos{"969b986d-37c5-4e2e-bc59-944a3bc77cbc"};
inline constexpr QLatin1String TypeForm{"457d1d4f-c982-4caf-bcc4-4b435860efa3"};
inline constexpr QLatin1String TypeFormTextField{"590e4e6c-2c5d-47e8-8f38-311d5a299ee7"};
inline constexpr QLatin1String TypeContact{"22f2f2a0-dc6b-11ea-b0dc-15ace38c5d15"};
inline constexpr QLatin1String TypeLocation{"4bdd5f50-dc68-11ea-9fce-5302a705e738"};
inline constexpr QLatin1String TypeAppointment{"edaca541-7ec2-438e-9e32-ba4bb9e84517"};
inline constexpr QLatin1String TypeWebView{"d4fc2714-de91-4067-8a33-2ce1fd42a71f"};
inline constexpr QLatin1String TypeChannel{"f206be59-45b6-434b-afb4-863951c014a6"};
inline constexpr QLatin1String TypeCalendarDay{"c426b6a6-8f24-4e20-b84d-38630b682179"};
inline constexpr QLatin1String TypeCalendarMonth{"2dd36694-2455-4023-8fbc-c293f2bba86c"};
} // namespace MessageKinds

// Index order is what the local store keeps.
enum class MessageType { Client, Server, Chat };
enum class MessageStatus { Sending, Sent, Error, Unknown };
enum class MessageEvent {
    Contact_Changed,
    Profile_Changed,
    Contact_Online,
    Contact_Offline,
    Conversation_Created,
    Conversation_Changed,
    Conversation_Deleted,
    Conversation_MemberLeft,
    Conversation_MemberAdded,
    Conversation_MemberRemoved,
    Deprecated,
    VideoCall,
    Info,
    Version,
    Seen,
    Typing,
    Other,
    User_Avatar_Changed,
    User_Cover_Changed,
    Conversation_Avatar_Changed,
    Delete_Message,
    React_Message,
    Update_Message,
    Pin_Message,
    Unpin_Message,
    System,
    Forward_Message
};
inline constexpr int MessageTypeCount = 3;
inline constexpr int MessageStatusCount = 4;
inline constexpr int MessageEventCount = 27;

// Value names ("Sent"), debugging texts ("MessageStatus.Sent") and the
// case-insensitive match of a name (nothing when no value has that name).
QString enumName(MessageType v);
QString enumName(MessageStatus v);
QString enumName(MessageEvent v);
QString debugText(MessageType v);
QString debugText(MessageStatus v);
QString debugText(MessageEvent v);
std::optional<MessageType> parseMessageType(const QString &name);
std::optional<MessageStatus> parseMessageStatus(const QString &name);
std::optional<MessageEvent> parseMessageEvent(const QString &name);

class MessageModel;
using MessageModelPtr = std::shared_ptr<MessageModel>;

class MessageModel {
public:
    QString receiverID;
    QString conversationID;
    QString messageID;
    QString senderID;
    MessageType type = MessageType::Chat;
    MessageEvent event = MessageEvent::Info;
    QString bodyTypeID;
    QString body;
    QString uuid;
    qint64 unixTime = 0;
    qint64 updatedAt = 0;
    MessageStatus status = MessageStatus::Unknown;
    Json raw = Json::object();
    QString description;
    std::optional<QStringList> availableReactions;
    // A text of it (Body, Description, Html) was longer than the client
    // takes: it was dropped on reading, and the message shows so instead.
    bool tooLong = false;

    // The record of a message map; that map becomes `raw`. A present
    // "UnixTime" or "UpdatedAt" that is not an integer throws JsonTypeError.
    // Texts over limits::kMessageTextMaxBytes (also of the quoted message)
    // are emptied in `raw` and "TooLong" is set there, so the stored
    // message reads back the same.
    static MessageModelPtr fromJson(Json &&map);
    // The same from a map left as it is (its long texts are not copied).
    static MessageModelPtr fromJson(const Json &map);
    // The record of JSON text; a failure is printed and gives the empty message.
    static MessageModelPtr fromStringJson(const QString &text);

    // Writes "Status" and "AvailableReactions" into `raw` and returns `raw` itself.
    Json &toJson();
    QString toString();

    int compareTo(const MessageModel &other) const; // earlier first

    bool isOwner() const;
    bool isDeletedMessage() const { return bodyTypeID == MessageKinds::TypeDeletedMessage; }
    bool isUploadedFailed() const;
    void setUploadedStatus(qint64 value);
    bool isNotified() const;
    void setNotify(qint64 value);
    void updateUnixTime(qint64 value);
    QString getMessageDescription() const { return description.isEmpty() ? body : description; }
    bool isSubmitterFormMessage() const;

    // Never accepted by the server and under 24 whole hours old: to be sent again.
    bool isMissedMessage() const;
    // Never accepted and 24 whole hours old or more: failed for good.
    bool isErrorMessage() const;
    bool enableEdit() const;

    // Equal when both `uuid` and `messageID` are.
    friend bool operator==(const MessageModel &a, const MessageModel &b)
    {
        return a.uuid == b.uuid && a.messageID == b.messageID;
    }
};

size_t qHash(const MessageModel &m, size_t seed = 0) noexcept;

} // namespace kx
