/*
 * Builds the JSON body of each chat operation, posts it and turns a successful answer of the wrong
 * shape into a failure. The members are plain functions that hand endpoint, body and expected
 * fields to the free coroutine post, which awaits createHttpPost and then runs checkAnswer. No
 * coroutine here receives the ChatAPI object, so a temporary one may die while its request runs.
 * Two paths differ: getConversation can answer without a request, and the call token goes through
 * liveKitToken, which reduces the answer to a text.
 */
#include "providers/api/chat_api.h"

#include "helpers/utils.h"
#include "providers/api/endpoint_guid.h"

#include <vector>

namespace kx {
namespace {

namespace ChatGuid = EndpointGuid::Chat;

// The shape of an answer field the callers read.
enum class Shape { Map, List, Text };

// The key must be a string literal or live as long: the vector of fields is copied into the
// coroutine, but only the pointer goes with it.
struct ChatField {
    const char *key;
    Shape shape;
};

// No conversion is tried: the number 5 is not a Text, and an empty map, list or text passes. The
// final return covers a value outside the enumerators.
bool hasShape(const Json &value, Shape shape)
{
    switch (shape) {
    case Shape::Map: return value.is_object();
    case Shape::List: return value.is_array();
    case Shape::Text: return value.is_string();
    }
    return false;
}

const char *shapeName(Shape shape)
{
    switch (shape) {
    case Shape::Map: return "map";
    case Shape::List: return "list";
    case Shape::Text: return "text";
    }
    return "";
}

// An absent value is sent as JSON null, so the key stays in the body; a present but empty text is
// sent as "".
Json optText(const std::optional<QString> &v) { return v ? Json(ss(*v)) : Json(nullptr); }

Json textList(const QStringList &list)
{
    // Starting from an array makes an empty list go out as []; a default Json would go out as
    // null.
    Json out = Json::array();
    for (const QString &s : list) out.push_back(ss(s));
    return out;
}

// A successful answer whose fields the callers cannot read becomes a failure;
// the answer stays in `data` for the log and the curious.
void checkAnswer(APIResult &result, const QString &endpoint, const std::vector<ChatField> &fields)
{
    // A failed result passes unchanged, so its code, such as "401", still reaches the caller. With
    // no fields listed, even data that is not a map is accepted.
    if (!result.success || fields.empty()) return;
    QString problem;
    if (!result.data.is_object()) {
        problem = QStringLiteral("Data is not a map");
    } else {
        for (const ChatField &f : fields) {
            const auto it = result.data.find(f.key);
            // Missing and null fields both count as absent and pass; only a value of another type
            // is a problem.
            if (it == result.data.end() || it->is_null() || hasShape(*it, f.shape)) continue;
            // For getConversation, {"Document":[]} gives "Document is not a map". The first wrong
            // field ends the search, so one problem is reported at a time.
            problem = QStringLiteral("%1 is not a %2").arg(QLatin1String(f.key), QLatin1String(shapeName(f.shape)));
            break;
        }
    }
    if (problem.isEmpty()) return;
    result.success = false;
    result.message = QStringLiteral("Malformed answer: ") + problem;
    // The code came with an answer marked successful, so it must not be read as the reason for
    // this failure.
    result.code.clear();
    Utils::logWarning(QStringLiteral("ChatAPI(") + endpoint + QStringLiteral(") : ") + result.message);
}

// One request; not a member coroutine, so it needs nothing of the ChatAPI
// object once started.
QCoro::Task<APIResult> post(QString endpoint, Json body, std::vector<ChatField> fields)
{
    // The endpoint is copied, not moved, because checkAnswer needs it after the await. All
    // parameters are taken by value, so they live in the coroutine until it ends.
    APIResult result = co_await APIProvider::createHttpPost(endpoint, std::move(body));
    checkAnswer(result, endpoint, fields);
    co_return result;
}

// Wraps a ready result in a task, which lets getConversation stay a plain function on both of its
// paths.
QCoro::Task<APIResult> answerAtOnce(APIResult result) { co_return result; }

// Calls createHttpPost directly instead of post, since its caller gets only a text and would not
// see the message of a failed result.
QCoro::Task<QString> liveKitToken(Json claim)
{
    Json body = Json::object();
    body["TokenClaim"] = std::move(claim);
    APIResult result = co_await APIProvider::createHttpPost(
        QString::fromLatin1(ChatGuid::callGenerateLiveKitTokenRequest), std::move(body));
    // Returns without a log line of its own; only a successful answer lacking a token text is
    // logged below. Both cases look the same to the caller: an empty text.
    if (!result.success) co_return QString();
    const Json *token = result.data.is_object() ? json::find(result.data, "LiveKitToken") : nullptr;
    if (!token || !token->is_string()) {
        Utils::logWarning(QStringLiteral("ChatAPI(%1) : Malformed answer: LiveKitToken is not a text")
                              .arg(QLatin1String(ChatGuid::callGenerateLiveKitTokenRequest)));
        co_return QString();
    }
    co_return qs(token->get<std::string>());
}

QString guid(const char *g) { return QString::fromLatin1(g); }

} // namespace

QCoro::Task<APIResult> ChatAPI::getConversation(std::optional<QString> conversationId,
                                                std::optional<QString> userID) const
{
    // An empty conversation id counts as missing, but an empty userID counts as given. Thus ("",
    // none) answers at once, while ("", "") posts both keys as empty texts.
    if ((!conversationId || conversationId->isEmpty()) && !userID) {
        APIResult none;
        none.success = true;
        none.data = Json::object();
        return answerAtOnce(std::move(none));
    }
    Json body = Json::object();
    body["ConversationID"] = optText(conversationId);
    body["ReceiverID"] = optText(userID);
    body["IncludeOnlineStatus"] = true;
    body["CountUnreadMessage"] = true;
    return post(guid(ChatGuid::getConversation), std::move(body), {{"Document", Shape::Map}});
}

QCoro::Task<APIResult> ChatAPI::loadMessages(std::optional<QString> conversationId, LoadMessagesOptions o) const
{
    // The conversation and start message ids are always in the body, as null when absent, while
    // the options below add their key only when they hold a usable value. A numberOfMessage of 0
    // therefore sends no key, the same as no value at all.
    Json body = Json::object();
    body["ConversationID"] = optText(conversationId);
    body["StartMessageID"] = optText(o.startMessageID);
    if (o.beforeTime && *o.beforeTime > 0) body["BeforeTime"] = *o.beforeTime;
    if (o.numberOfMessage && *o.numberOfMessage > 0) body["NumberOfMessage"] = *o.numberOfMessage;
    if (o.search && !o.search->isEmpty()) body["Search"] = ss(*o.search);
    if (o.receiverID && !o.receiverID->isEmpty()) body["ReceiverID"] = ss(*o.receiverID);
    return post(guid(ChatGuid::loadMessages), std::move(body),
                {{"Documents", Shape::List}, {"Conversation", Shape::Map}});
}

QCoro::Task<APIResult> ChatAPI::sendMessage(QString token, Json message) const
{
    Json body = Json::object();
    body["Message"] = std::move(message);
    body["Token"] = ss(token);
    // With an empty field list the answer's data is not inspected, so success here means only that
    // the server reported it.
    return post(guid(ChatGuid::sendMessage), std::move(body), {});
}

QCoro::Task<APIResult> ChatAPI::sendMessages(QString token, Json messages) const
{
    Json body = Json::object();
    // Differs from sendMessage in this key alone: "Messages" instead of "Message". Both names
    // stand for the same endpoint.
    body["Messages"] = std::move(messages);
    body["Token"] = ss(token);
    return post(guid(ChatGuid::sendMessages), std::move(body), {});
}

QCoro::Task<APIResult> ChatAPI::createConversation(QString name, QString objectTypeId, QStringList memberUserIds,
                                                   std::optional<QString> avatarFileID,
                                                   std::optional<QString> avatarIcon) const
{
    Json body = Json::object();
    body["Name"] = ss(name);
    body["ObjectTypeID"] = ss(objectTypeId);
    body["MemberUserIDs"] = textList(memberUserIds);
    body["AvatarFileID"] = optText(avatarFileID);
    // Visibility, security, feedback and the empty description are fixed here; callers choose only
    // the name, type, members and avatar. An avatar not given is sent as null.
    body["Visible"] = 1;
    body["Security"] = "Public";
    body["EnableFeedback"] = 1;
    body["Description"] = "";
    body["AvatarIcon"] = optText(avatarIcon);
    return post(guid(ChatGuid::createConversation), std::move(body),
                {{"ParentObject", Shape::Map}, {"Object", Shape::Map}, {"Conversation", Shape::Map}});
}

QCoro::Task<APIResult> ChatAPI::inviteToConversation(QString conversationId, QStringList userIds) const
{
    Json body = Json::object();
    body["ConversationID"] = ss(conversationId);
    body["UserIDs"] = textList(userIds);
    return post(guid(ChatGuid::inviteToConversation), std::move(body), {{"Document", Shape::Map}});
}

QCoro::Task<APIResult> ChatAPI::removeConversationMember(QString conversationId, QStringList userIds) const
{
    Json body = Json::object();
    body["ConversationID"] = ss(conversationId);
    body["UserIDs"] = textList(userIds);
    // Unlike the invitation, this answer is not checked, so callers must not count on a "Document"
    // map in it.
    return post(guid(ChatGuid::removeConversationMember), std::move(body), {});
}

QCoro::Task<APIResult> ChatAPI::leaveConversation(QString conversationId) const
{
    Json body = Json::object();
    body["ConversationID"] = ss(conversationId);
    // The plural key is sent as an explicit null beside the single id.
    body["ConversationIDs"] = nullptr;
    return post(guid(ChatGuid::leaveConversation), std::move(body), {});
}

QCoro::Task<APIResult> ChatAPI::conversationUpdateJoin(QString conversationId, QString userId, QString role) const
{
    Json body = Json::object();
    body["ConversationID"] = ss(conversationId);
    body["UserID"] = ss(userId);
    // The role is passed on as given; no list of permitted values is checked here.
    body["Role"] = ss(role);
    return post(guid(ChatGuid::conversationUpdateJoin), std::move(body), {{"Document", Shape::Map}});
}

QCoro::Task<APIResult> ChatAPI::conversationJoinCodeRequest(QString conversationId) const
{
    Json body = Json::object();
    body["ConversationID"] = ss(conversationId);
    // The role is fixed, so the caller cannot ask for a code with another one. The "ShareCode"
    // answered is the key that conversationJoinQRCodeRequest sends.
    body["Role"] = "Viewer";
    return post(guid(ChatGuid::conversationJoinCodeRequest), std::move(body), {{"ShareCode", Shape::Text}});
}

QCoro::Task<APIResult> ChatAPI::conversationJoinQRCodeRequest(QString shareCode) const
{
    Json body = Json::object();
    body["ShareCode"] = ss(shareCode);
    return post(guid(ChatGuid::conversationJoinQRCodeRequest), std::move(body), {{"Document", Shape::Map}});
}

QCoro::Task<APIResult> ChatAPI::conversationTriggerTemplateRequest(QString conversationId) const
{
    Json body = Json::object();
    body["ConversationID"] = ss(conversationId);
    return post(guid(ChatGuid::conversationTriggerTemplateRequest), std::move(body), {{"Document", Shape::Map}});
}

QCoro::Task<APIResult> ChatAPI::getActionMessages(QString conversationId) const
{
    Json body = Json::object();
    body["ConversationID"] = ss(conversationId);
    return post(guid(ChatGuid::getActionMessages), std::move(body), {{"ActionMessages", Shape::List}});
}

QCoro::Task<APIResult> ChatAPI::getConversationFiles(QString objectId) const
{
    Json body = Json::object();
    // The id goes under "ObjectID" here, not under "ConversationID" as in the neighbouring
    // operations.
    body["ObjectID"] = ss(objectId);
    return post(guid(ChatGuid::getConversationFiles), std::move(body), {{"Documents", Shape::List}});
}

QCoro::Task<APIResult> ChatAPI::callLiveKitCallRequest(std::optional<QString> conversationId, QString receiverId) const
{
    Json body = Json::object();
    body["ReceiverID"] = ss(receiverId);
    // Null when there is no conversation yet to name, whereas the receiver is always sent as a
    // text, even an empty one. A "ConversationID" in the answer must be a text.
    body["ConversationID"] = optText(conversationId);
    body["Data"] = nullptr;
    return post(guid(ChatGuid::callLiveKitCallRequest), std::move(body), {{"ConversationID", Shape::Text}});
}

QCoro::Task<QString> ChatAPI::callGenerateLiveKitTokenRequest(Json tokenClaim) const
{
    return liveKitToken(std::move(tokenClaim));
}

} // namespace kx
