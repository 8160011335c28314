#pragma once
// The answer operations a chat row hands its interactive renderers. They
// always answer the row's own message (its ids and "Data"); a quoted
// question gets none and is drawn read-only.
#include "models/file_pick_info.h"
#include "models/message_model.h"
#include "platform/json_fwd.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

namespace kx {

class ChatAnswerTarget;
class ConversationModel;
class ObjectModel;

class MessageAnswers {
public:
    MessageAnswers(MessageModelPtr own, ChatAnswerTarget *chat);

    const MessageModelPtr &message() const { return m_own; }
    ChatAnswerTarget *chat() const { return m_chat; }
    // The question's "Data" (null when it has none).
    Json questionData() const;

    // A picked place {"Latitude", "Longitude", "Address"}: sent through the
    // chat controller; nothing without one or for a pick that is not a map.
    void sendLocation(const Json &pick) const;
    // Chosen objects: their names as the Body, their short maps as "Objects".
    void sendContact(const std::vector<std::shared_ptr<ObjectModel>> &objects) const;

    // Choices go straight through the WebSocket channel as replies to the
    // question, wherever it is drawn; none leaves for one's own question.
    bool isOwnQuestion() const;
    void sendSingleChoice(const Json &entry) const;
    void sendMultipleChoice(const std::vector<Json> &selected, const QString &buttonValue) const;
    // Dates and times too, with "Date" or "Time" in milliseconds.
    void sendDate(qint64 ms, const QString &formatted) const;
    void sendTime(qint64 ms, const QString &formatted) const;
    // Picked files or photos: one files message replying to the question,
    // through the chat controller (which uploads each pick once).
    void sendFiles(const QList<FilePickInfo> &picks, bool photos) const;
    // Chosen conversations (their titles as the Body), through the chat controller.
    void sendConversations(const QList<std::shared_ptr<ConversationModel>> &chosen) const;
    // A made appointment, through the chat controller.
    void sendAppointment(const QString &body, const Json &extra) const;

private:
    MessageModelPtr m_own;
    ChatAnswerTarget *m_chat;
};

} // namespace kx
