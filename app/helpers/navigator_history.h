#pragma once
// The navigator's one observer: keeps the stack of routes as the navigator
// has it (pushes, replacements, pops and removals) and answers what screen
// is showing.
#include "platform/navigator.h"

#include <QList>
#include <QString>

namespace kx {

class NavigatorHistory : public NavigatorObserver {
public:
    static NavigatorHistory &instance();
    // Forgets everything (tests).
    static void reset();

    void didPush(const RoutePtr &route, const RoutePtr &previousRoute) override;
    void didReplace(const RoutePtr &newRoute, const RoutePtr &oldRoute) override;
    void didPop(const RoutePtr &route, const RoutePtr &previousRoute) override;
    void didRemove(const RoutePtr &route, const RoutePtr &previousRoute) override;

    const QList<RoutePtr> &routes() const { return m_routes; }
    const RoutePtr &previousRoute() const { return m_previousRoute; }
    const QString &currentRouteName() const { return m_currentRouteName; }
    // Once "/home" was shown; never cleared.
    bool homeReached() const { return m_homeReached; }

    bool isChatScreen() const { return m_currentRouteName == QLatin1String("/chat"); }
    bool isRootHome() const { return m_currentRouteName == QLatin1String("/home"); }
    bool isLastScreen() const { return m_routes.size() <= 1; }
    QString previousRouteName() const;
    // Some route on the stack is a chat.
    bool anyRoute() const;

private:
    void settle();

    QList<RoutePtr> m_routes;
    RoutePtr m_previousRoute;
    QString m_currentRouteName;
    bool m_homeReached = false;
};

} // namespace kx
