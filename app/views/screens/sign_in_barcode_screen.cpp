/*
 * Signs this desktop in by a QR code that a phone scans. The first show sends a request over the
 * WebSocket channel, and the replies come back through the change bus to onMessage(), where
 * QrSignInFrame::read() sorts them. A token frame stores m_token and draws the code; a done frame
 * counts only when it carries that same token, and is then handed to the bloc. Once the bloc
 * reports Authenticated, onState() replaces this screen with home. The refresh button sends the
 * request again, and the next token takes the place of the old one.
 */
#include "views/screens/sign_in_barcode_screen.h"

#include "blocs/auth/auth_bloc.h"
#include "config/app_theme.h"
#include "config/config.h"
#include "config/size_config.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/message_model.h"
#include "platform/icon_font.h"
#include "platform/launcher.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "views/widgets/others/centred_text.h"
#include "views/widgets/qr_code/qr_code_image.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr const char *kQrLoginRequest = "27E1F226-1C43-4FCE-90C1-66F045445FC2";
// read() turns the incoming TypeID to lower case before comparing, so this value and the next must
// stay in lower case or their frames would no longer match.
constexpr const char *kQrLoginToken = "e2bbe2d6-aaa4-404f-854e-0141fdfd2d9c";
constexpr const char *kQrLoginDone = "8528c5f1-db1d-42d6-bb4d-d7d08198cf52";

// A missing key and a value that is not a string both give an empty string, so callers need a
// single test for "not there".
QString text(const Json &map, std::string_view key)
{
    const Json *v = json::find(map, key);
    return v && v->is_string() ? json::asText(*v) : QString();
}

QLabel *plainLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// Sorts a message by its TypeID and returns an empty frame for whatever does not concern this
// screen. A token frame needs a token that is not empty. A done frame has to pass all the tests
// below, and the order is free because none of them changes anything.
QrSignInFrame QrSignInFrame::read(const MessageModel &message, const QString &shownToken)
{
    const Json &raw = message.raw;
    const QString kind = text(raw, "TypeID").toLower();
    if (kind == QLatin1String(kQrLoginToken)) {
        const QString token = text(raw, "SignInToken");
        if (!token.isEmpty()) return {Kind::Token, token};
        return {};
    }
    if (kind != QLatin1String(kQrLoginDone)) return {};
    // Only the server's answer to the code on screen signs this desktop in.
    if (text(raw, "Type").compare(QLatin1String("server"), Qt::CaseInsensitive) != 0) return {};
    // The empty test is not redundant. Before the first token shownToken is empty, and text()
    // gives an empty string for a missing SignInToken, so the two would compare equal and a done
    // frame without a token would pass.
    if (shownToken.isEmpty() || text(raw, "SignInToken") != shownToken) return {};
    // The whole message goes on to the bloc, so a reply without an AuthInfo object is dropped
    // here.
    const Json *auth = json::find(raw, "AuthInfo");
    if (!auth || !auth->is_object()) return {};
    return {Kind::Done, shownToken};
}

