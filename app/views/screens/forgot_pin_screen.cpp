/*
 * Builds the two single-field screens of the forgotten PIN path, one for the access code and one
 * for the new PIN. Both work alike: the field's completed signal spawns a PinBloc coroutine, and
 * the outcome comes back as PinEvents on the bloc's stream, where onState raises or drops the
 * loading overlay and readies the field for another try. Each screen creates a bloc of its own, so
 * the two share the layout helpers here but no state. The widgets are created without texts and
 * filled by retranslate, which therefore runs after they all exist.
 */
#include "views/screens/forgot_pin_screen.h"

#include "blocs/pin/pin_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "spawn.h"
#include "views/widgets/app_bar/kx_app_bar.h"
#include "views/widgets/code_field/otp_text_field.h"
#include "views/widgets/others/centred_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr int kRecoveryCodeLength = 4;
constexpr int kPinLength = 6;

// The screens have no submit button: the field's completed signal is what sends the code or PIN.
OTPTextField *newOtpField(int length, QWidget *parent)
{
    OTPTextField::Options o;
    o.length = length;
    o.width = SizeConfig::formWidth;
    o.boxWidth = SizeConfig::pinBoxWidth;
    o.autofocus = true;
    return new OTPTextField(o, parent);
}

// The app bar over a centred form column at most the web-form width.
QVBoxLayout *framedColumn(Screen *screen, QWidget *&form)
{
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new KxAppBarSub(QVariant(), nullptr, false, {}, nullptr, screen));
    // Handed back through the reference so that the caller can use it as parent for its widgets,
    // while the returned column is the layout those widgets go into.
    form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setSpacing(SizeConfig::gapMedium);
    auto *page = new QWidget(screen);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(SizeConfig::gapPage, 0, SizeConfig::gapPage, 0);
    pageLayout->addWidget(Utils::webFormConstrainedBox(form));
    // The page takes all height left under the bar; the stretches that callers add above and below
    // their widgets then centre them in it.
    outer->addWidget(page, 1);
    return column;
}

} // namespace

// m_bloc is a plain pointer because own() takes over the unique_ptr. A missing recovery address
// and an empty one are treated alike: both leave m_recoveryEmail empty and the e-mail button out.
ForgotPinScreen::ForgotPinScreen(const QString &codeId, const std::optional<QString> &recoveryEmail, QWidget *parent)
    : Screen(parent)
    , m_bloc(own(std::make_unique<PinBloc>()))
    , m_recoveryEmail(recoveryEmail.value_or(QString()))
{
    setObjectName(QStringLiteral("kxForgotPinScreen"));
    // Set before the code field is wired up, so the bloc has the id by the time a code can be
    // submitted.
    m_bloc->setCodeId(codeId);

    QWidget *form = nullptr;
    QVBoxLayout *column = framedColumn(this, form);
    column->addStretch(1);
    column->addWidget(AppTheme::widgetLogo(form), 0, Qt::AlignHCenter);
    m_sent = centredText(form, QString(), "kxForgotPinSent");
    column->addWidget(m_sent);
    // A layout of its own keeps the field's place between the text and the buttons when
    // newCodeField swaps the field.
    m_codeSlot = new QVBoxLayout;
    m_codeSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_codeSlot);
    newCodeField();

    auto *buttons = new QWidget(form);
    buttons->setFixedWidth(SizeConfig::formWidth);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SizeConfig::gapWide + SizeConfig::gapSmall);
    m_resend = new QPushButton(buttons);
    m_resend->setObjectName(QStringLiteral("kxForgotPinResend"));
    m_call = new QPushButton(buttons);
    m_call->setObjectName(QStringLiteral("kxForgotPinCall"));
    row->addWidget(m_resend, 1);
    row->addWidget(m_call, 1);
    column->addWidget(buttons, 0, Qt::AlignHCenter);
    // Without an address m_email stays null, which is why retranslate tests it before setting its
    // text.
    if (!m_recoveryEmail.isEmpty()) {
        m_email = new QPushButton(form);
        m_email->setObjectName(QStringLiteral("kxForgotPinEmail"));
        m_email->setFixedWidth(SizeConfig::formWidth);
        column->addWidget(m_email, 0, Qt::AlignHCenter);
        connect(m_email, &QPushButton::clicked, this,
                [this] { spawn(this, m_bloc->submitForgotResendCode(m_recoveryEmail, false, false)); });
    }
    column->addStretch(1);
    retranslate();

    // The three resend buttons call the same bloc method and differ in the arguments: e-mail
    // passes the address with both flags false, SMS passes no address with both false, and the
    // call passes no address with both true.
    connect(m_resend, &QPushButton::clicked, this,
            [this] { spawn(this, m_bloc->submitForgotResendCode(std::nullopt, false, false)); });
    connect(m_call, &QPushButton::clicked, this,
            [this] { spawn(this, m_bloc->submitForgotResendCode(std::nullopt, true, true)); });
    watch(m_bloc->stream(), [this](PinEvent state) { onState(state); });
}

