/*
 * Turns message maps into records and keeps the two together. Reading first empties overlong texts
 * and removes PINs, then copies the common values into fields, and finally moves the map into raw.
 * From then on raw holds marks such as "UploadedStatus" and "Notify", while the fields serve
 * ordering, equality and the state tests. Before handing raw out, toJson refreshes only the status
 * and the reactions, so a change to another field has to be written to raw as well, as
 * updateUnixTime does.
 */
#include "models/message_model.h"

#include "helpers/utils.h"
#include "models/data.h"
#include "models/model_json.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "platform/input_limits.h"
#include "platform/time_span.h"
#include "platform/uuid.h"

#include <QDebug>
#include <QHash>
#include <algorithm>
#include <array>

namespace kx {

using namespace kx::json;

namespace {

// The enum value is the index into its table, so names must stay in the order of the enum. A
// surplus name does not compile, but a missing one leaves a null pointer at the end of the array.
const std::array<const char *, MessageTypeCount> typeNames = {"Client", "Server", "Chat"};
const std::array<const char *, MessageStatusCount> statusNames = {"Sending", "Sent", "Error", "Unknown"};
const std::array<const char *, MessageEventCount> eventNames = {"Contact_Changed",
                                                                "Profile_Changed",
                                                                "Contact_Online",
                                                                "Contact_Offline",
                                                                "Conversation_Created",
                                                                "Conversation_Changed",
                                                                "Conversation_Deleted",
                                                                "Conversation_MemberLeft",
                                                                "Conversation_MemberAdded",
                                                                "Conversation_MemberRemoved",
                                                                "Deprecated",
                                                                "VideoCall",
                                                                "Info",
                                                                "Version",
                                                                "Seen",
                                                                "Typing",
                                                                "Other",
                                                                "User_Avatar_Changed",
                                                                "User_Cover_Changed",
                                                                "Conversation_Avatar_Changed",
                                                                "Delete_Message",
                                                                "React_Message",
                                                                "Update_Message",
                                                                "Pin_Message",
                                                                "Unpin_Message",
                                                                "System",
                                                                "Forward_Message"};

// The index of the match becomes the enum value: "sent" matches entry 1 of the status names and
// gives MessageStatus::Sent. Ignoring case is what lets the lower-case status written by toJson be
// read back.
template <typename E, size_t N>
std::optional<E> parseName(const std::array<const char *, N> &names, const QString &name)
{
    for (size_t i = 0; i < N; ++i)
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return E(i);
    return std::nullopt;
}

// Ids are lowered on reading because they are later compared exactly, for instance with the
// lower-case constants in MessageKinds.
QString lowerCaseTextOf(const Json &map, std::string_view key)
{
    const Json *v = find(map, key);
    return v ? asText(*v).toLower() : QString();
}

constexpr qint64 hourMs = 3600 * 1000;

constexpr std::array<std::string_view, 3> kTexts = {"Body", "Description", "Html"};
constexpr std::array<std::string_view, 2> kQuoted = {"ReplyMessage", "ForwardMessage"};

// The size counts bytes, not characters, so text outside ASCII reaches the limit sooner. A text of
// exactly the limit is kept, and a value that is not text is never too long.
bool isLongText(std::string_view key, const Json &value)
{
    return std::find(kTexts.begin(), kTexts.end(), key) != kTexts.end() && value.is_string()
           && qint64(value.get_ref<const std::string &>().size()) > limits::kMessageTextMaxBytes;
}

// Empties the texts of `map` over the limit, before anything reads them;
// whether it has (or had, as stored) one.
bool dropLongTexts(Json &map)
{
    bool dropped = false;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!isLongText(it.key(), it.value())) continue;
        it.value() = "";
        dropped = true;
    }
    // The mark is added after the loop so that the map does not grow while it is being walked.
    if (dropped) map["TooLong"] = true;
    // The mark is read back instead of returning `dropped`: when a shortened message is loaded
    // again its text is already "", and only the stored mark tells that something was left out.
    const Json *mark = find(map, "TooLong");
    return mark && mark->is_boolean() && mark->get<bool>();
}

