/*
 * Runs the recovery of a forgotten PIN as three coroutines that report progress through one shared
 * event stream: send a code, verify it, save a new PIN. The id stored by the resend is what the
 * verification sends back with the typed code, so a code must be sent, or an id set, first. Each
 * request copies the shared state pointer before its wait, so closing the stream midway only
 * silences the later events.
 */
#include "blocs/pin/pin_bloc.h"

#include "helpers/alert_helper.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/navigator.h"
#include "providers/api/api_result.h"
#include "providers/api/user_api.h"
#include "spawn.h"
#include "registry.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kx {
namespace {

// Opens `route` on the navigator above `context` in the next turn of the
// event loop, so that the current frame finishes first.
void nextTurn(QWidget *context, const QString &route, bool replace)
{
    // Callers hand over a QPointer after their wait, so a screen destroyed meanwhile arrives here
    // as null and nothing opens.
    if (!context) return;
    // With `context` as the timer's receiver, the call is dropped if the widget dies first, which
    // keeps the raw pointer in the lambda valid.
    QTimer::singleShot(0, context, [context, route, replace] {
        Navigator *navigator = Registry::instance().navigatorOf(context);
        if (!navigator) return;
        auto opened = replace ? navigator->pushReplacementNamed(route) : navigator->pushNamed(route);
        // The task goes in as a parameter, not a capture, so the coroutine's own frame keeps it
        // until the route's result arrives.
        spawn([](QCoro::Task<QVariant> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(opened)));
    });
}

} // namespace

QString pinEventText(PinEvent event)
{
    const char *name = "Initialize";
    switch (event) {
    case PinEvent::Initialize: name = "Initialize"; break;
    case PinEvent::Loading: name = "Loading"; break;
    case PinEvent::Done: name = "Done"; break;
    case PinEvent::ReEnterOTP: name = "ReEnterOTP"; break;
    case PinEvent::ReEnterPin: name = "ReEnterPin"; break;
    }
    return QStringLiteral("PinEvent.") + QString::fromLatin1(name);
}

PinBloc::PinBloc() = default;

PinBloc::~PinBloc() { dispose(); }

void PinBloc::dispose() { m_state->subject.close(); }

QCoro::Task<> PinBloc::submitForgotResendCode(std::optional<QString> email, bool placeCall, bool skipSMS)
{
    // After the wait the code uses this copy and no member, because the holder may be gone by
    // then.
    const std::shared_ptr<State> state = m_state;
    const bool toEmail = email && !email->isEmpty();
    state->addIfOpen(PinEvent::Loading);
    // Copied so that the number in the message is the one the code was sent to, even if the
    // sign-in data changes during the wait.
    const AuthInfo auth = *Data::authInfo();
    PhoneCodeOptions options;
    options.sendToRecoveryEmail = toEmail;
    options.placeCall = placeCall;
    options.skipSMS = skipSMS;
    const APIResult result =
        co_await UserAPI::instance().sendPhoneActivationCode(auth.countryCode, auth.phone, options);
    if (result.success) {
        const Json *id = json::find(result.data, "CodeId");
        state->codeId = id ? json::asText(*id) : QString();
        AlertHelper::showSuccess(toEmail
                                     ? QStringLiteral("We've sent an SMS with activation code to your email ") + *email
                                     : QStringLiteral("We've sent an SMS with access code to your phone ")
                                           + auth.countryCode + QLatin1Char(' ') + auth.phone);
    } else {
        AlertHelper::showError(result.errorOr(QString::fromLatin1(kInvalidData)));
    }
    state->addIfOpen(PinEvent::Done);
}

QCoro::Task<> PinBloc::submitForgotVerifyAccessCode(QWidget *context, QString code)
{
    const std::shared_ptr<State> state = m_state;
    const QPointer<QWidget> screen(context);
    state->addIfOpen(PinEvent::Loading);
    // The answer's identity is not kept: the signed-in one stays.
    const APIResult result = co_await UserAPI::instance().verifyPhoneActivationCode(state->codeId, code);
    if (!result.success) {
        AlertHelper::showError(result.errorOr(QString::fromLatin1(kInvalidCode)));
        state->addIfOpen(PinEvent::ReEnterOTP);
        co_return;
    }
    nextTurn(screen, QStringLiteral("/forgot_change_pin"), false);
    state->addIfOpen(PinEvent::Done);
}

QCoro::Task<> PinBloc::submitForgotChangePin(QWidget *context, QString pin)
{
    const std::shared_ptr<State> state = m_state;
    const QPointer<QWidget> screen(context);
    state->addIfOpen(PinEvent::Loading);
    const APIResult result = co_await UserAPI::instance().createOrChangePIN(pin);
    if (!result.success) {
        // A PIN the server did not save must not look saved: stay for another try.
        AlertHelper::showWarning(result.errorOr(QString::fromLatin1(kInvalidData)));
        state->addIfOpen(PinEvent::Done);
        co_return;
    }
    // The replacing push takes the new-PIN screen off the stack, so going back from home does not
    // return to it.
    nextTurn(screen, QStringLiteral("/home"), true);
}

} // namespace kx
