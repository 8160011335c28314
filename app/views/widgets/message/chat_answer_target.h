#pragma once
// What message content asks of the open chat's controller: its title and
// sending a chat message with extra entries. The chat screen hands its
// controller in through ChatBlocAnswerTarget; tests record the calls.
#include "models/file_pick_info.h"
#include "platform/json_fwd.h"

#include <QList>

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
    // A files message (its map as built) shown at once as Sending, then each
    // pick uploaded once and the message sent; nothing where no chat is open.
    virtual void sendFilesAnswer(const Json &message, const QList<FilePickInfo> &picks);
};

// The real controller; does nothing once it is gone.
class ChatBlocAnswerTarget : public ChatAnswerTarget {
public:
    explicit ChatBlocAnswerTarget(ChatBloc *bloc);
    QString conversationTitle() const override;
    void sendMessageOther(const QString &body, const Json &extra) override;
    void sendFilesAnswer(const Json &message, const QList<FilePickInfo> &picks) override;

private:
    QPointer<ChatBloc> m_bloc;
};

} // namespace kx
