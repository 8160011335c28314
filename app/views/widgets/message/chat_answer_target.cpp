#include "views/widgets/message/chat_answer_target.h"

#include "blocs/chat/chat_bloc.h"
#include "models/conversation_model.h"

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

} // namespace kx
