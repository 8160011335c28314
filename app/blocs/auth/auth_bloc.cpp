#include "blocs/auth/auth_bloc.h"

#include "blocs/application/app_hooks.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "providers/ws/ws_channel.h"
#include "root_zone.h"
#include "services/hive_service.h"

namespace kx {

AuthState AuthState::authenticated(bool requireTouchIDAndPin)
{
    AuthState s;
    s.kind = Kind::Authenticated;
    s.requireTouchIDAndPin = requireTouchIDAndPin;
    return s;
}

AuthState AuthState::notAuthenticated()
{
    AuthState s;
    s.kind = Kind::NotAuthenticated;
    return s;
}

AuthState AuthState::failure(QString message)
{
    AuthState s;
    s.kind = Kind::Failure;
    s.message = std::move(message);
    return s;
}

AuthBloc::AuthBloc() : Bloc(AuthState::started())
{
    on<AuthWelcome>([this](const AuthWelcome &, Emit out) { return onWelcome(std::move(out)); });
}

QCoro::Task<> AuthBloc::onWelcome(Emit out)
{
    try {
        AppHooks &h = AppHooks::instance();
        co_await awaitHook(h.loadAuthenticateDataFromLocal);
        if (!Data::authInfo()->isAuthToken()) {
            out(AuthState::notAuthenticated());
            co_return;
        }
        WsChannel::instance().connect(true);
        co_await HiveService::initService();
        // A call accepted in the system call screen would be joined first;
        // the desktop has no such screen.
        co_await awaitHook(h.loadDataAfterSignIn);
        out(AuthState::authenticated(h.touchIdPinLockScreen ? h.touchIdPinLockScreen() : false));
    } catch (const std::logic_error &e) {
        // A programming error stays on the welcome route as a failure.
        out(AuthState::failure(QString::fromUtf8(e.what())));
    } catch (...) {
        // Anything else leaves the splash showing.
        RootZone::report(std::current_exception());
    }
}

} // namespace kx
