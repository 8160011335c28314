#include "views/screens/welcome_screen.h"

#include "blocs/auth/auth_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/utils.h"
#include "kavendrix_app.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/navigator.h"
#include "root_zone.h"
#include "views/screens/sign_in_screen.h"
#include "views/widgets/others/centred_text.h"
#include "spawn.h"

#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace kx {
namespace {

// A thin spinning ring in the theme's primary colour.
class ProgressRing : public QWidget {
public:
    explicit ProgressRing(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kxSplashProgress"));
        setFixedSize(36, 36);
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 12) % 360;
            update();
        });
        timer->start(40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::primary, 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.drawArc(r, -m_angle * 16, 270 * 16);
    }

private:
    int m_angle = 0;
};

} // namespace

SplashScreen::SplashScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxSplashScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#kxSplashScreen { background: white; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(AppTheme::widgetLogo(this), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(centredText(this, KxLocalization::trans(this, QStringLiteral("Hello")), "kxSplashHello"));
    column->addSpacing(8);
    const AuthInfo &auth = *Data::authInfo();
    if (auth.isAuthToken()) {
        column->addWidget(centredText(this, auth.name, "kxSplashName"));
        column->addSpacing(8);
        column->addWidget(centredText(this, auth.countryCode + QStringLiteral("  ") + auth.phone, "kxSplashPhone"));
    }
    column->addSpacing(20);
    column->addWidget(new ProgressRing(this), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    column->addWidget(
        centredText(this, KxLocalization::trans(this, QStringLiteral("Loading data ...")), "kxSplashLoading"));
    column->addStretch(1);
}

WelcomeScreen::WelcomeScreen(QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::make_unique<AuthBloc>())
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("kxWelcomeScreen"));
    m_splash = new SplashScreen(this);
    m_stack->addWidget(m_splash);
    m_bloc->listen([this](const AuthState &state) { onState(state); });
    // Starts once the route is on the stack, so that what the restore
    // decides replaces this route and not the one below.
    QTimer::singleShot(0, this, [this] { m_bloc->add(AuthWelcome{}); });
}

WelcomeScreen::~WelcomeScreen() { m_bloc->close(); }

QWidget *WelcomeScreen::shown() const { return m_stack->currentWidget(); }

void WelcomeScreen::showEvent(QShowEvent *event)
{
    if (!m_sized) {
        m_sized = true;
        SizeConfig::instance().init(this);
    }
    QWidget::showEvent(event);
}

void WelcomeScreen::onState(const AuthState &state)
{
    RootZone::run([&] {
        const bool locked = state.kind == AuthState::Kind::Authenticated && state.requireTouchIDAndPin;
        if (locked && !m_signIn) {
            m_signIn = new SignInScreen;
            m_stack->addWidget(m_signIn);
        }
        m_stack->setCurrentWidget(locked ? m_signIn : m_splash);

        Navigator *navigator = Navigator::of(this);
        switch (state.kind) {
        case AuthState::Kind::Authenticated:
            KavendrixApp::setLocale(this, Data::userSettings()->language);
            if (state.requireTouchIDAndPin) {
                if (navigator) spawn(navigator, navigator->pushReplacementNamed(QStringLiteral("/signin")));
                break;
            }
            m_bloc->add(DetectFcmAndCallkitIncoming{});
            if (navigator) spawn(navigator, navigator->pushReplacementNamed(QStringLiteral("/home")));
            break;
        case AuthState::Kind::NotAuthenticated:
            if (navigator) spawn(navigator, navigator->pushReplacementNamed(QStringLiteral("/signup")));
            break;
        case AuthState::Kind::Failure: Utils::logScreen(QStringLiteral("AuthFailure: ") + state.message, 2); break;
        default: break;
        }
    });
}

} // namespace kx