// A copy of a message map, its (and its quoted message's) texts over the
// limit left out: they would be dropped anyway.
Json copyWithoutLongTexts(const Json &map, bool quoted = false)
{
    Json copy = Json::object();
    bool dropped = false;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (isLongText(it.key(), it.value())) {
            copy[it.key()] = "";
            dropped = true;
        } else if (!quoted && it.value().is_object()
                   && std::find(kQuoted.begin(), kQuoted.end(), it.key()) != kQuoted.end()) {
            // The descent ends after one level: a message quoted inside the quoted message is
            // copied whole.
            copy[it.key()] = copyWithoutLongTexts(it.value(), true);
        } else {
            copy[it.key()] = it.value();
        }
    }
    // Without the mark in the copy, dropLongTexts would later find only "" and could not tell that
    // a text had been too long.
    if (dropped) copy["TooLong"] = true;
    return copy;
}

} // namespace

// The table is indexed unchecked, so the value must be one of the declared enumerators.
QString enumName(MessageType v) { return QLatin1String(typeNames[size_t(v)]); }
QString enumName(MessageStatus v) { return QLatin1String(statusNames[size_t(v)]); }
QString enumName(MessageEvent v) { return QLatin1String(eventNames[size_t(v)]); }
QString debugText(MessageType v) { return QStringLiteral("MessageType.") + enumName(v); }
QString debugText(MessageStatus v) { return QStringLiteral("MessageStatus.") + enumName(v); }
QString debugText(MessageEvent v) { return QStringLiteral("MessageEvent.") + enumName(v); }
std::optional<MessageType> parseMessageType(const QString &name) { return parseName<MessageType>(typeNames, name); }
std::optional<MessageStatus> parseMessageStatus(const QString &name)
{
    return parseName<MessageStatus>(statusNames, name);
}
std::optional<MessageEvent> parseMessageEvent(const QString &name) { return parseName<MessageEvent>(eventNames, name); }

MessageModelPtr MessageModel::fromJson(const Json &map)
{
    if (!map.is_object()) throw JsonTypeError("message", "object", map);
    // The copy is a temporary and therefore selects the Json && overload. Passed as a named
    // variable it would select this overload again and recurse without end.
    return fromJson(copyWithoutLongTexts(map));
}

MessageModelPtr MessageModel::fromJson(Json &&map)
{
    if (!map.is_object()) throw JsonTypeError("message", "object", map);
    auto m = std::make_shared<MessageModel>();
    // This has to come before body and description are read below, or the fields would take the
    // long text that raw no longer has.
    m->tooLong = dropLongTexts(map);
    // A form answer's PIN is for the server alone: never cached, never drawn.
    map.erase("PinCode");
    // The quoted message is read from `raw` when shown.
    for (const std::string_view quoted : kQuoted)
        if (const auto it = map.find(std::string(quoted)); it != map.end() && it->is_object()) {
            // The result is ignored on purpose of scope: a long quoted text marks the quoted map,
            // not tooLong of this record.
            dropLongTexts(*it);
            it->erase("PinCode");
        }
    const auto text = [&map](std::string_view key) {
        const Json *v = find(map, key);
        return v ? asText(*v) : QString();
    };
    // An absent or unrecognised name gives the same default as the member initialiser, so an event
    // that the table lacks reads as Info.
    m->type = parseMessageType(text("Type")).value_or(MessageType::Chat);
    m->event = parseMessageEvent(text("Event")).value_or(MessageEvent::Info);
    m->status = parseMessageStatus(text("Status")).value_or(MessageStatus::Unknown);
    m->bodyTypeID = lowerCaseTextOf(map, "TypeID");
    m->body = text("Body");
    m->messageID = lowerCaseTextOf(map, "MessageID");
    m->conversationID = lowerCaseTextOf(map, "ConversationID");
    m->receiverID = lowerCaseTextOf(map, "ReceiverID");
    m->senderID = lowerCaseTextOf(map, "SenderID");
    // Equality and hash rest on uuid, so a message without one gets a fresh value; otherwise two
    // messages lacking both ids would count as equal. The new value is not written to raw, so
    // reading the same map again gives a different one.
    m->uuid = has(map, "UUID") ? lowerCaseTextOf(map, "UUID") : uuid::v1().toLower();
    m->unixTime = readInt(map, "UnixTime");
    m->description = has(map, "Description") ? text("Description") : text("Body");
    m->updatedAt = readInt(map, "UpdatedAt");
    // A value that is not a list leaves the reactions unset, but a single entry that is not text
    // rejects the whole message.
    if (const Json *r = find(map, "AvailableReactions"); r && r->is_array()) {
        QStringList reactions;
        for (const Json &e : *r) {
            if (!e.is_string()) throw JsonTypeError("AvailableReactions", "array of strings", e);
            reactions << qs(e.get_ref<const std::string &>());
        }
        m->availableReactions = reactions;
    }
    // The move comes last because the lookups above, and the `text` helper through its reference,
    // read from the map.
    m->raw = std::move(map);
    return m;
}

