/*
 * Builds the wizard's four account forms: language, agreement, phone number and activation code.
 * Each lays its widgets out in a scrolling column, sets its texts in retranslate() and reports the
 * user's answer through a signal, leaving it to the owner to decide what follows. Starting values
 * come in through the constructors. The phone form keeps its own copy of the dial code and number,
 * and its refresh() derives from them and from the form's height which Next control shows, whether
 * it is enabled and what hint stands below the field.
 */
#include "views/screens/signup/signup_account_forms.h"

#include "config/app_theme.h"
#include "config/config.h"
#include "config/size_config.h"
#include "helpers/string_helper.h"
#include "helpers/utils.h"
#include "locale/language_local.h"
#include "platform/icon_font.h"
#include "platform/launcher.h"
#include "registry.h"
#include "views/screens/signup/signup_form_rules.h"
#include "views/widgets/code_field/otp_text_field.h"
#include "views/widgets/phone_field/phone_field.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#ifndef KX_PRIVACY_URL
// Used when the build does not define an address of its own. linkAddress() falls back on it for
// the terms link as well as the privacy link.
#define KX_PRIVACY_URL "https://kavendrix.com/privacy"
#endif

namespace kx {
namespace {

constexpr int kPhoneFieldWidth = 320;
// The widest the code field gets; ActivationCodeForm::resizeEvent() narrows it on a smaller form.
constexpr int kCodeFieldWidth = 460;
constexpr int kCodeBoxWidth = 52;
constexpr int kCodeButtonsGap = 32;
constexpr int kNextLinkGap = 40;

// A column that scrolls when the window is too low, its content centred.
QVBoxLayout *scrollingColumn(QWidget *form)
{
    auto *outer = new QVBoxLayout(form);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(form);
    scroll->setObjectName(QStringLiteral("kxSignupScroll"));
    // Lets the content grow to the full height of the view. Without it the stretches around the
    // widgets would have no room to share.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("kxSignupContent"));
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // The forms reach the content widget through this layout's parentWidget() and use it as the
    // parent of what they add.
    auto *column = new QVBoxLayout(content);
    column->setSpacing(SizeConfig::gapMedium);
    // Only the upper stretch is added here. Each form adds the lower one after its last widget,
    // and the pair centres the content; with this one alone, everything would sink to the bottom.
    column->addStretch(1);
    return column;
}

QString capitalised(const QString &text) { return StringHelper::capitalize(text); }

} // namespace

// --- language ---

ChooseLanguageForm::ChooseLanguageForm(const QString &languageCode, QWidget *parent)
    : SignupForm(parent)
    , m_selected(languageCode.isEmpty() ? QStringLiteral("en") : languageCode)
    , m_codes(Config::supportedLocales)
    , m_group(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("kxChooseLanguageForm"));
    QVBoxLayout *column = scrollingColumn(this);
    QWidget *content = column->parentWidget();
    column->addWidget(AppTheme::widgetLogo(content), 0, Qt::AlignHCenter);
    m_title = label("kxLanguageTitle", "title");
    m_prompt = label("kxLanguagePrompt");
    column->addWidget(m_title);
    column->addWidget(m_prompt);

    const LanguageLocal names;
    // The index of a language in m_codes is also the id of its radio button, which is how a click
    // finds its code again.
    for (int i = 0; i < m_codes.size(); ++i) {
        const QString code = m_codes[i];
        auto *row = new QWidget(content);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *radio = new QRadioButton(row);
        radio->setObjectName(QStringLiteral("kxLanguage_") + code);
        radio->setText(capitalised(names.getLanguageNativeName(code)));
        // An empty starting code has become "en" in m_selected, so a first visit has English as
        // its preselected choice.
        radio->setChecked(code == m_selected);
        // Radio buttons exclude each other by themselves only under a common parent. Each one here
        // sits in a row of its own, so the group is what keeps a single language ticked.
        m_group->addButton(radio, i);
        auto *english = new QLabel(row);
        english->setTextFormat(Qt::PlainText);
        english->setProperty("kxSignup", QStringLiteral("caption"));
        english->setText(QStringLiteral("(") + capitalised(names.getLanguageName(code)) + QStringLiteral(")"));
        line->addWidget(radio);
        line->addWidget(english);
        line->addStretch(1);
        column->addWidget(row);
    }
    // An id outside the list leaves the earlier choice as it was.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { m_selected = m_codes.value(id, m_selected); });

