#include "views/screen.h"
#include "spawn.h"

#include "config/app_theme.h"
#include "platform/navigator.h"
#include "registry.h"

#include <QEvent>

namespace kx {

Screen::Screen(QWidget *parent)
    : QWidget(parent)
{
    // The sheet paints every screen in the theme's page colour.
    setProperty("kxScreen", true);
    setAttribute(Qt::WA_StyledBackground, true);
    m_connections.push_back(connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this,
                                    [this] { RootZone::run([this] { applyTheme(); }); }));
}

Screen::~Screen()
{
    // Before the derived parts' children go: nothing may reach a half
    // destroyed screen.
    for (const auto &c : m_connections) disconnect(c);
    m_connections.clear();
    for (auto &undo : m_unsubscribe) undo();
    m_unsubscribe.clear();
    for (auto &dispose : m_owned) dispose();
    m_owned.clear();
}

ChangeBus &Screen::bus() { return Registry::instance().bus(); }

void Screen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) RootZone::run([this] { retranslate(); });
    QWidget::changeEvent(event);
}

template <typename Go>
void Screen::navigate(const QString &route, Go go)
{
    RootZone::run([&] {
        Navigator *navigator = Registry::instance().navigatorOf(this);
        if (!navigator) return; // no user interface to open it in
        // The route's result is not waited for here.
        spawn([](QCoro::Task<QVariant> opened) -> QCoro::Task<> { co_await opened; }(go(*navigator)));
    });
}

void Screen::pushNamed(const QString &route, const QVariant &arguments)
{
    navigate(route, [&](Navigator &n) { return n.pushNamed(route, arguments); });
}

void Screen::replaceWithNamed(const QString &route, const QVariant &arguments)
{
    navigate(route, [&](Navigator &n) { return n.pushReplacementNamed(route, arguments); });
}

void Screen::resetToNamed(const QString &route, const QVariant &arguments)
{
    navigate(route, [&](Navigator &n) { return n.pushNamedAndRemoveUntil(route, {}, arguments); });
}

} // namespace kx
