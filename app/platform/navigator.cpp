/*
 * Keeps a list of routes, m_routes, and shows the page of its topmost page route in a
 * QStackedWidget. A push appends a route and returns a task that waits in RouteAwaiter until
 * complete() stores the result and queues the waiters. A route has to leave m_routes before
 * dispose() is called for it, because dispose() deletes a page only when no route still listed
 * shows it and it is not kept. showTopPage() then brings the widgets in line with the list. Dialog
 * routes share the list, but their layer is taken down by their own callback.
 */
#include "platform/navigator.h"

#include "platform/json.h"

#include <QCoreApplication>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace kx {
// Resumes when the route has completed.
class RouteAwaiter {
public:
    explicit RouteAwaiter(RoutePtr route)
        : m_route(std::move(route))
    {}
    // A route that is already done does not suspend the caller, as its result is stored by then.
    // Otherwise the handle joins a list, so several coroutines can wait for the same route.
    bool await_ready() const noexcept { return m_route->m_done; }
    void await_suspend(std::coroutine_handle<> h) { m_route->m_waiters.push_back(h); }
    QVariant await_resume() const { return m_route->m_result; }

private:
    // Shared ownership: the result has to stay readable after the navigator has dropped the route.
    RoutePtr m_route;
};

Route::Route(RouteSettings settings, Kind kind, QWidget *widget)
    : m_settings(std::move(settings))
    , m_kind(kind)
    , m_widget(widget)
{}

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
    , m_stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("kxNavigator"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
}

Navigator::~Navigator()
{
    // Waiters learn that their routes are gone, after this navigator is.
    auto routes = std::move(m_routes);
    // Works on the moved-out list, so the callbacks already see a navigator without routes. Pages
    // need no callback here; they are deleted with the child widgets below.
    for (const auto &r : routes) {
        if (!r->isPage() && r->m_onRemoved) r->m_onRemoved();
        complete(r, {});
    }
    // The pages and dialogs go while this is still a navigator: what they
    // close on their way out names it.
    while (QWidget *child = findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) delete child;
}

Navigator *Navigator::of(const QWidget *context)
{
    // Starts at `context` itself, so a navigator passed in is its own answer, and a null context
    // gives nullptr.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *n = qobject_cast<const Navigator *>(w)) return const_cast<Navigator *>(n);
    }
    return nullptr;
}

void Navigator::setRouteFactory(RouteFactory factory) { m_factory = std::move(factory); }

void Navigator::addObserver(NavigatorObserver *observer)
{
    // Adding an observer twice has no effect, so it is told of each change once.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void Navigator::removeObserver(NavigatorObserver *observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

namespace {
// Set by build() for the length of one factory call and shared by all navigators. A build nested
// in another one puts the outer values back when it ends.
QWidget *g_pageHost = nullptr;
Navigator *g_building = nullptr;
} // namespace

QWidget *Navigator::pageHost() { return g_pageHost; }

QWidget *Navigator::pageParent() const { return m_stack; }

QWidget *Navigator::framedPageHost() { return g_building ? g_building->framedPageParent() : nullptr; }

// May create the frame as a side effect. Without a frame the stack itself is the parent, and
// framed pages then fill the navigator like others.
QWidget *Navigator::framedPageParent()
{
    PageFrame *frame = ensureFrame();
    return frame ? frame->pageParent() : m_stack;
}

void Navigator::setFrameFactory(FrameFactory factory) { m_frameFactory = std::move(factory); }

bool Navigator::isFramed(const QWidget *page) { return page && page->property(kFramedProperty).toBool(); }

PageFrame *Navigator::ensureFrame()
{
    // If the factory returns null, m_frame stays null and the factory is asked again next time.
    if (!m_frame && m_frameFactory) {
        m_frame = m_frameFactory(m_stack);
        if (m_frame) m_stack->addWidget(m_frame->frameWidget());
    }
    return m_frame;
}

// Goes by the actual parent, not by the framed property: a marked page that landed in the stack
// for want of a frame is shown as a plain page.
bool Navigator::inFrame(const QWidget *page) const
{
    return m_frame && page && page->parentWidget() == m_frame->pageParent();
}

QWidget *Navigator::keptPage(const QString &key) const
{
    for (const auto &[name, page] : m_kept)
        if (name == key) return page;
    return nullptr;
}

void Navigator::keepPage(const QString &key, QWidget *page)
{
    // Also clears entries whose page has been deleted. A page replaced under its key is not
    // deleted here, but it is no longer kept and goes with its last route.
    std::erase_if(m_kept, [&](const auto &kept) { return kept.first == key || !kept.second; });
    m_kept.emplace_back(key, page);
}

bool Navigator::isKept(const QWidget *page) const
{
    return std::any_of(m_kept.begin(), m_kept.end(), [&](const auto &kept) { return kept.second == page; });
}

QWidget *Navigator::build(const RouteSettings &settings)
{
    // The rollbacks restore both globals even when the factory throws. A null page throws before
    // any route is added, so the stack stays as it was.
    const QScopedValueRollback<QWidget *> host(g_pageHost, m_stack);
    const QScopedValueRollback<Navigator *> building(g_building, this);
    QWidget *page = m_factory ? m_factory(settings) : nullptr;
    if (!page) throw KxException(QStringLiteral("No route named \"%1\"").arg(settings.name));
    return page;
}

RoutePtr Navigator::addPage(QWidget *page, const RouteSettings &settings)
{
    auto route = std::make_shared<Route>(settings, Route::Kind::Page, page);
    // Does not touch m_routes; each caller places the route itself. A page already in the stack,
    // shown by another route or kept, is not added a second time.
    if (isFramed(page) && ensureFrame()) {
        m_frame->adopt(page);
    } else if (m_stack->indexOf(page) < 0) {
        m_stack->addWidget(page);
    }
    return route;
}

// The route is taken by value, so the suspended coroutine holds its own reference to it.
QCoro::Task<QVariant> Navigator::result(RoutePtr route) { co_return co_await RouteAwaiter(route); }

void Navigator::complete(const RoutePtr &route, const QVariant &result)
{
    // The first result wins; ending a route again changes nothing.
    if (route->m_done) return;
    route->m_done = true;
    route->m_result = result;
    auto waiters = std::move(route->m_waiters);
    // Resumed from the event loop, never inside the navigator call that ended the route.
    for (auto h : waiters)
        QMetaObject::invokeMethod(
            qApp, [h] { h.resume(); }, Qt::QueuedConnection);
}

void Navigator::dispose(const RoutePtr &route)
{
    if (!route->isPage()) {
        if (route->m_onRemoved) route->m_onRemoved();
        return;
    }
    QWidget *page = route->m_widget;
    if (!page) return;
    // Another route may show the same page; a kept page outlives its routes.
    const bool used =
        std::any_of(m_routes.begin(), m_routes.end(), [&](const RoutePtr &r) { return r->m_widget == page; });
    // The page is told before it can be deleted. For a kept page `last` is true as well when no
    // other route shows it, though the page then stays.
    if (auto *routed = dynamic_cast<RoutedPage *>(page)) routed->routeClosed(route, !used);
    if (used || isKept(page)) return;
    // Taken out of the stack at once, while the deletion waits for the event loop: the page's own
    // code may be what called pop() and still be running.
    if (auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget())) stack->removeWidget(page);
    page->deleteLater();
}

