/*
 * Walks the user through changing a PIN in three steps: current PIN, new PIN, confirmation.
 * PinChangePlan decides what an entered code leads to without touching widgets or the network, and
 * the screen carries that decision out. A step that moves on does not alter the screen in place:
 * replaceStep() puts a new screen on the navigator with the updated PinData, which is how the PINs
 * entered so far travel along. The server is contacted twice, once to verify the current PIN and
 * once to store the new one, and a successful save ends at the sign-in route.
 */
#include "views/screens/profile_change_pin_screen.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "platform/navigator.h"
#include "providers/api/api_result.h"
#include "providers/api/user_api.h"
#include "spawn.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/code_field/otp_text_field.h"
#include "views/widgets/others/centred_text.h"
#include "registry.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace kx {
namespace {

// The same field serves all three steps, so the current PIN is also entered as six digits.
constexpr int kNewPinLength = 6;

} // namespace

// Only the current PIN needs the server, so that step returns the data unchanged and leaves
// progress to afterVerify(). The other two are settled locally: with "123456" as the new PIN,
// confirming "123456" gives Save, while "123457" gives Mismatch and goes back to EnterNew. The
// rejected new PIN stays in the data until the next EnterNew entry overwrites it.
PinChangePlan PinChangePlan::submit(const PinData &data, const QString &pin)
{
    PinData next = data;
    switch (data.currentState) {
    case PinData::EnterCurrent: return {Action::VerifyCurrent, data};
    case PinData::EnterNew:
        next.currentState = PinData::ConfirmNew;
        next.newPin = pin;
        return {Action::NextStep, next};
    default:
        if (pin == data.newPin) {
            next.confirmNewPin = pin;
            return {Action::Save, next};
        }
        // The verified current PIN is kept; only the new one is asked again.
        next.currentState = PinData::EnterNew;
        return {Action::Mismatch, next};
    }
}

// An empty result means the step does not advance. On acceptance the PIN is recorded as oldPin,
// because save() has to send it again together with the new one.
std::optional<PinData> PinChangePlan::afterVerify(const PinData &data, const QString &pin, bool accepted)
{
    if (!accepted) return std::nullopt;
    PinData next = data;
    next.currentState = PinData::EnterNew;
    next.oldPin = pin;
    return next;
}

QString PinChangePlan::descriptionKey(int currentState)
{
    switch (currentState) {
    case PinData::EnterCurrent: return QStringLiteral("input_current_pin_message");
    case PinData::EnterNew: return QStringLiteral("input_new_pin_message");
    default: return QStringLiteral("input_confirm_new_pin_message");
    }
}

