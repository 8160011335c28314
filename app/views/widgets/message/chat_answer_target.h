#pragma once
// What message content asks of the open chat's controller: its title and
// sending a chat message with extra entries. The chat screen hands its
// controller in through ChatBlocAnswerTarget; tests record the calls.
#include "platform/json_fwd.h"

#include <QPointer>
#include <QString>

namespace kx {

class ChatBloc;

class ChatAnswerTarget {
public:
    virtual ~ChatAnswerTarget();
    // The title of the controller's conversation ("" before it is open).
    virtual QString conversationTitle() const = 0;
    // A chat message to the controller's own conversation, without ReplyTo.
    virtual void sendMessageOther(const QString &body, const Json &extra) = 0;
};

// The real controller; does nothing once it is gone.
class ChatBlocAnswerTarget : public ChatAnswerTarget {
public:
    explicit ChatBlocAnswerTarget(ChatBloc *bloc);
    QString conversationTitle() const override;
    void sendMessageOther(const QString &body, const Json &extra) override;

private:
    QPointer<ChatBloc> m_bloc;
};

} // namespace kx
