/*
 * Shows a splash while AuthBloc restores a stored sign-in, then moves to the page the result calls
 * for. The constructor watches the bloc first and queues the welcome event for the next turn of
 * the event loop; each state that comes back passes through onState(), which picks the page of the
 * stack and, for most results, replaces the route. The splash is made on the first show event, so
 * a state can arrive before it exists. A locked sign-in puts a SignInScreen on the stack until the
 * route changes.
 */
#include "views/screens/welcome_screen.h"

#include "blocs/auth/auth_bloc.h"
#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/utils.h"
#include "app_shell.h"
#include "registry.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "platform/navigator.h"
#include "views/paint/painters.h"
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
        setFixedSize(SizeConfig::progressRing, SizeConfig::progressRing);
        auto *timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] {
            // Twelve degrees every 40 ms makes 30 steps to a full turn, or 1.2 seconds. The
            // remainder brings 348 + 12 back to 0, so the angle stays between 0 and 359.
            m_angle = (m_angle + 12) % 360;
            update();
        });
        timer->start(40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const qreal inset = SizeConfig::gapTiny - 1;
        paint::spinnerRing(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), AppTheme::primary, 2, -m_angle);
    }

private:
    int m_angle = 0;
};

} // namespace

SplashScreen::SplashScreen(QWidget *parent)
    : Screen(parent)
{
    setObjectName(QStringLiteral("kxSplashScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(SizeConfig::gapPage, 0, SizeConfig::gapPage, 0);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(AppTheme::widgetLogo(this), 0, Qt::AlignHCenter);
    column->addSpacing(SizeConfig::gapPage);
    // Created empty; retranslate() at the end of the constructor fills it, and does so again when
    // the language changes.
    m_hello = centredText(this, QString(), "kxSplashHello");
    column->addWidget(m_hello);
    column->addSpacing(SizeConfig::gapSmall);
    // Data::authInfo() must be set before a splash is made, because it is dereferenced here.
    const AuthInfo &auth = *Data::authInfo();
    // These texts are read once and retranslate() does not touch them, so a later change of the
    // sign-in is not shown.
    if (auth.isAuthToken()) {
        column->addWidget(centredText(this, auth.name, "kxSplashName"));
        column->addSpacing(SizeConfig::gapSmall);
        column->addWidget(centredText(this, auth.countryCode + QStringLiteral("  ") + auth.phone, "kxSplashPhone"));
    }
    column->addSpacing(SizeConfig::gapPage);
    column->addWidget(new ProgressRing(this), 0, Qt::AlignHCenter);
    column->addSpacing(SizeConfig::gapPage);
    m_loading = centredText(this, QString(), "kxSplashLoading");
    column->addWidget(m_loading);
    column->addStretch(1);
    retranslate();
}

void SplashScreen::retranslate()
{
    m_hello->setText(KxLocalization::trans(this, QStringLiteral("Hello")));
    m_loading->setText(KxLocalization::trans(this, QStringLiteral("Loading data ...")));
}

WelcomeScreen::WelcomeScreen(QWidget *parent)
    : Screen(parent)
    , m_bloc(own(std::make_unique<AuthBloc>()))
    , m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("kxWelcomeScreen"));
    // Watching starts before the event is queued, so the states it causes find a listener.
    watch(*m_bloc, [this](const AuthState &state) { onState(state); });
    // Starts once the route is on the stack, so that what the restore
    // decides replaces this route and not the one below.
    QTimer::singleShot(0, this, [this] { m_bloc->add(AuthWelcome{}); });
}

QWidget *WelcomeScreen::shown() const { return m_stack->currentWidget(); }

void WelcomeScreen::showEvent(QShowEvent *event)
{
    // The size setup runs on the first show only, and before the splash below lays itself out with
    // SizeConfig values.
    if (!m_sized) {
        m_sized = true;
        SizeConfig::instance().init(this);
    }
    // Made only once this page is seen: a stored sign-in usually moves on
    // to home before the window first shows, and the splash is never seen.
    if (!m_splash) {
        m_splash = new SplashScreen(this);
        m_stack->addWidget(m_splash); // the first page added is the one shown
        m_stack->activate();          // placed before the frame that shows it
    }
    QWidget::showEvent(event);
}

void WelcomeScreen::onState(const AuthState &state)
{
    const bool locked = state.kind == AuthState::Kind::Authenticated && state.requireTouchIDAndPin;
    // Made once and reused if another locked state follows. When it arrives before the first show,
    // this page is the first in the stack and stays current after the splash is added.
    if (locked && !m_signIn) {
        m_signIn = new SignInScreen;
        m_stack->addWidget(m_signIn);
    }
    // m_splash is null until the first show event; an unlocked state that comes earlier leaves the
    // stack alone.
    if (QWidget *page = locked ? m_signIn : m_splash) m_stack->setCurrentWidget(page);

    switch (state.kind) {
    case AuthState::Kind::Authenticated:
        // The user's language is set before any route is replaced, so it is in place when the next
        // page opens.
        Registry::instance().shell().setLocale(this, Data::userSettings()->language);
        // This break leaves the whole switch: a locked user goes to the sign-in route, and the
        // detection event below is not sent.
        if (state.requireTouchIDAndPin) {
            replaceWithNamed(QStringLiteral("/signin"));
            break;
        }
        // Sent before the route is replaced, as the bloc belongs to this page.
        m_bloc->add(DetectFcmAndCallkitIncoming{});
        replaceWithNamed(QStringLiteral("/home"));
        break;
    case AuthState::Kind::NotAuthenticated: replaceWithNamed(QStringLiteral("/signup")); break;
    // A failure is logged and changes no route, so the page shown stays.
    case AuthState::Kind::Failure: Utils::logScreen(QStringLiteral("AuthFailure: ") + state.message, 2); break;
    default: break;
    }
}

} // namespace kx