    m_next = arrowLink("kxLanguageNext");
    // AlignAbsolute keeps the link on the right even when the layout runs from right to left,
    // where plain AlignRight would be mirrored.
    column->addWidget(m_next, 0, Qt::AlignRight | Qt::AlignAbsolute);
    column->addStretch(1);
    connect(m_next, &QPushButton::clicked, this, &ChooseLanguageForm::accept);
    retranslate();
}

void ChooseLanguageForm::retranslate()
{
    // Shown as they stand: no language is chosen yet.
    m_title->setText(QStringLiteral("Welcome to kavendrix"));
    m_prompt->setText(QStringLiteral("Choose your language to get started"));
    m_next->setText(QStringLiteral("Next"));
}

void ChooseLanguageForm::accept() { Q_EMIT next(m_selected); }

// --- agreement ---

AgreementForm::AgreementForm(QWidget *parent)
    : SignupForm(parent)
{
    setObjectName(QStringLiteral("kxAgreementForm"));
    QVBoxLayout *column = scrollingColumn(this);
    column->addWidget(AppTheme::widgetLogo(column->parentWidget()), 0, Qt::AlignHCenter);
    m_title = label("kxAgreementTitle", "title");
    column->addWidget(m_title);
    m_text = label("kxAgreementText");
    // Rich text for the two links only; every text in it is escaped.
    m_text->setTextFormat(Qt::RichText);
    // Must stay off: with it on, QLabel opens the link itself and does not emit linkActivated, so
    // openLink() and its https test would be passed by.
    m_text->setOpenExternalLinks(false);
    m_text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(m_text, &QLabel::linkActivated, this, &AgreementForm::openLink);
    column->addWidget(m_text);
    m_agree = arrowLink("kxAgreementAgree");
    column->addWidget(m_agree, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(m_agree, &QPushButton::clicked, this, &AgreementForm::accept);
    retranslate();
}

void AgreementForm::retranslate()
{
    m_title->setText(tr("Welcome to kavendrix"));
    // A translation is plain text, so it is escaped before it enters the markup: "Terms & more"
    // goes in as "Terms &amp; more" and is shown as written.
    const auto escaped = [](const char *key) { return tr(key).toHtmlEscaped(); };
    // The href holds only a short word, "privacy" or "terms", which openLink() turns into an
    // address on a click. Both values go into one arg() call, so a percent sign with a digit in a
    // translation is not taken for a placeholder.
    const auto anchor = [&](const char *which, const char *key) {
        return QStringLiteral("<a href=\"%1\" style=\"color:#2196F3; text-decoration:none\">%2</a>")
            .arg(QLatin1String(which), escaped(key));
    };
    m_text->setText(QStringLiteral("<p style=\"line-height:200%\">") + escaped("Read our") + QLatin1Char(' ')
                    + anchor("privacy", "Privacy Policy") + QStringLiteral(". ")
                    + escaped("Tap Agree and continue to accept the") + QLatin1Char(' ')
                    + anchor("terms", "Terms of Service") + QStringLiteral("</p>"));
    m_agree->setText(tr("Agree and continue"));
}

void AgreementForm::accept() { Q_EMIT agreed(); }

// Every word other than "terms" leads to the privacy address. The server configuration is looked
// up at each call, so a value that changes after the form was built still counts, and a missing or
// empty one gives the built-in address.
QString AgreementForm::linkAddress(const QString &which)
{
    const QString key =
        which == QLatin1String("terms") ? QStringLiteral("TermsOfServiceUrl") : QStringLiteral("PrivacyPolicyUrl");
    const QString configured = Config::server.value(key);
    return configured.isEmpty() ? QStringLiteral(KX_PRIVACY_URL) : configured;
}

void AgreementForm::openLink(const QString &which)
{
    // Strict parsing makes a malformed address invalid instead of repairing it. QUrl stores the
    // scheme in lower case, so "HTTPS" also passes the comparison below.
    const QUrl url(linkAddress(which), QUrl::StrictMode);
    // The address comes from the server: only a secure web page is opened.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        Utils::logWarning(QStringLiteral("AgreementForm: not an https address for ") + which);
        return;
    }
    Registry::instance().launcher().openUrl(url);
}