ForgotPinScreen::~ForgotPinScreen() = default;

// Used for the first field, when m_code is still null, and for each replacement. The old field
// goes by deleteLater because this may run in answer to its own completed signal. The new one
// needs its object name and connection set again, as those belonged to the old widget.
void ForgotPinScreen::newCodeField()
{
    // A fresh, empty field replaces the one the wrong code was typed into.
    if (m_code) m_code->deleteLater();
    m_code = newOtpField(kRecoveryCodeLength, this);
    m_code->setObjectName(QStringLiteral("kxForgotPinCode"));
    m_codeSlot->addWidget(m_code, 0, Qt::AlignHCenter);
    connect(m_code, &OTPTextField::completed, this,
            [this](const QString &code) { spawn(this, m_bloc->submitForgotVerifyAccessCode(this, code)); });
}

void ForgotPinScreen::retranslate()
{
    // The login data is dereferenced without a test, so it has to be present whenever this screen
    // exists.
    const AuthInfo &auth = *Data::authInfo();
    m_sent->setText(KxLocalization::trans(this, QStringLiteral("We've sent an SMS with access code to your phone"))
                    + QLatin1Char(' ') + auth.countryCode + QLatin1Char(' ') + auth.phone);
    m_resend->setText(KxLocalization::trans(this, QStringLiteral("Resend Code")));
    m_call->setText(KxLocalization::trans(this, QStringLiteral("Call me")));
    if (m_email)
        m_email->setText(KxLocalization::trans(this, QStringLiteral("Resend to email")) + QLatin1Char(' ')
                         + m_recoveryEmail);
}

void ForgotPinScreen::onState(PinEvent state)
{
    // Loading may be reported more than once; the test on m_busy keeps it to one overlay handle.
    // Any other event releases the handle, and does so before the focus moves to the new field.
    if (state == PinEvent::Loading && !m_busy) m_busy = Overlay::of(this)->showLoading();
    if (state != PinEvent::Loading) m_busy.reset();
    if (state == PinEvent::ReEnterOTP) {
        newCodeField();
        // newCodeField has just pointed m_code at the replacement, so the focus goes there and not
        // to the field on its way out.
        m_code->requestFocus();
    }
}

// Same wiring as ForgotPinScreen, but the PIN field lives as long as the screen, so it needs no
// slot layout and is connected once.
ChangePinScreen::ChangePinScreen(QWidget *parent)
    : Screen(parent)
    , m_bloc(own(std::make_unique<PinBloc>()))
{
    setObjectName(QStringLiteral("kxChangePinScreen"));
    QWidget *form = nullptr;
    QVBoxLayout *column = framedColumn(this, form);
    column->addStretch(1);
    column->addWidget(AppTheme::widgetLogo(form), 0, Qt::AlignHCenter);
    m_title = centredText(form, QString(), "kxPageTitle");
    column->addWidget(m_title);
    m_hint = centredText(form, QString(), "kxChangePinHint");
    column->addWidget(m_hint);
    m_pin = newOtpField(kPinLength, form);
    m_pin->setObjectName(QStringLiteral("kxChangePinField"));
    column->addWidget(m_pin, 0, Qt::AlignHCenter);
    column->addStretch(1);
    retranslate();

    connect(m_pin, &OTPTextField::completed, this,
            [this](const QString &pin) { spawn(this, m_bloc->submitForgotChangePin(this, pin)); });
    watch(m_bloc->stream(), [this](PinEvent state) { onState(state); });
}

ChangePinScreen::~ChangePinScreen() = default;

void ChangePinScreen::retranslate()
{
    m_title->setText(KxLocalization::trans(this, QStringLiteral("Change PIN")));
    m_hint->setText(KxLocalization::trans(this, QStringLiteral("Enter PIN for later logins")));
}

// The overlay handle follows the same rule as in ForgotPinScreen::onState. A refused PIN empties
// the existing field in place.
void ChangePinScreen::onState(PinEvent state)
{
    if (state == PinEvent::Loading && !m_busy) m_busy = Overlay::of(this)->showLoading();
    if (state != PinEvent::Loading) m_busy.reset();
    // Done here means the server did not save the PIN: type it again.
    if (state == PinEvent::Done) m_pin->cleanOTPView();
}

} // namespace kx
