/*
 * Runs the ways into the app: restoring a stored identity, biometrics, the account PIN and the QR
 * sign-in message, plus the request for a recovery code. Each event has its own coroutine, which
 * calls a service or the server and emits an AuthState for the screen to act on. Identity and user
 * live in the shared Data, so a successful path updates that first and emits Authenticated
 * afterwards. The bloc may be destroyed while a handler waits, which is why m_life exists.
 */
#include "blocs/auth/auth_bloc.h"
#include "platform/first_frame.h"
#include "registry.h"

#include "blocs/application/app_services.h"
#include "helpers/contact_utils.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/biometrics.h"
#include "providers/api/api_result.h"
#include "providers/api/user_api.h"
#include "providers/ws/ws_channel.h"
#include "root_zone.h"
#include "services/hive_service.h"

#include <QDebug>

namespace kx {
namespace {

constexpr const char *kSignedInUserObjectType = "d3dcc4c3-45e9-4160-bed4-a36be214471d";
constexpr const char *kProfileViewType = "74d0f48b-0cfe-423d-865e-b99bd1d09133";

QString textAt(const Json &map, std::string_view key)
{
    const Json *v = json::find(map, key);
    // A missing key gives an empty text, so callers test for emptiness and need no separate check
    // for presence.
    return v ? json::asText(*v) : QString();
}

// The own user as the PIN answer describes it.
std::shared_ptr<ObjectModel> userFrom(const Json &info)
{
    const QString id = textAt(info, "UserID");
    auto user = std::make_shared<ObjectModel>(id, id, QString::fromLatin1(kSignedInUserObjectType), id,
                                              QString::fromLatin1(kProfileViewType));
    user->kavendrixId = textAt(info, "KavendrixId");
    user->name = textAt(info, "Name");
    user->description = textAt(info, "Headline");
    return user;
}

QString unknownError(const std::exception &e)
{
    return QString::fromLatin1(AuthBloc::kUnknownError) + QString::fromUtf8(e.what());
}

} // namespace

AuthState AuthState::loading()
{
    AuthState s;
    s.kind = Kind::Loading;
    return s;
}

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

AuthState AuthState::activationCodeSent(QString codeId, Json data)
{
    AuthState s;
    s.kind = Kind::ActivationCodeSent;
    s.codeId = std::move(codeId);
    s.data = std::move(data);
    return s;
}

AuthState AuthState::failure(QString message)
{
    AuthState s;
    s.kind = Kind::Failure;
    s.message = std::move(message);
    return s;
}

AuthBloc::AuthBloc(std::shared_ptr<KxLocalization> localization)
    : Bloc(AuthState::started())
    , m_localization(std::move(localization))
{
    // The handlers take their arguments by value, so each coroutine owns its pin, message or
    // emitter across its awaits and does not depend on the event staying alive.
    on<AuthWelcome>([this](const AuthWelcome &, Emit out) { return onWelcome(std::move(out)); });
    on<AuthInitial>([this](const AuthInitial &, Emit out) { return onInitial(std::move(out)); });
    on<AuthSignInWithFingerPrint>(
        [this](const AuthSignInWithFingerPrint &, Emit out) { return onFingerPrint(std::move(out)); });
    on<UserSignInWithPin>([this](const UserSignInWithPin &e, Emit out) { return onPin(e.pin, std::move(out)); });
    on<UserForgotPin>([this](const UserForgotPin &, Emit out) { return onForgotPin(std::move(out)); });
    on<UserSignWithBarcode>(
        [this](const UserSignWithBarcode &e, Emit out) { return onBarcode(e.message, std::move(out)); });
    on<DetectFcmAndCallkitIncoming>(
        [this](const DetectFcmAndCallkitIncoming &, Emit) { return onDetectFcmAndCallkit(); });
}

// The flag turns false before the members are destroyed, so even code that still holds a locked
// pointer to it reads that the bloc is gone.
AuthBloc::~AuthBloc() { *m_life = false; }

QCoro::Task<> AuthBloc::onWelcome(Emit out)
{
    try {
        AppServices &h = Registry::instance().appServices();
        co_await h.loadAuthenticateDataFromLocal();
        // The check has to follow the restore, since the token comes from local storage. Without
        // one the welcome route gets NotAuthenticated, and neither storage nor the socket is
        // opened.
        if (!Data::authInfo()->isAuthToken()) {
            out(AuthState::notAuthenticated());
            co_return;
        }
        // Home reads stored data as soon as it opens, so storage must be ready before
        // Authenticated is emitted.
        co_await HiveService::initService();
        // Home opens from the stored data; the socket and the server's data
        // follow once it is on screen (they only refresh what it shows).
        out(AuthState::authenticated(h.touchIdPinLockScreen()));
        co_await FirstFrame::opened();
        Registry::instance().channel().connect(true);
        // A call accepted in the system call screen would be joined first;
        // the desktop has no such screen.
        co_await Registry::instance().appServices().loadDataAfterSignIn();
    } catch (const std::logic_error &e) {
        // A programming error stays on the welcome route as a failure.
        out(AuthState::failure(QString::fromUtf8(e.what())));
    } catch (...) {
        // Anything else leaves the splash showing.
        RootZone::report(std::current_exception());
    }
}

QCoro::Task<> AuthBloc::onInitial(Emit out)
{
    // Taken before the first await: once the bloc is destroyed its member could no longer be read,
    // while this local weak pointer can still tell.
    const std::weak_ptr<bool> life = m_life;
    try {
        Biometrics *const device = &Registry::instance().biometrics();
        bool offered = co_await device->canCheckBiometrics();
        // Asked only when the first question was answered no; a yes to either one is enough to
        // offer the biometric unlock.
        if (!offered) offered = co_await device->isDeviceSupported();
        if (!offered) {
            out(AuthState::notAuthenticated());
            co_return;
        }
        // Queued as an event of its own instead of called directly, so the prompt runs through its
        // registered handler. Adding it touches the bloc, hence the life check after the awaits.
        if (auto alive = life.lock(); alive && *alive) add(AuthSignInWithFingerPrint{});
    } catch (const std::exception &e) {
        out(AuthState::failure(unknownError(e)));
    }
}

QCoro::Task<> AuthBloc::onFingerPrint(Emit out)
{
    out(AuthState::loading());
    const QString key = QString::fromLatin1(kBiometricReasonKey);
    // Without a localization the key itself becomes the prompt's reason. The text is built before
    // the await, while the members are still there to read.
    const QString reason = m_localization ? m_localization->translate(key) : key;
    bool passed = false;
    try {
        Biometrics *const device = &Registry::instance().biometrics();
        passed = co_await device->authenticate(reason);
    } catch (const std::exception &e) {
        // An error from the device is only logged. passed stays false, so the screen gets
        // NotAuthenticated, not Failure, and can still fall back on the PIN.
        qInfo().noquote() << QStringLiteral("_mapAuthSignInWithFingerPrintToState: ") + QString::fromUtf8(e.what());
    }
    out(passed ? AuthState::authenticated() : AuthState::notAuthenticated());
}

QCoro::Task<> AuthBloc::onPin(QString pin, Emit out)
{
    out(AuthState::loading());
    try {
        const APIResult result = co_await UserAPI::instance().verifyPIN(pin);
        if (!result.success) {
            // The server's own message is preferred; the fixed text steps in when it sent none.
            out(AuthState::failure(result.message.isEmpty() ? QString::fromLatin1(kInvalidPin) : result.message));
            co_return;
        }
        // Without the user's data the own user stays as it is.
        if (const Json *document = json::find(result.data, "Document"); document && document->is_object())
            Data::setUser(userFrom(*document));
        out(AuthState::authenticated());
    } catch (const std::exception &e) {
        out(AuthState::failure(unknownError(e)));
    }
}

QCoro::Task<> AuthBloc::onForgotPin(Emit out)
{
    out(AuthState::loading());
    try {
        // A copy, not a reference, so country code and phone stay unchanged while the request is
        // running, even if Data's identity is replaced.
        const AuthInfo auth = *Data::authInfo();
        APIResult result = co_await UserAPI::instance().sendPhoneActivationCode(auth.countryCode, auth.phone);
        if (!result.success) {
            // The server's message, else its error code: never an empty toast.
            out(AuthState::failure(result.getError()));
            co_return;
        }
        // The code's id is lifted out for direct use and the whole answer travels along with it.
        // An answer without "CodeId" gives an empty id.
        out(AuthState::activationCodeSent(textAt(result.data, "CodeId"), result.data));
    } catch (const std::exception &e) {
        out(AuthState::failure(unknownError(e)));
    }
}

QCoro::Task<> AuthBloc::onBarcode(std::shared_ptr<MessageModel> message, Emit out)
{
    APIResult result;
    try {
        // A null message or one without "AuthInfo" is read as a null value. Whether that throws or
        // yields an unsuccessful result, the screen gets a Failure.
        const Json *envelope = message ? json::find(message->raw, "AuthInfo") : nullptr;
        result = APIResult::fromJson(envelope ? *envelope : Json());
    } catch (const KxException &e) {
        out(AuthState::failure(e.message()));
        co_return;
    }
    // A refused or empty sign-in must not open the home screen for nobody.
    if (!result.success || textAt(result.data, "AuthToken").isEmpty() || textAt(result.data, "UserID").isEmpty()) {
        out(AuthState::failure(result.getError()));
        co_return;
    }
    try {
        AppServices &h = Registry::instance().appServices();
        // The identity is stored first because the later steps work for the user it names. Unlike
        // onWelcome, which shows home before loading, this path loads the data and connects before
        // it emits Authenticated.
        co_await h.storageAuthenticate(result, QString(), QString());
        co_await HiveService::initService();
        co_await h.loadDataAfterSignIn();
        Registry::instance().channel().connect(true);
        // A fresh sign-in starts with the lock switched off, which matches the state emitted next:
        // its requireTouchIDAndPin defaults to false.
        h.setTouchIDPinLockScreen(false);
        out(AuthState::authenticated());
    } catch (const std::logic_error &e) {
        out(AuthState::failure(QString::fromUtf8(e.what())));
    } catch (...) {
        RootZone::report(std::current_exception());
    }
}

// Takes no emitter and changes no state: a failed contact merge is reported and the signed-in
// screen carries on.
QCoro::Task<> AuthBloc::onDetectFcmAndCallkit()
{
    // No push message is ever pending on the desktop.
    Utils::logScreen(QStringLiteral("(_mapDetectFcmAndCallkitIncomingToState)  >> FcmNotification.fcmMessage: "), 5);
    try {
        co_await ContactUtils::serverRequestMergeContacts();
    } catch (...) {
        RootZone::report(std::current_exception());
    }
    // Accepted system calls and push messages do not exist on the desktop.
}

} // namespace kx