// --- phone ---

EnterPhoneForm::EnterPhoneForm(const QString &dialCode, const QString &number, QWidget *parent)
    : SignupForm(parent)
    , m_dialCode(dialCode)
    , m_number(number)
{
    setObjectName(QStringLiteral("kxEnterPhoneForm"));
    QVBoxLayout *column = scrollingColumn(this);
    QWidget *content = column->parentWidget();
    column->addWidget(AppTheme::widgetLogo(content), 0, Qt::AlignHCenter);
    m_prompt = label("kxPhonePrompt");
    column->addWidget(m_prompt);

    PhoneField::Options options;
    options.initialNumber = number;
    // The data keeps a dial code while the field's option takes a country, so the one is looked up
    // from the other.
    options.initialCountryCode = signup::countryOfDialCode(dialCode);
    m_phone = new PhoneField(options, content);
    m_phone->setMaximumWidth(kPhoneFieldWidth);
    m_nextButton = new QToolButton;
    m_nextButton->setObjectName(QStringLiteral("kxPhoneNextButton"));
    m_nextButton->setAutoRaise(true);
    m_nextButton->setCursor(Qt::PointingHandCursor);
    m_nextButton->setIcon(IconFont::icon(IconData{SignupGlyphs::arrowForward, IconFamily::Material}, AppTheme::primary,
                                         SizeConfig::icon));
    m_phone->setSuffixButton(m_nextButton);
    column->addWidget(m_phone, 0, Qt::AlignHCenter);
    // Why "Next" is not yet enabled.
    m_rule = label("kxPhoneRule");
    QSizePolicy keepRule = m_rule->sizePolicy();
    keepRule.setRetainSizeWhenHidden(true);
    m_rule->setSizePolicy(keepRule);
    column->addWidget(m_rule);

    m_nextLink = arrowLink("kxPhoneNext");
    // Keeps its place while hidden, so the field does not move.
    QSizePolicy keep = m_nextLink->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_nextLink->setSizePolicy(keep);
    column->addSpacing(kNextLinkGap);
    column->addWidget(m_nextLink, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // refresh() and accept() read the two members and not the field, so each change has to be
    // copied here first. Until the first signal they hold the constructor's values, the same ones
    // the field starts with.
    connect(m_phone, &PhoneField::numberChanged, this, [this](const QString &n) {
        m_number = n;
        refresh();
    });
    connect(m_phone, &PhoneField::countryChanged, this, [this](const QString &dial) {
        m_dialCode = dial;
        refresh();
    });
    connect(m_nextLink, &QPushButton::clicked, this, &EnterPhoneForm::accept);
    connect(m_nextButton, &QToolButton::clicked, this, &EnterPhoneForm::accept);
    retranslate();
    refresh();
}

void EnterPhoneForm::retranslate()
{
    m_prompt->setText(tr("kavendrix will need to verify your phone number"));
    m_nextLink->setText(tr("Next"));
    // The hint below the field is translated inside refresh(), so a change of language has to run
    // it as well.
    refresh();
}

void EnterPhoneForm::resizeEvent(QResizeEvent *event)
{
    SignupForm::resizeEvent(event);
    // The height decides which Next control is shown, so it is worked out again on each resize.
    refresh();
}

void EnterPhoneForm::refresh()
{
    // The link below the field and the arrow inside it are two forms of the same control, and at
    // most one is visible. Both are enabled by the same rule, so a resize can swap them without
    // changing what the user may do.
    const signup::PhoneNext shown = signup::phoneNextControl(height());
    m_nextLink->setVisible(shown == signup::PhoneNext::LinkBelow);
    m_nextButton->setVisible(shown == signup::PhoneNext::InField);
    // The rule is the single source for the enabled state and the hint: a number that is not
    // complete disables Next and names what is lacking, and a complete one clears and hides the
    // hint.
    const signup::PhoneRule rule = signup::phoneRule(m_dialCode, m_number);
    m_nextLink->setEnabled(rule == signup::PhoneRule::Complete);
    m_nextButton->setEnabled(rule == signup::PhoneRule::Complete);
    switch (rule) {
    case signup::PhoneRule::Complete: m_rule->clear(); break;
    case signup::PhoneRule::NeedsDigits:
        m_rule->setText(tr("Enter at least %1 digits").arg(signup::kMinPhoneLength));
        break;
    case signup::PhoneRule::NeedsCountry: m_rule->setText(tr("Choose your country")); break;
    }
    m_rule->setVisible(rule != signup::PhoneRule::Complete);
}

void EnterPhoneForm::accept()
{
    // Checked again here, so that an incomplete number is not sent even when the call does not
    // come from an enabled button.
    if (signup::isPhoneComplete(m_dialCode, m_number)) Q_EMIT next(m_dialCode, m_number);
}

// --- activation code ---

ActivationCodeForm::ActivationCodeForm(const QString &dialCode, const QString &number, QWidget *parent)
    : SignupForm(parent)
{
    setObjectName(QStringLiteral("kxActivationCodeForm"));
    QVBoxLayout *column = scrollingColumn(this);
    QWidget *content = column->parentWidget();
    column->addWidget(AppTheme::widgetLogo(content), 0, Qt::AlignHCenter);
    m_sent = label("kxCodeSent");
    column->addWidget(m_sent);
    QLabel *phone = label("kxCodePhone", "strong");
    phone->setText(dialCode + QLatin1Char(' ') + number);
    column->addWidget(phone);

    OTPTextField::Options options;
    // Four boxes of 52 take 208 of the full 460 pixels, which leaves 252 for the space around
    // them.
    options.length = 4;
    options.width = kCodeFieldWidth;
    options.boxWidth = kCodeBoxWidth;
    options.autofocus = true;
    m_code = new OTPTextField(options, content);
    column->addWidget(m_code, 0, Qt::AlignHCenter);

    auto *buttons = new QWidget(content);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kCodeButtonsGap);
    m_resend = new QPushButton(buttons);
    m_resend->setObjectName(QStringLiteral("kxCodeResend"));
    m_resend->setProperty("kxStyle", QStringLiteral("outlined"));
    m_call = new QPushButton(buttons);
    m_call->setObjectName(QStringLiteral("kxCodeCall"));
    m_call->setProperty("kxStyle", QStringLiteral("outlined"));
    for (QPushButton *b : {m_resend, m_call}) {
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b, 1);
    }
    column->addSpacing(SizeConfig::gapLarge);
    column->addWidget(buttons);
    column->addStretch(1);

    // The three signals are passed straight on to the form's own; the form neither checks the code
    // nor keeps it.
    connect(m_code, &OTPTextField::completed, this, &ActivationCodeForm::verify);
    connect(m_resend, &QPushButton::clicked, this, &ActivationCodeForm::resend);
    connect(m_call, &QPushButton::clicked, this, &ActivationCodeForm::call);
    retranslate();
}

void ActivationCodeForm::retranslate()
{
    m_sent->setText(tr("kavendrix has sent an SMS with activation code to your phone"));
    m_resend->setText(tr("Resend code"));
    m_call->setText(tr("Call me"));
}

void ActivationCodeForm::resizeEvent(QResizeEvent *event)
{
    SignupForm::resizeEvent(event);
    // The field has a fixed width, so it must be set again as the form changes: a form 400 wide
    // gives 400, one 700 wide gives 460.
    m_code->setFixedWidth(qMin(kCodeFieldWidth, width()));
}

// Called by the sign-up screen when the code step comes back unchanged. The form stays as it is,
// and with the old digits gone and the focus back in the field, the next code can be typed at
// once.
void ActivationCodeForm::clearCode()
{
    m_code->cleanOTPView();
    m_code->requestFocus();
}

} // namespace kx
