#include "views/screens/chat/chat_paste_target.h"

#include "blocs/chat/chat_bloc.h"
#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/message_model.h"
#include "platform/navigator.h"
#include "registry.h"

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
    if (controller.message)
        m_bloc->sendMessageCopied(*controller.message);
    else
        m_bloc->sendObjectCopied(*controller.object);
}

} // namespace kx