RoutePtr Navigator::below(const RoutePtr &route) const
{
    auto it = std::find(m_routes.begin(), m_routes.end(), route);
    if (it == m_routes.end() || it == m_routes.begin()) return nullptr;
    return *(it - 1);
}

void Navigator::showTopPage()
{
    const RoutePtr top = currentPageRoute();
    // Opening or closing a dialog leaves the top page route the same, so nothing is shown again.
    if (!top || top == m_shownRoute.lock()) return;
    m_shownRoute = top;
    QWidget *page = top->widget();
    if (!page) return;
    if (auto *routed = dynamic_cast<RoutedPage *>(page)) routed->routeShown(top);
    if (inFrame(page)) {
        // The frame shows the page before it is itself shown.
        m_frame->showRoute(top);
        m_stack->setCurrentWidget(m_frame->frameWidget());
    } else {
        m_stack->setCurrentWidget(page);
    }
    // Two routes may share one page: pushing the second calls routeShown() again, but the page is
    // the same and currentPageChanged is not emitted.
    if (page != m_shownPage) {
        m_shownPage = page;
        Q_EMIT currentPageChanged(page);
    }
}

// A plain function that returns a task, not a coroutine, so an exception from build() reaches the
// caller at once instead of being held in the task.
QCoro::Task<QVariant> Navigator::pushNamed(const QString &name, const QVariant &arguments)
{
    RouteSettings settings{name, arguments};
    return push(build(settings), settings);
}

QCoro::Task<QVariant> Navigator::push(QWidget *page, const RouteSettings &settings)
{
    const RoutePtr previous = currentRoute();
    RoutePtr route = addPage(page, settings);
    m_routes.push_back(route);
    // Loops over a copy, so observers may be added or removed during the calls; one removed
    // meanwhile is still called in this round. They run before showTopPage(), when m_routes is
    // already new but the old page is still visible.
    for (auto *o : std::vector(m_observers)) o->didPush(route, previous);
    showTopPage();
    return result(route);
}

QCoro::Task<QVariant> Navigator::pushReplacementNamed(const QString &name, const QVariant &arguments,
                                                      const QVariant &resultValue)
{
    RouteSettings settings{name, arguments};
    return pushReplacement(build(settings), settings, resultValue);
}

QCoro::Task<QVariant> Navigator::pushReplacement(QWidget *page, const RouteSettings &settings,
                                                 const QVariant &resultValue)
{
    // With nothing to replace this is a plain push, and `resultValue` is dropped.
    if (m_routes.empty()) return push(page, settings);
    const RoutePtr old = m_routes.back();
    RoutePtr route = addPage(page, settings);
    m_routes.back() = route;
    complete(old, resultValue);
    for (auto *o : std::vector(m_observers)) o->didReplace(route, old);
    // Shown before the old route lets its page go: a page both show stays.
    showTopPage();
    dispose(old);
    return result(route);
}