ProfileChangePinScreen::ProfileChangePinScreen(std::optional<PinData> data, QWidget *parent)
    : Screen(parent)
    , m_data(data.value_or(PinData{}))
{
    setObjectName(QStringLiteral("kxProfileChangePinScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(
        new KxAppBarSub(KxLocalization::trans(this, QStringLiteral("Change PIN")), nullptr, false, {}, nullptr, this));

    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setSpacing(SizeConfig::gapMedium);
    column->addStretch(1);
    column->addWidget(AppTheme::widgetLogo(page), 0, Qt::AlignHCenter);
    m_title = centredText(page, QString(), "kxPageTitle");
    column->addWidget(m_title);
    m_description = centredText(page, QString(), "kxChangePinStep");
    column->addWidget(m_description);
    OTPTextField::Options o;
    o.length = kNewPinLength;
    o.width = SizeConfig::formWidth;
    o.boxWidth = SizeConfig::pinBoxWidth;
    o.obscure = true;
    o.autofocus = true;
    m_pin = new OTPTextField(o, page);
    m_pin->setObjectName(QStringLiteral("kxChangePinField"));
    column->addWidget(m_pin, 0, Qt::AlignHCenter);
    column->addStretch(1);
    outer->addWidget(page, 1);
    // Both labels were created empty and get their text here, so this has to follow their creation
    // and the initialisation of m_data.
    retranslate();

    // There is no confirm button; a completed code is submitted at once.
    connect(m_pin, &OTPTextField::completed, this, [this](const QString &pin) { submit(pin); });
}

ProfileChangePinScreen::~ProfileChangePinScreen() = default;

void ProfileChangePinScreen::retranslate()
{
    m_title->setText(KxLocalization::trans(this, QStringLiteral("Change PIN")));
    m_description->setText(KxLocalization::trans(this, PinChangePlan::descriptionKey(m_data.currentState)));
}

// m_busy is both the handle of the loading overlay and the flag submit() tests, so clearing it
// also lets the next code through. Repeated calls with the same value have no further effect.
void ProfileChangePinScreen::setLoading(bool on)
{
    if (on && !m_busy) m_busy = Overlay::of(this)->showLoading();
    if (!on) m_busy.reset();
}

void ProfileChangePinScreen::submit(const QString &pin)
{
    if (m_busy) return; // one answer at a time
    const PinChangePlan plan = PinChangePlan::submit(m_data, pin);
    switch (plan.action) {
    case PinChangePlan::Action::VerifyCurrent: spawn(this, verify(this, m_data, pin)); break;
    case PinChangePlan::Action::NextStep: replaceStep(plan.data); break;
    case PinChangePlan::Action::Save: spawn(this, save(this, plan.data)); break;
    case PinChangePlan::Action::Mismatch:
        AlertHelper::showWarning(KxLocalization::trans(this, QStringLiteral("new_pin_is_not_match_message")));
        replaceStep(plan.data);
        break;
    }
}

// Passing no data restarts the flow from a default PinData, which is what a failed save does.
// Without a navigator the current screen simply stays.
void ProfileChangePinScreen::replaceStep(std::optional<PinData> data)
{
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (!navigator) return;
    auto *next = new ProfileChangePinScreen(data);
    // The wrapper awaits the push and drops its QVariant result, giving spawn() a task without a
    // value. The task is a by-value parameter, so it lives in the coroutine's own frame and not in
    // the temporary lambda.
    spawn([](QCoro::Task<QVariant> t) -> QCoro::Task<> {
        co_await std::move(t);
    }(navigator->pushReplacement(next, RouteSettings{QString::fromLatin1(kRouteName), {}})));
}

// The data and PIN are taken by value so they remain valid across the suspension, whatever happens
// to the screen meanwhile.
QCoro::Task<> ProfileChangePinScreen::verify(QPointer<ProfileChangePinScreen> self, PinData data, QString pin)
{
    self->setLoading(true);
    const APIResult result = co_await UserAPI::instance().verifyPIN(pin);
    // The screen may have been destroyed while the request was running, so `self` must be tested
    // before anything else touches it.
    if (!self) co_return;
    self->setLoading(false);
    if (const auto next = PinChangePlan::afterVerify(data, pin, result.success)) {
        self->replaceStep(next);
        co_return;
    }
    // The server's refusal, its attempt limit included, is what the user reads.
    AlertHelper::showError(result.message.isEmpty() ? QString::fromLatin1(kInvalidPin) : result.message);
    // The user stays on this step with an emptied field and can try again.
    self->m_pin->cleanOTPView();
}

QCoro::Task<> ProfileChangePinScreen::save(QPointer<ProfileChangePinScreen> self, PinData data)
{
    self->setLoading(true);
    const std::optional<QString> current = data.oldPin;
    const APIResult result = co_await UserAPI::instance().createOrChangePIN(data.newPin, current);
    if (!self) co_return;
    self->setLoading(false);
    if (!result.success) {
        AlertHelper::showError(result.errorOr(QString::fromLatin1(kInvalidPin)));
        // A refused save throws away the entered PINs, the verified current one included, so the
        // user starts again from the first step.
        self->replaceStep(std::nullopt);
        co_return;
    }
    // Unlock with the new PIN; nothing of the flow or the settings stays below.
    QTimer::singleShot(0, self, [self] {
        // This runs from the event loop once save() has returned, so the routes are not removed
        // while the coroutine is still executing on behalf of this screen.
        Navigator *navigator = self ? Registry::instance().navigatorOf(self) : nullptr;
        if (!navigator) return;
        spawn([](QCoro::Task<QVariant> t) -> QCoro::Task<> {
            co_await std::move(t);
        }(navigator->pushNamedAndRemoveUntil(QStringLiteral("/signin"), {})));
    });
}

} // namespace kx
