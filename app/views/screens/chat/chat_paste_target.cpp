#include "views/screens/chat/chat_paste_target.h"

#include "blocs/chat/chat_bloc.h"
#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "platform/navigator.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/object_service.h"

namespace kx {

namespace {

void warnUnable(QWidget *context)
{
    AlertHelper::showWarning(KxLocalization::trans(context, QStringLiteral("Unable paste in here")));
}

} // namespace

ChatPasteTarget::ChatPasteTarget(ChatBloc *bloc, QWidget *screen)
    : m_bloc(bloc)
    , m_screen(screen)
{}

QString ChatPasteTarget::routeName() const
{
    Navigator *navigator = m_screen ? Registry::instance().navigatorOf(m_screen) : nullptr;
    QString name;
    for (const RoutePtr &route : navigator ? navigator->routes() : QList<RoutePtr>())
        if (route->widget() && (route->widget() == m_screen || route->widget()->isAncestorOf(m_screen)))
            name = route->name();
    return name;
}

QCoro::Task<> ChatPasteTarget::pasted(PasteController &controller)
{
    // A route without a name never matches.
    const QString route = routeName();
    if (route.isEmpty() || controller.routeName != route) {
        warnUnable(m_screen);
        co_return;
    }
    if (!m_bloc) {
        warnUnable(m_screen);
        co_return;
    }
    // Another conversation is the open one: this one takes nothing.
    if (Data::currentConversation() != m_bloc->conversationID()) co_return;
    if (!m_bloc->isEnableSendMessage() || (!controller.message && !controller.object)) {
        warnUnable(m_screen);
        co_return;
    }
    if (controller.message) {
        m_bloc->sendMessageCopied(*controller.message);
        co_return;
    }
    // The target may go while the server is asked: only the bloc is read afterwards.
    const QPointer<ChatBloc> bloc = m_bloc;
    const QString into = bloc->conversationID();
    ObjectModelPtr object = controller.object;
    if (object->isChatP2P()) {
        // A one-to-one chat is pasted as the person at its other end.
        const ConversationModelPtr conversation =
            co_await Registry::instance().conversations().getLazyConversation(object->objectID);
        const QString userId = conversation ? conversation->getP2pUserID() : QString();
        if (!userId.isEmpty()) {
            if (ObjectModelPtr user = co_await Registry::instance().objects().getLazyObject(userId)) object = user;
        }
    }
    // Not into a conversation opened meanwhile.
    if (bloc && bloc->conversationID() == into) bloc->sendObjectCopied(*object);
}

} // namespace kx
