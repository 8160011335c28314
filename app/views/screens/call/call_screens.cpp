/*
 * Opens the call pages and the incoming-call dialog as routes and turns their signals into route
 * endings and reports to the call provider. The navigator is looked up afresh on every call, and
 * its absence is handled differently by each method: the outgoing call is reported closed, the
 * incoming one dismissed, and the room simply not opened. Signal handlers hold their page through
 * a QPointer, because a callback may run after the page is gone.
 */
#include "views/screens/call/call_screens.h"

#include "helpers/alert_helper.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "spawn.h"
#include "views/screens/call/video_calling.h"
#include "views/screens/call/video_incoming_call.h"
#include "views/screens/call/room_page.h"
#include "registry.h"

#include <QPointer>

namespace kx {
namespace {

// Ends the route of `page` (popped when on top, else removed).
void finishPage(QWidget *page)
{
    // Matches by the widget pointer, so a page that no longer has a route is left alone.
    Navigator *navigator = Registry::instance().navigator();
    if (!navigator) return;
    for (const auto &route : navigator->routes())
        if (route->widget() == page) Navigator::finishRoute(navigator, route, {});
}

} // namespace

NavigatorCallScreens &NavigatorCallScreens::instance()
{
    static NavigatorCallScreens screens;
    return screens;
}

bool NavigatorCallScreens::canShowDialog() { return Registry::instance().navigator() != nullptr; }

void NavigatorCallScreens::showCalling(const QString &conversationId, const QString &joinerId)
{
    Navigator *navigator = Registry::instance().navigator();
    if (!navigator) {
        // The provider learns that the calling screen is closed, just as if it had been shown and
        // ended.
        CallProvider::instance().callingClosed();
        return;
    }
    auto *page = new VideoCalling(conversationId, joinerId);
    QPointer<VideoCalling> guard = page;
    QObject::connect(page, &VideoCalling::closed, page, [guard](const QString &toast, bool error) {
        auto close = [guard] {
            if (guard) finishPage(guard);
        };
        // An empty toast ends the route at once. Otherwise the alert helper is handed the closing
        // step, so the page is not ended here.
        if (toast.isEmpty())
            close();
        else if (error)
            AlertHelper::showError(toast, close);
        else
            AlertHelper::showSuccess(toast, close);
    });
    spawn(navigator, navigator->push(page, RouteSettings{QStringLiteral("calling"), {}}));
}

void NavigatorCallScreens::showIncoming(IncomingCall *call)
{
    Navigator *navigator = Registry::instance().navigator();
    if (!navigator) {
        call->dismiss();
        return;
    }
    // A dialog over whatever is shown; tapping beside it or Escape declines
    // (the dialog's end takes it away, which declines a call still ringing).
    auto *dialog = new VideoIncomingCall(call);
    QPointer<VideoIncomingCall> guard = dialog;
    QObject::connect(dialog, &VideoIncomingCall::done, dialog, [guard] {
        if (guard) closeDialog(guard);
    });
    DialogOptions options;
    options.routeName = QStringLiteral("incoming_call");
    options.cornerRadius = SizeConfig::sheetRadius;
    spawn(navigator, showDialog(navigator, dialog, options));
}

// The conversation is taken by value, so the coroutine keeps its own reference while it is
// suspended.
QCoro::Task<> NavigatorCallScreens::showRoom(ConversationModelPtr conversation, bool replace)
{
    Navigator *navigator = Registry::instance().navigator();
    if (!navigator) co_return;
    auto *page = new RoomPage(conversation);
    QPointer<RoomPage> guard = page;
    // The screen is gone: the provider's room is over.
    QObject::connect(page, &QObject::destroyed, [] { CallProvider::instance().roomDisconnected(); });
    // The provider hears of the failure first, and only then is the page's route ended.
    QObject::connect(page, &RoomPage::connectFailed, page, [guard](const QString &error) {
        CallProvider::instance().roomConnectFailed(error);
        if (guard) finishPage(guard);
    });
    QObject::connect(page, &RoomPage::closeRequested, page, [guard] {
        if (!guard) return;
        Navigator *nav = Registry::instance().navigator();
        // The room was the only page: home takes its place.
        if (nav && nav->routes().size() <= 1)
            spawn(nav, nav->pushReplacementNamed(QStringLiteral("/home")));
        else
            finishPage(guard);
    });
    const RouteSettings settings{QStringLiteral("room"), conversation->id};
    // The wait below lasts as long as the route, and the navigator may be destroyed meanwhile;
    // then the provider is not called from here.
    QPointer<Navigator> alive = navigator;
    if (replace)
        co_await navigator->pushReplacement(page, settings);
    else
        co_await navigator->push(page, settings);
    // The room is gone with its page.
    if (alive) CallProvider::instance().roomDisconnected();
}

} // namespace kx
