/*
 * A two-page stack drives the flow: the first page takes a number and registers it, the second
 * takes the code sent for it. A page's user action goes through a guard that drops it while a
 * request is running, then starts a coroutine that calls the server and moves the screen on. The
 * dial code, the number, the code id and the last typed code stay in members, because later
 * requests send them again. Code that resumes after a wait goes through a QPointer, since the
 * screen can be closed meanwhile. The settings are loaded again before done() is emitted, and the
 * dialog closes last.
 */
#include "views/screens/settings/setting_phone_screen.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "providers/api/api_result.h"
#include "providers/api/user_api.h"
#include "registry.h"
#include "services/application_service.h"
#include "spawn.h"
#include "views/screens/signup/signup_form_rules.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/code_field/otp_text_field.h"
#include "views/widgets/phone_field/phone_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr int kSettingPhoneMaxWidth = 800;

// Used for both pages. Plain text matters because the server's message is part of what is shown:
// markup in it appears as typed instead of being rendered.
QLabel *settingPhoneError(QWidget *parent)
{
    auto *error = new QLabel(parent);
    error->setObjectName(QStringLiteral("kxSettingPhoneError"));
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setAlignment(Qt::AlignCenter);
    return error;
}

} // namespace

// Builds both pages at once. The order of the two addWidget calls on m_steps is fixed: the phone
// page gets index 0 and the code page index 1, the index showCodeStep() switches to.
SettingPhoneScreen::SettingPhoneScreen(const QString &title, QWidget *parent)
    : Screen(parent)
    , m_titleKey(title)
    , m_steps(new QStackedWidget)
{
    setObjectName(QStringLiteral("kxSettingPhoneScreen"));
    m_next = new QToolButton;
    m_next->setObjectName(QStringLiteral("kxSettingPhoneNext"));
    m_next->setAutoRaise(true);
    m_next->setIcon(IconFont::icon(Icons::check, AppTheme::current().iconColor, SizeConfig::icon));
    m_next->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    m_next->setFixedSize(SizeConfig::iconLarge, SizeConfig::iconLarge);
    auto *bar = new KxAppBarSub(title, nullptr, true, {m_next}, nullptr, this);
    // Going back leaves the whole dialog, from the code page too; it does not return to the phone
    // page.
    connect(bar, &KxAppBarSub::navigateBefore, this, [this] { finish(); });
    connect(m_next, &QToolButton::clicked, this, [this] { next(); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    auto *centre = new QHBoxLayout;
    centre->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge, SizeConfig::gapLarge);
    m_steps->setParent(this);
    m_steps->setMaximumWidth(kSettingPhoneMaxWidth);
    centre->addWidget(m_steps);
    outer->addLayout(centre, 1);

    // The phone step.
    auto *phoneStep = new QWidget(m_steps);
    auto *phoneColumn = new QVBoxLayout(phoneStep);
    phoneColumn->setContentsMargins(0, 0, 0, 0);
    PhoneField::Options options;
    // Without sign-in data an empty dial code is looked up, so the field is still built.
    const auto &auth = Data::authInfo();
    options.initialCountryCode = signup::countryOfDialCode(auth ? auth->countryCode : QString());
    m_phone = new PhoneField(options, phoneStep);
    m_phone->setObjectName(QStringLiteral("kxSettingPhoneField"));
    phoneColumn->addWidget(m_phone);
    m_phoneError = settingPhoneError(phoneStep);
    phoneColumn->addWidget(m_phoneError);
    phoneColumn->addStretch(1);
    // An error about the old number goes away as soon as the number is edited.
    connect(m_phone, &PhoneField::numberChanged, this, [this] { m_phoneError->clear(); });
    m_steps->addWidget(phoneStep);

    // The code step.
    auto *codeStep = new QWidget(m_steps);
    codeStep->setObjectName(QStringLiteral("kxSettingPhoneCodeStep"));
    codeStep->setAttribute(Qt::WA_StyledBackground);
    auto *codeColumn = new QVBoxLayout(codeStep);
    codeColumn->setSpacing(SizeConfig::gapLarge);
    codeColumn->addStretch(1);
    m_sent = new QLabel(codeStep);
    m_sent->setObjectName(QStringLiteral("kxSettingPhoneSent"));
    m_sent->setTextFormat(Qt::PlainText);
    m_sent->setWordWrap(true);
    m_sent->setAlignment(Qt::AlignCenter);
    codeColumn->addWidget(m_sent);
    OTPTextField::Options code;
    // The length matches the four-digit code; the page has no submit button, so the field's
    // completed signal is what starts the check.
    code.length = 4;
    code.width = SizeConfig::formWidth;
    code.boxWidth = SizeConfig::pinBoxWidth;
    m_code = new OTPTextField(code, codeStep);
    m_code->setObjectName(QStringLiteral("kxSettingPhoneCode"));
    codeColumn->addWidget(m_code, 0, Qt::AlignHCenter);
    connect(m_code, &OTPTextField::completed, this, [this](const QString &digits) {
        // Digits completed during a running request are dropped, so two checks never overlap.
        if (!m_busy) spawn(this, verify(digits));
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_resend = new QPushButton(codeStep);
    m_resend->setObjectName(QStringLiteral("kxSettingPhoneResend"));
    m_resend->setProperty("kxStyle", QStringLiteral("text"));
    buttons->addWidget(m_resend);
    m_call = new QPushButton(codeStep);
    m_call->setObjectName(QStringLiteral("kxSettingPhoneCall"));
    m_call->setProperty("kxStyle", QStringLiteral("text"));
    buttons->addWidget(m_call);
    buttons->addStretch(1);
    codeColumn->addLayout(buttons);
    m_codeError = settingPhoneError(codeStep);
    codeColumn->addWidget(m_codeError);
    codeColumn->addStretch(1);
    // The first flag asks for a call and the second leaves out the SMS: "Resend Code" sends false,
    // false for a new SMS, and "Call me" sends true, true for a call alone.
    connect(m_resend, &QPushButton::clicked, this, [this] { resend(false, false); });
    connect(m_call, &QPushButton::clicked, this, [this] { resend(true, true); });
    m_steps->addWidget(codeStep);

    // Has to come after both pages are built, as it writes to the two buttons and the sent line.
    retranslate();
}

SettingPhoneScreen::~SettingPhoneScreen() = default;

// Picks the label of the page in view, so setError() needs no page argument. A caller that changes
// m_codeStep first sends its error to the other label.
QLabel *SettingPhoneScreen::errorText() const { return m_codeStep ? m_codeError : m_phoneError; }

void SettingPhoneScreen::retranslate()
{
    m_resend->setText(KxLocalization::trans(this, QStringLiteral("Resend Code")));
    m_call->setText(KxLocalization::trans(this, QStringLiteral("Call me")));
    // The number is part of this text, so showCodeStep() calls retranslate() again once it is
    // known. During construction both parts are still empty.
    m_sent->setText(KxLocalization::trans(this, QStringLiteral("We've sent an SMS with activation code to your phone"))
                    + QLatin1Char(' ') + m_dialCode + QLatin1Char(' ') + m_number);
}

// The handle is the busy flag as well: isBusy() and the guards only test it for null. A second
// call with true keeps the handle already held.
void SettingPhoneScreen::setBusy(bool on)
{
    if (on && !m_busy) m_busy = Overlay::of(this)->showLoading();
    if (!on) m_busy.reset();
}

void SettingPhoneScreen::setError(const QString &text) { errorText()->setText(text); }

void SettingPhoneScreen::showCodeStep()
{
    // Set before anything else here so that errors go to the code page from now on. Nothing sets
    // it back, which makes the step one-way.
    m_codeStep = true;
    m_next->hide();
    m_steps->setCurrentIndex(1);
    retranslate();
    m_code->cleanOTPView();
}

void SettingPhoneScreen::finish()
{
    // The loading handle is given up before the dialog closes, whichever path led here.
    setBusy(false);
    closeDialog(this);
}

void SettingPhoneScreen::next()
{
    // The check icon is hidden on the code page, but next() is public, so the step is tested here
    // too.
    if (m_busy || m_codeStep) return;
    spawn(this, registerPhone());
}

void SettingPhoneScreen::resend(bool placeCall, bool skipSMS)
{
    if (m_busy || !m_codeStep) return;
    spawn(this, resendCode(placeCall, skipSMS));
}

QCoro::Task<> SettingPhoneScreen::registerPhone()
{
    // After each co_await the code tests this pointer and returns if the screen is gone; touching
    // a member first would use a destroyed object.
    QPointer<SettingPhoneScreen> self(this);
    // Kept in members before the check, because resendCode() and the sent line use the same values
    // later.
    m_dialCode = m_phone->dialCode();
    m_number = m_phone->number();
    setError(QString());
    if (m_dialCode.isEmpty() || m_number.isEmpty()) {
        setError(KxLocalization::trans(this, QStringLiteral("Phone number is required")));
        co_return;
    }
    setBusy(true);
    const QString dialCode = m_dialCode, number = m_number;
    const APIResult result = co_await UserAPI::instance().accountRegisterSecondaryPhoneRequest(dialCode, number);
    if (!self) co_return;
    self->setBusy(false);
    if (!result.success) {
        self->setError(QString::fromLatin1(kRegisterFailed) + result.message);
        co_return;
    }
    // The id ties a typed code to the latest registration. A successful resend replaces it, while
    // a failed one leaves the earlier id in place for verify().
    self->m_codeId = json::readString(result.data, "CodeId");
    self->showCodeStep();
}

QCoro::Task<> SettingPhoneScreen::resendCode(bool placeCall, bool skipSMS)
{
    QPointer<SettingPhoneScreen> self(this);
    setBusy(true);
    setError(QString());
    const QString dialCode = m_dialCode, number = m_number;
    const APIResult result =
        co_await UserAPI::instance().accountRegisterSecondaryPhoneRequest(dialCode, number, placeCall, skipSMS);
    if (!self) co_return;
    self->setBusy(false);
    if (!result.success) {
        // A failed resend empties the code field, yet the page stays usable with the id it had.
        self->m_code->cleanOTPView();
        self->setError(QString::fromLatin1(kResendFailed) + result.message);
        co_return;
    }
    self->m_codeId = json::readString(result.data, "CodeId");
}

// The code is taken by value: the signal's argument is a reference that may be gone once the
// coroutine has suspended.
QCoro::Task<> SettingPhoneScreen::verify(QString code)
{
    QPointer<SettingPhoneScreen> self(this);
    setBusy(true);
    setError(QString());
    // Saved because confirmTransfer() has to send the same code a second time.
    m_lastCode = code;
    const QString codeId = m_codeId;
    const APIResult result = co_await UserAPI::instance().accountVerifySecondaryPhoneCodeRequest(codeId, code, false);
    if (!self) co_return;
    if (!result.success) {
        self->setBusy(false);
        self->m_code->cleanOTPView();
        self->setError(QString::fromLatin1(kVerifyFailed) + result.message);
        co_return;
    }
    // Only a boolean true counts as a used number. A missing field or another type falls through
    // to the normal success path.
    const Json *used = json::find(result.data, "PhoneUsed");
    if (used && used->is_boolean() && used->get<bool>()) {
        co_await self->confirmTransfer();
        co_return;
    }
    self->setBusy(false);
    // Awaited before done() is emitted, so a listener that redraws on the signal finds the reload
    // finished.
    co_await Registry::instance().applicationService().loadUserSettingFromServer();
    if (!self) co_return;
    Q_EMIT self->done();
    self->finish();
}

QCoro::Task<> SettingPhoneScreen::confirmTransfer()
{
    QPointer<SettingPhoneScreen> self(this);
    // verify() hands over with the loading overlay still up; it is removed here so that the
    // question can be answered.
    setBusy(false);
    const QString title = KxLocalization::trans(this, QStringLiteral("Please confirm"));
    const QString question = KxLocalization::trans(
        this, QStringLiteral("Number is already used by another account. Transfer number to this account?"));
    const std::optional<bool> yes = co_await AlertHelper::showDialogConfirm(this, title, question);
    if (!self) co_return;
    // An optional differs from true both when it holds false and when it is empty, so "no" and a
    // dialog closed without an answer end alike: the screen closes and done() is not emitted.
    if (yes != true) {
        self->finish();
        co_return;
    }
    self->setBusy(true);
    const QString codeId = self->m_codeId, code = self->m_lastCode;
    // Same id and code as in verify(), this time with true, which asks for the number to be moved.
    const APIResult result = co_await UserAPI::instance().accountVerifySecondaryPhoneCodeRequest(codeId, code, true);
    if (!self) co_return;
    if (!result.success) {
        self->setBusy(false);
        // After a failed transfer the code page stays open with an empty field, and a newly typed
        // code goes through verify() again.
        self->m_code->cleanOTPView();
        self->setError(QString::fromLatin1(kTransferFailed) + result.message);
        co_return;
    }
    co_await Registry::instance().applicationService().loadUserSettingFromServer();
    if (!self) co_return;
    self->setBusy(false);
    Q_EMIT self->done();
    self->finish();
}

} // namespace kx
