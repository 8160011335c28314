/*
 * Mirrors the navigator's stack, bottom to top, from its callbacks and derives the current and
 * previous screen from it. A push takes the previous route as reported, while pops and removals
 * recompute both answers from the list through settle(). One shared instance holds the state.
 */
#include "helpers/navigator_history.h"

namespace kx {
namespace {

// A null route gives an empty name, so callers compare without checking.
QString nameOf(const RoutePtr &route) { return route ? route->name() : QString(); }

} // namespace

NavigatorHistory &NavigatorHistory::instance()
{
    static NavigatorHistory history;
    return history;
}

void NavigatorHistory::reset()
{
    NavigatorHistory &h = instance();
    h.m_routes.clear();
    h.m_previousRoute.reset();
    h.m_currentRouteName.clear();
    h.m_homeReached = false;
}

void NavigatorHistory::didPush(const RoutePtr &route, const RoutePtr &previousRoute)
{
    if (nameOf(route) == QLatin1String("/home")) m_homeReached = true;
    m_routes.append(route);
    m_previousRoute = previousRoute;
    m_currentRouteName = nameOf(route);
}

void NavigatorHistory::didReplace(const RoutePtr &newRoute, const RoutePtr &oldRoute)
{
    // Comes before the null check, so home counts even when no old route is given.
    if (nameOf(newRoute) == QLatin1String("/home")) m_homeReached = true;
    if (!oldRoute) return;
    const qsizetype at = m_routes.indexOf(oldRoute);
    if (at >= 0) m_routes[at] = newRoute;
    // Read from the top, since the replaced route may lie deeper in the stack.
    m_currentRouteName = m_routes.isEmpty() ? QString() : nameOf(m_routes.last());
}

// A closed page leaves the list, so the answers follow the stack that is
// really shown.
void NavigatorHistory::didPop(const RoutePtr &route, const RoutePtr &)
{
    m_routes.removeOne(route);
    settle();
}

void NavigatorHistory::didRemove(const RoutePtr &route, const RoutePtr &)
{
    m_routes.removeOne(route);
    settle();
}

void NavigatorHistory::settle()
{
    m_currentRouteName = m_routes.isEmpty() ? QString() : nameOf(m_routes.last());
    // With fewer than two routes nothing lies below the top.
    m_previousRoute = m_routes.size() > 1 ? m_routes[m_routes.size() - 2] : nullptr;
}

QString NavigatorHistory::previousRouteName() const { return nameOf(m_previousRoute); }

bool NavigatorHistory::anyRoute() const
{
    for (const RoutePtr &r : m_routes)
        if (nameOf(r) == QLatin1String("/chat")) return true;
    return false;
}

} // namespace kx
