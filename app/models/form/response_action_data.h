#pragma once
// Response actions stored with forms, fields, options and tiles: what the
// service does when the element is answered or used. The client composes and
// stores them only; it never carries them out.
#include "platform/json.h"

#include <QLatin1String>
#include <QList>
#include <QString>
#include <optional>

namespace kx {

class ResponseActionTypeData {
public:
    // The one action type the client creates; compared exactly (upper case).
    static constexpr QLatin1String kPostToConversation{"F7EA497F-0165-4277-AF75-E8ACA7E74C44"};

    QString actionTypeID;
    // Post to conversation: the chat template's ObjectID ("ConversationID");
    // any other type: its "ActionTypeValue" text.
    QString conversationID;
    std::optional<QString> receiverID;
    bool openTemplate = false;
    // A foreign action's "ActionTypeValue" that is not text, written back as read.
    Json otherValue;

    bool isPostToConversation() const { return actionTypeID == kPostToConversation; }

    // Throws JsonTypeError for a present value of the wrong type.
    static ResponseActionTypeData fromJson(const Json &map);
    Json toJson() const;
};

class ResponseActionData {
public:
    QList<ResponseActionTypeData> actions;

    // A list, else empty; malformed entries are skipped. Never throws.
    static ResponseActionData fromJson(const Json &value);
    Json toJson() const;

    // Appended unless the pair is already there.
    void add(const QString &actionTypeID, const QString &conversationID);
    // Removes every action of the pair.
    void remove(const QString &actionTypeID, const QString &conversationID);
    void updateActionReceiver(const QString &actionTypeID, const QString &conversationID, const QString &receiverID);

    bool isEmpty() const { return actions.isEmpty(); }
    bool isNotEmpty() const { return !actions.isEmpty(); }
    qsizetype size() const { return actions.size(); }
};

} // namespace kx