QCoro::Task<QVariant> Navigator::pushNamedAndRemoveUntil(const QString &name, const RoutePredicate &keep,
                                                         const QVariant &arguments)
{
    RouteSettings settings{name, arguments};
    QWidget *page = build(settings);
    const RoutePtr previous = currentRoute();
    RoutePtr route = addPage(page, settings);
    m_routes.push_back(route);
    for (auto *o : std::vector(m_observers)) o->didPush(route, previous);
    showTopPage();
    // The new route stays last and the one just below it is tested each time. With A, B, C and the
    // new N, and a `keep` that accepts A, C goes first, then B, which leaves A, N. An empty `keep`
    // removes everything below N. Removed routes complete with an invalid QVariant.
    while (m_routes.size() > 1) {
        const RoutePtr candidate = m_routes[m_routes.size() - 2];
        if (keep && keep(*candidate)) break;
        m_routes.erase(m_routes.end() - 2);
        dispose(candidate);
        complete(candidate, {});
        const RoutePtr under = m_routes.size() > 1 ? m_routes[m_routes.size() - 2] : nullptr;
        for (auto *o : std::vector(m_observers)) o->didRemove(candidate, under);
    }
    return result(route);
}

bool Navigator::canPop() const { return m_routes.size() > 1; }

bool Navigator::pop(const QVariant &resultValue)
{
    if (!canPop()) return false;
    const RoutePtr route = m_routes.back();
    // Removed before dispose(), which would otherwise count this route as still showing its page.
    m_routes.pop_back();
    const RoutePtr previous = m_routes.back();
    dispose(route);
    complete(route, resultValue);
    for (auto *o : std::vector(m_observers)) o->didPop(route, previous);
    showTopPage();
    return true;
}

// Stops at the last route even if the predicate rejects it, since canPop() is false there. Unlike
// `keep`, the predicate must not be empty.
void Navigator::popUntil(const RoutePredicate &predicate)
{
    while (canPop() && !predicate(*m_routes.back())) pop();
}

RoutePtr Navigator::pushDialogRoute(Navigator *navigator, QWidget *layer, const RouteSettings &settings,
                                    std::function<void()> onRemoved)
{
    auto route = std::make_shared<Route>(settings, Route::Kind::Dialog, layer);
    route->m_onRemoved = std::move(onRemoved);
    // Without a navigator the route is only an object to wait on, and finishRoute() ends it
    // through the same callback. On a navigator no showTopPage() is needed, as the page under the
    // dialog stays the top one.
    if (!navigator) return route;
    const RoutePtr previous = navigator->currentRoute();
    navigator->m_routes.push_back(route);
    for (auto *o : std::vector(navigator->m_observers)) o->didPush(route, previous);
    return route;
}

void Navigator::finishRoute(Navigator *navigator, const RoutePtr &route, const QVariant &resultValue)
{
    if (route->m_done) return;
    // Not on a navigator (any more): only its own ending is left.
    auto endAlone = [&] {
        if (route->m_onRemoved) route->m_onRemoved();
        complete(route, resultValue);
    };
    if (!navigator) return endAlone();
    auto &routes = navigator->m_routes;
    const auto it = std::find(routes.begin(), routes.end(), route);
    if (it == routes.end()) return endAlone();
    // The top route goes through pop(), so observers get didPop; elsewhere they get didRemove. A
    // sole route, which pop() refuses, is removed below and leaves the stack empty.
    if (it + 1 == routes.end() && navigator->canPop()) {
        navigator->pop(resultValue);
        return;
    }
    // Read before erase() makes `it` invalid. With A, D, B, ending D reports A as the previous
    // route, and B stays on top.
    const RoutePtr previous = it == routes.begin() ? nullptr : *(it - 1);
    routes.erase(it);
    navigator->dispose(route);
    complete(route, resultValue);
    for (auto *o : std::vector(navigator->m_observers)) o->didRemove(route, previous);
    navigator->showTopPage();
}

RoutePtr Navigator::currentRoute() const { return m_routes.empty() ? nullptr : m_routes.back(); }

RoutePtr Navigator::currentPageRoute() const
{
    // Searches from the top down and skips dialogs, so the page under an open dialog still counts
    // as current.
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it)
        if ((*it)->isPage()) return *it;
    return nullptr;
}

QWidget *Navigator::currentPage() const
{
    const RoutePtr r = currentPageRoute();
    // Null when there is no page route, and also when the route's page has been deleted elsewhere.
    return r ? r->widget() : nullptr;
}

// A copy, which later pushes and pops do not change.
QList<RoutePtr> Navigator::routes() const { return QList<RoutePtr>(m_routes.begin(), m_routes.end()); }

} // namespace kx