MessageModelPtr MessageModel::fromStringJson(const QString &text)
{
    if (text.isEmpty()) return std::make_shared<MessageModel>();
    try {
        return fromJson(parse(text));
    } catch (const std::exception &e) {
        // The text may carry the sender's token: it is printed masked.
        qWarning().noquote() << Utils::maskText(QStringLiteral("ERROR Message.fromStringJson(") + text
                                                + QStringLiteral(") : ") + QString::fromUtf8(e.what()));
        // Callers get a blank record, not a null pointer. Its uuid is empty too, unlike that of a
        // record read from a map, so two blank records compare equal.
        return std::make_shared<MessageModel>();
    }
}

Json &MessageModel::toJson()
{
    // The member is public and may hold something other than a map, and assigning by key to a list
    // or a text would throw.
    if (!raw.is_object()) raw = Json::object();
    raw["Status"] = ss(enumName(status).toLower());
    // Unset reactions are written as null, which the array test in fromJson turns back into unset.
    raw["AvailableReactions"] = availableReactions ? modeljson::toJson(*availableReactions) : Json();
    return raw;
}

QString MessageModel::toString() { return dump(toJson()); }

int MessageModel::compareTo(const MessageModel &other) const
{
    // The times are compared, not subtracted, because a 64-bit difference may not fit the int
    // result: a gap of 3000000000 cut to 32 bits becomes -1294967296 and would reverse the order.
    return unixTime < other.unixTime ? -1 : (unixTime > other.unixTime ? 1 : 0);
}

// Reading lowers senderID, so the match needs the user's id in lower case as well.
bool MessageModel::isOwner() const { return senderID == Data::user()->objectID; }

bool MessageModel::isUploadedFailed() const
{
    const Json *v = find(raw, "UploadedStatus");
    // Only the integer 0 means failure; an absent mark, false or the text "0" does not.
    return v && v->is_number_integer() && v->get<qint64>() == 0;
}

void MessageModel::setUploadedStatus(qint64 value) { raw["UploadedStatus"] = value; }

bool MessageModel::isNotified() const
{
    const Json *v = find(raw, "Notify");
    return v && v->is_number_integer() && v->get<qint64>() == 1;
}

void MessageModel::setNotify(qint64 value) { raw["Notify"] = value; }

void MessageModel::updateUnixTime(qint64 value)
{
    // Both places are set because ordering and the age tests use the field, while toJson does not
    // copy the time into raw.
    unixTime = value;
    raw["UnixTime"] = value;
}

bool MessageModel::isSubmitterFormMessage() const { return has(raw, "SubmitUserID") && has(raw, "FormTypeID"); }

bool MessageModel::isMissedMessage() const
{
    // An age of 86399999 ms gives 23 and still counts as missed, while 86400000 ms gives 24 and
    // does not. A time in the future gives zero or less and so passes as recent.
    const qint64 hours = msSince(unixTime) / hourMs; // truncated toward zero
    return status != MessageStatus::Sent && messageID.isEmpty() && hours < 24;
}

bool MessageModel::isErrorMessage() const
{
    const qint64 hours = msSince(unixTime) / hourMs;
    // The messageID is not tested here, so this is not the exact opposite of isMissedMessage: an
    // unsent message under 24 hours old that has a messageID is neither missed nor failed.
    return status != MessageStatus::Sent && hours >= 24;
}

bool MessageModel::enableEdit() const
{
    if (messageID.isEmpty()) return false;
    if (bodyTypeID.isEmpty()) return true;
    using namespace MessageKinds;
    // Kinds outside this list cannot be edited, deleted messages among them, so a new editable
    // kind has to be added here.
    for (const QLatin1String kind : {TypeFiles, TypePhotos, TypeForm, TypeFormTextField, TypeContact, TypeLocation,
                                     TypeAppointment, TypeWebView, TypeChannel, TypeCalendarDay, TypeCalendarMonth})
        if (bodyTypeID == kind) return true;
    return false;
}

// The hash covers the same two fields as operator==, so equal messages hash alike, as QHash
// requires. Neither field may change while the message serves as a key, or it can no longer be
// found.
size_t qHash(const MessageModel &m, size_t seed) noexcept { return qHashMulti(seed, m.uuid, m.messageID); }

} // namespace kx
