#pragma once
// The body of a message in a chat row (MessageBody) and in a content pane
// (MessageContentView). What a chat row shows is decided by MessageBodyPlan:
// the reply or forward layout around the quoted message, or the chat-row
// table for the message itself; setting it up runs under a guard that
// leaves the Body as plain text and logs the failure once.
#include "models/message_model.h"
#include "views/widgets/message/message_answers.h"
#include "views/widgets/message/message_route.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace kx {

class ChatAnswerTarget;
class ObjectModel;

struct MessageBodyPlan {
    enum class Layout { Plain, Reply, Forward, Fallback };
    Layout layout = Layout::Plain;
    MessageModelPtr drawn;    // what the table draws: the message, or the one quoted
    MessageRoute route;       // the chat-row route of `drawn`
    QString quotedSenderName; // reply and forward ("" when the sender is not cached)
    bool readOnly = false;    // a quoted message gets no answer operations
    QString ownBody;          // the row's own Body (reply, forward, fallback)

    using SenderName = std::function<QString(const QString &senderID)>;
    using Translate = std::function<QString(const QString &)>;
    // Never throws: a message it cannot set up gives Layout::Fallback, logged
    // ("(widget MessageBody - TypeID: ...") and reported to the server once.
    static MessageBodyPlan make(const MessageModelPtr &message, const SenderName &senderName,
                                const Translate &translate);
    // The display name of a cached sender, "" when it is not cached.
    static QString cachedSenderName(const QString &senderID);
};

class MessageBody : public QWidget {
    Q_OBJECT
public:
    // `chat` may be null (the channel card): answers that go through it are
    // then not sent. It must outlive the body.
    MessageBody(MessageModelPtr message, ChatAnswerTarget *chat, const QColor &textColor, bool compact = false,
                std::optional<bool> contentConversation = std::nullopt, QWidget *parent = nullptr);
    ~MessageBody() override;

    const MessageBodyPlan &plan() const { return m_plan; }
    // The renderer's widget of the drawn message.
    QWidget *drawnWidget() const { return m_drawnWidget; }
    const MessageAnswers &answers() const { return *m_answers; }

    static bool isAlignCenter(const MessageModel &message) { return kx::isAlignCenter(message); }

private:
    QWidget *buildDrawn(QWidget *parent);

    MessageModelPtr m_message;
    ChatAnswerTarget *m_chat;
    QColor m_textColor;
    bool m_compact;
    std::optional<bool> m_contentConversation;
    std::unique_ptr<MessageAnswers> m_answers;
    MessageBodyPlan m_plan;
    QWidget *m_drawnWidget = nullptr;
};

class MessageContentView : public QWidget {
    Q_OBJECT
public:
    MessageContentView(MessageModelPtr message, std::shared_ptr<ObjectModel> parentObject = nullptr,
                       std::optional<int> webViewMaxHeight = std::nullopt, QWidget *parent = nullptr);

    const MessageRoute &route() const { return m_route; }
    QWidget *drawnWidget() const { return m_drawnWidget; }

private:
    MessageRoute m_route;
    QWidget *m_drawnWidget = nullptr;
};

} // namespace kx