// Lays out greeting, code, refresh button, steps and store badges in one centred column. Labels
// whose wording is translated are created empty and filled by retranslate(), so each text is
// written in one place. The subscriptions to the bus and the bloc come last, when the widgets
// their handlers use exist.
SignInBarcodeScreen::SignInBarcodeScreen(QWidget *parent)
    : Screen(parent)
    , m_bloc(own(std::make_unique<AuthBloc>(KxLocalization::current())))
{
    setObjectName(QStringLiteral("kxSignInBarcodeScreen"));
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setSpacing(SizeConfig::gapSmall);
    column->addStretch(1);
    column->addWidget(AppTheme::widgetLogo(form), 0, Qt::AlignHCenter);
    m_hello = centredText(form, QString(), "kxPageTitle");
    column->addWidget(m_hello);
    const AuthInfo &auth = *Data::authInfo();
    // Name and phone lines are added only when known, so an unknown user leaves no empty gaps in
    // the column.
    if (!auth.name.isEmpty()) column->addWidget(centredText(form, auth.name, "kxQrSignInName"));
    if (!auth.phone.isEmpty())
        column->addWidget(centredText(form, auth.countryCode + QStringLiteral("  ") + auth.phone, "kxQrSignInPhone"));

    m_codeHolder = new QWidget(form);
    auto *codeLayout = new QVBoxLayout(m_codeHolder);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    // Holds the code's place until the first token. It has the same size as the code, so the
    // column does not jump when onMessage() swaps them.
    m_codeIcon = new QLabel(m_codeHolder);
    m_codeIcon->setObjectName(QStringLiteral("kxQrSignInIcon"));
    m_codeIcon->setAlignment(Qt::AlignCenter);
    m_codeIcon->setFixedSize(kCodeSize, kCodeSize);
    m_codeIcon->setPixmap(
        IconFont::pixmap(Icons::qr_code_scanner, kCodeSize, AppTheme::placeholderGrey, devicePixelRatioF()));
    codeLayout->addWidget(m_codeIcon);
    column->addWidget(m_codeHolder, 0, Qt::AlignHCenter);

    m_refresh = new QPushButton(form);
    m_refresh->setObjectName(QStringLiteral("kxQrSignInRefresh"));
    m_refresh->setProperty("kxStyle", QStringLiteral("text"));
    m_refresh->setIcon(IconFont::icon(Icons::refresh, AppTheme::primary, SizeConfig::iconSmall));
    column->addWidget(m_refresh, 0, Qt::AlignHCenter);
    column->addSpacing(SizeConfig::gapMedium);

    auto *steps = new QWidget(form);
    auto *stepsLayout = new QVBoxLayout(steps);
    stepsLayout->setContentsMargins(0, 0, 0, 0);
    stepsLayout->setSpacing(SizeConfig::gapTiny);
    m_heading = plainLabel(steps, "kxQrSignInHeading");
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    stepsLayout->addWidget(m_heading);
    m_step1 = plainLabel(steps, "kxQrSignInStep1");
    stepsLayout->addWidget(m_step1);
    // The second step has the scanner icon in the middle of its sentence, so it is two labels
    // around a picture. Their texts are translated separately.
    auto *step2 = new QWidget(steps);
    auto *step2Row = new QHBoxLayout(step2);
    step2Row->setContentsMargins(0, 0, 0, 0);
    step2Row->setSpacing(SizeConfig::gapTiny);
    m_step2a = plainLabel(step2, "kxQrSignInStep2");
    auto *scanner = new QLabel(step2);
    scanner->setPixmap(
        IconFont::pixmap(Icons::qr_code_scanner, SizeConfig::iconSmall, AppTheme::primary, devicePixelRatioF()));
    m_step2b = plainLabel(step2, "kxQrSignInStep2End");
    step2Row->addWidget(m_step2a);
    step2Row->addWidget(scanner);
    step2Row->addWidget(m_step2b);
    step2Row->addStretch(1);
    stepsLayout->addWidget(step2);
    m_step3 = plainLabel(steps, "kxQrSignInStep3");
    stepsLayout->addWidget(m_step3);
    column->addWidget(steps, 0, Qt::AlignHCenter);
    column->addStretch(1);

    auto *badges = new QWidget(form);
    auto *badgeRow = new QHBoxLayout(badges);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(SizeConfig::gapPage);
    m_appStore = new QPushButton(QStringLiteral("App Store"), badges);
    m_appStore->setObjectName(QStringLiteral("kxQrSignInAppStore"));
    m_playStore = new QPushButton(QStringLiteral("Google Play"), badges);
    m_playStore->setObjectName(QStringLiteral("kxQrSignInPlayStore"));
    for (QPushButton *badge : {m_appStore, m_playStore}) {
        badge->setProperty("kxStyle", QStringLiteral("outlined"));
    }
    badgeRow->addStretch(1);
    badgeRow->addWidget(m_appStore);
    badgeRow->addWidget(m_playStore);
    badgeRow->addStretch(1);
    column->addWidget(badges);
    column->addSpacing(SizeConfig::gapLarge);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(SizeConfig::gapPage, 0, SizeConfig::gapPage, 0);
    outer->addWidget(Utils::webFormConstrainedBox(form));
    // Needs all the labels to exist, and fitBadges() both buttons, so the two calls stand after
    // the layout is built.
    retranslate();
    fitBadges();

    connect(m_refresh, &QPushButton::clicked, this, [this] { sendLogin(); });
    // The update info is parsed at the click, not when the screen is built, so the link follows
    // the value Config holds at that time.
    connect(m_appStore, &QPushButton::clicked, this, [] {
        Registry::instance().launcher().openUrl(
            QUrl(MessengerUpdateInfo::fromJsonString(Config::appUpdateInfo).appStoreUrl));
    });
    connect(m_playStore, &QPushButton::clicked, this, [] {
        Registry::instance().launcher().openUrl(
            QUrl(MessengerUpdateInfo::fromJsonString(Config::appUpdateInfo).playStoreUrl));
    });
    onBus(&ChangeBus::messageReceived, [this](const MessageModel &m) { onMessage(m); });
    watch(*m_bloc, [this](const AuthState &state) { onState(state); });
}

