/*
 * Forwards what message content asks to a ChatBloc held through a QPointer, so each call first
 * checks that the bloc still exists.
 */
#include "views/widgets/message/chat_answer_target.h"

#include "blocs/chat/chat_bloc.h"
#include "models/conversation_model.h"
#include "models/message_model.h"
#include "spawn.h"

namespace kx {

ChatAnswerTarget::~ChatAnswerTarget() = default;

ChatBlocAnswerTarget::ChatBlocAnswerTarget(ChatBloc *bloc)
    : m_bloc(bloc)
{}

QString ChatBlocAnswerTarget::conversationTitle() const
{
    if (!m_bloc || !m_bloc->conversation()) return {};
    return m_bloc->conversation()->getTitle();
}

void ChatBlocAnswerTarget::sendMessageOther(const QString &body, const Json &extra)
{
    if (m_bloc) m_bloc->sendMessageOther(body, extra);
}

// By default files are ignored; a target that can send them overrides this.
void ChatAnswerTarget::sendFilesAnswer(const Json &, const QList<FilePickInfo> &) {}

void ChatBlocAnswerTarget::sendFilesAnswer(const Json &message, const QList<FilePickInfo> &picks)
{
    if (!m_bloc || picks.isEmpty()) return;
    // Captures nothing and takes its arguments by value, as the coroutine can outlive this call.
    auto sending = [](QPointer<ChatBloc> bloc, MessageModelPtr model,
                      std::vector<FilePickInfo> files) -> QCoro::Task<> {
        if (!bloc) co_return;
        co_await bloc->addMessageSending(model, files);
        // The bloc may have been deleted while the step above was awaited.
        if (!bloc) co_return;
        co_await bloc->uploadMultipleFiles(files, model);
    };
    spawn(m_bloc.data(), sending(m_bloc, MessageModel::fromJson(message), {picks.begin(), picks.end()}));
}

} // namespace kx
