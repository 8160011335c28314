#include "views/screens/chat/chat_paste_target.h"

#include "blocs/chat/chat_bloc.h"
#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "models/message_model.h"

namespace kx {

ChatPasteTarget::ChatPasteTarget(ChatBloc *bloc, QWidget *screen)
    : m_bloc(bloc)
    , m_screen(screen)
{}

QCoro::Task<> ChatPasteTarget::pasted(PasteController &controller)
{
    if (!m_bloc || !m_bloc->isEnableSendMessage() || (!controller.message && !controller.object)) {
        AlertHelper::showWarning(KxLocalization::trans(m_screen, QStringLiteral("Unable paste in here")));
        co_return;
    }
    if (controller.message)
        m_bloc->sendMessageCopied(*controller.message);
    else
        m_bloc->sendObjectCopied(*controller.object);
}

} // namespace kx