SignInBarcodeScreen::~SignInBarcodeScreen() = default;

void SignInBarcodeScreen::retranslate()
{
    auto tr = [this](const char *key) { return KxLocalization::trans(this, QString::fromLatin1(key)); };
    m_hello->setText(tr("Hello"));
    m_refresh->setText(tr("Refresh barcode ?"));
    m_heading->setText(tr("Log in to kavendrix by QR Code"));
    m_step1->setText(tr("1. Open the kavendrix app on your phone"));
    m_step2a->setText(tr("2. Tap on"));
    m_step2b->setText(tr("and point your phone at this screen"));
    m_step3->setText(tr("3. Confirm login"));
}

// Qt sends a show event each time the widget is shown again, for instance after being hidden.
// m_shown lets only the first one raise the cover and ask for a code, so a visible code is not
// replaced behind the user's back.
void SignInBarcodeScreen::showEvent(QShowEvent *event)
{
    Screen::showEvent(event);
    if (m_shown) return;
    m_shown = true;
    // Covers the screen until the first token is here.
    m_busy = Overlay::of(this)->showLoading();
    sendLogin();
}

void SignInBarcodeScreen::resizeEvent(QResizeEvent *event)
{
    Screen::resizeEvent(event);
    fitBadges();
}

// The badge height depends on the height of the whole window, not of this widget, and the width is
// three times that: a height of 40 gives 120 by 40. Called again on each resize, so crossing
// kLowWindow switches the size.
void SignInBarcodeScreen::fitBadges()
{
    const QWidget *w = window();
    const int height = w && w->height() < kLowWindow ? kBadgeHeightLow : kBadgeHeight;
    // Shaped like the stores' own badges.
    m_appStore->setFixedSize(height * 3, height);
    m_playStore->setFixedSize(height * 3, height);
}

void SignInBarcodeScreen::sendLogin()
{
    WsChannel &channel = Registry::instance().channel();
    // Connects only when there is neither a connection nor a socket. A socket that is still
    // opening is left alone, so pressing refresh meanwhile does not start a second one.
    if (!channel.isConnected() && !channel.hasSocket()) channel.connect(false);
    Json request = Json::object();
    request["Type"] = "client";
    request["TypeID"] = kQrLoginRequest;
    // Nothing is returned here; the answer arrives later as a bus message in onMessage().
    channel.send(request);
}

// Sees all messages on the bus, not just sign-in replies, and leaves at once on those read()
// ignores.
void SignInBarcodeScreen::onMessage(const MessageModel &message)
{
    const QrSignInFrame frame = QrSignInFrame::read(message, m_token);
    switch (frame.kind) {
    case QrSignInFrame::Kind::Ignore: return;
    case QrSignInFrame::Kind::Token:
        // Stored before anything else, since later done frames are compared with it. After a
        // refresh, a reply to the earlier code no longer matches.
        m_token = frame.token;
        // Lifts the cover raised in showEvent(). On later tokens it is already empty and the call
        // does nothing.
        m_busy.reset();
        // The first token hides the placeholder and creates the code widget. Later ones only give
        // that widget new options, so there is never a second code in the layout.
        if (!m_code) {
            m_codeIcon->hide();
            m_code = new QrCodeImage(QrCodeImage::signInCode(m_token, kCodeSize), m_codeHolder);
            m_code->setObjectName(QStringLiteral("kxQrSignInCode"));
            m_codeHolder->layout()->addWidget(m_code);
        } else {
            m_code->setOptions(QrCodeImage::signInCode(m_token, kCodeSize));
        }
        return;
    case QrSignInFrame::Kind::Done:
        // The message carries sign-in data, so it goes through maskSecrets() before it is written
        // to the log.
        Utils::logDebug(QStringLiteral("QR sign-in done: ") + json::dump(Utils::maskSecrets(message.raw)));
        // The bloc gets its own copy of the message, because the reference from the bus need not
        // outlive this call.
        m_bloc->add(UserSignWithBarcode{{}, std::make_shared<MessageModel>(message)});
        return;
    }
}

// Replaces the route rather than pushing one, so going back from home does not lead to a used
// code. Other states leave the screen as it is.
void SignInBarcodeScreen::onState(const AuthState &state)
{
    if (state.kind == AuthState::Kind::Authenticated) replaceWithNamed(QStringLiteral("/home"));
}

} // namespace kx
