#pragma once
// REST operations on conversations, their members and messages, and on
// calls. Holds no state: make one per call (ChatAPI().loadMessages(...)); a
// call outlives the object that started it.
//
// Each operation hands back the APIResult of its one request, except that a
// successful answer the callers could not read (its data not a map, or a
// field they read present with another type) comes back as a failure with
// the text "Malformed answer: ..." and the answer kept as data. Missing
// fields stay the callers' business (they read them as absent).
#include "providers/api/api_provider.h"

#include <QStringList>
#include <optional>

namespace kx {

class ChatAPI : public APIProvider {
public:
    // Named arguments of loadMessages. A count of 0 or less, an empty search
    // and an empty receiver are left out of the body.
    struct LoadMessagesOptions {
        std::optional<QString> receiverID;
        std::optional<QString> startMessageID;
        std::optional<qint64> beforeTime;      // UnixTime of the oldest message held
        std::optional<qint64> numberOfMessage; // page size; none: the whole history
        std::optional<QString> search;
    };

    // Without an id and without `userID` no request is made: success, empty
    // data. With `userID` (even empty) the one-to-one conversation is asked for.
    QCoro::Task<APIResult> getConversation(std::optional<QString> conversationId,
                                           std::optional<QString> userID = std::nullopt) const;
    QCoro::Task<APIResult> loadMessages(std::optional<QString> conversationId, LoadMessagesOptions options = {}) const;
    // One message map / a backlog of maps, each with the caller's token.
    QCoro::Task<APIResult> sendMessage(QString token, Json message) const;
    QCoro::Task<APIResult> sendMessages(QString token, Json messages) const;
    // A visible, public group or channel (by object type) with feedback on.
    QCoro::Task<APIResult> createConversation(QString name, QString objectTypeId, QStringList memberUserIds,
                                              std::optional<QString> avatarFileID = std::nullopt,
                                              std::optional<QString> avatarIcon = std::nullopt) const;
    QCoro::Task<APIResult> inviteToConversation(QString conversationId, QStringList userIds) const;
    QCoro::Task<APIResult> removeConversationMember(QString conversationId, QStringList userIds) const;
    QCoro::Task<APIResult> leaveConversation(QString conversationId) const;
    QCoro::Task<APIResult> conversationUpdateJoin(QString conversationId, QString userId, QString role) const;
    QCoro::Task<APIResult> conversationJoinCodeRequest(QString conversationId) const;
    QCoro::Task<APIResult> conversationJoinQRCodeRequest(QString shareCode) const;
    QCoro::Task<APIResult> conversationTriggerTemplateRequest(QString conversationId) const;
    QCoro::Task<APIResult> getActionMessages(QString conversationId) const;
    QCoro::Task<APIResult> getConversationFiles(QString objectId) const;
    QCoro::Task<APIResult> callLiveKitCallRequest(std::optional<QString> conversationId, QString receiverId) const;
    // The room token of the media server; empty text when the request failed
    // or its answer carries no token text.
    QCoro::Task<QString> callGenerateLiveKitTokenRequest(Json tokenClaim) const;
};

} // namespace kx
