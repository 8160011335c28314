#pragma once
// The app's navigator: named routes over a stack of pages, with observers.
// Dialogs shown through platform/dialogs.h are routes of this stack too (kind
// Dialog): they sit on top of the pages while open, and pop() closes them.
//
//   auto result = co_await Navigator::of(this)->pushNamed("/settings");
//   Navigator::of(this)->pop(QVariant(true));
//
// The app's own navigator is held by the registry (the app root puts it
// there); code without a widget of its own takes its context from there.
//
// Pages marked framed (kFramedProperty) are shown inside the window's frame,
// one page of the stack made once by the frame factory and kept: the frame
// takes each framed route's options as it becomes current. A page may serve
// several routes at once, and a kept page outlives its routes.
#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

class QStackedWidget;

namespace kx {

struct RouteSettings {
    QString name;
    QVariant arguments;
};

class Route {
public:
    enum class Kind { Page, Dialog };

    Route(RouteSettings settings, Kind kind, QWidget *widget);

    const RouteSettings &settings() const { return m_settings; }
    const QString &name() const { return m_settings.name; }
    const QVariant &arguments() const { return m_settings.arguments; }
    Kind kind() const { return m_kind; }
    bool isPage() const { return m_kind == Kind::Page; }
    QWidget *widget() const { return m_widget; }
    bool isActive() const { return !m_done; }

private:
    friend class Navigator;
    friend class RouteAwaiter;
    RouteSettings m_settings;
    Kind m_kind;
    QPointer<QWidget> m_widget;
    bool m_done = false;
    QVariant m_result;
    std::vector<std::coroutine_handle<>> m_waiters;
    std::function<void()> m_onRemoved; // dialogs: take the layer down
};
using RoutePtr = std::shared_ptr<Route>;

// The window's frame as the navigator sees it: one page of its stack, in
// which the framed pages live and are shown.
class PageFrame {
public:
    virtual ~PageFrame() = default;
    // The frame itself, a page of the navigator's stack.
    virtual QWidget *frameWidget() = 0;
    // Where framed pages live: one made there is not moved (nor styled again).
    virtual QWidget *pageParent() = 0;
    // Takes in a framed page (one made elsewhere is moved in).
    virtual void adopt(QWidget *page) = 0;
    // A framed route became the current one: its options applied, its page shown.
    virtual void showRoute(const RoutePtr &route) = 0;
};

// A page told of its routes: one may serve several (see keepPage), each
// with its own arguments.
class RoutedPage {
public:
    virtual ~RoutedPage() = default;
    // One of its routes became the current one (before it is shown).
    virtual void routeShown(const RoutePtr &route) = 0;
    // One of its routes left the stack; `last`: no route on it shows the page any more.
    virtual void routeClosed(const RoutePtr &route, bool last) = 0;
};

// Told about every change of the stack. A replacement is reported as
// didReplace only; the replaced route gets no didPop or didRemove.
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(const RoutePtr &route, const RoutePtr &previousRoute) {}
    virtual void didPop(const RoutePtr &route, const RoutePtr &previousRoute) {}
    virtual void didRemove(const RoutePtr &route, const RoutePtr &previousRoute) {}
    virtual void didReplace(const RoutePtr &newRoute, const RoutePtr &oldRoute) {}
};

class Navigator : public QWidget {
    Q_OBJECT
public:
    // Builds the page of a named route; nullptr: no such route.
    using RouteFactory = std::function<QWidget *(const RouteSettings &)>;
    using RoutePredicate = std::function<bool(const Route &)>;
    // Makes the window's frame among the pages of `parent`.
    using FrameFactory = std::function<PageFrame *(QWidget *parent)>;
    // The property that marks a page as shown inside the frame.
    static constexpr const char *kFramedProperty = "kxFramed";

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator a widget lives in (its nearest ancestor), or nullptr.
    // Registry::navigatorOf falls back to the app's navigator.
    static Navigator *of(const QWidget *context);
    // While a navigator's factory builds a page: the widget its pages live
    // in. A page made there is not moved (and so not styled again) when it
    // is pushed. Nullptr otherwise.
    static QWidget *pageHost();
    // The widget this navigator's pages live in: a page made as its child
    // is not moved (and so not styled again) when it is pushed.
    QWidget *pageParent() const;
    // The same for framed pages: while a navigator's factory builds a page,
    // where its framed pages live (its frame is made then if it was not);
    // else nullptr.
    static QWidget *framedPageHost();
    QWidget *framedPageParent();

    // Framed pages go into the frame this makes, the first time one comes;
    // without a factory every page fills the navigator.
    void setFrameFactory(FrameFactory factory);
    PageFrame *frame() const { return m_frame; }
    static bool isFramed(const QWidget *page);

    // A page kept for the navigator's life under `key`: when its last route
    // goes it is only hidden, and a later route may show it again.
    QWidget *keptPage(const QString &key) const;
    void keepPage(const QString &key, QWidget *page);

    void setRouteFactory(RouteFactory factory);
    void addObserver(NavigatorObserver *observer);
    void removeObserver(NavigatorObserver *observer);

    // Each push completes with the value the route is popped with (an invalid
    // QVariant when it is removed or popped without one). A name the factory
    // does not know throws KxException at once and changes nothing.
    QCoro::Task<QVariant> pushNamed(const QString &name, const QVariant &arguments = {});
    QCoro::Task<QVariant> push(QWidget *page, const RouteSettings &settings = {});
    // Replaces the top route; the replaced route completes with `result`.
    QCoro::Task<QVariant> pushReplacementNamed(const QString &name, const QVariant &arguments = {},
                                               const QVariant &result = {});
    QCoro::Task<QVariant> pushReplacement(QWidget *page, const RouteSettings &settings = {},
                                          const QVariant &result = {});
    // Pushes, then removes the routes below the new one down to the first
    // that `keep` accepts (all of them when none does).
    QCoro::Task<QVariant> pushNamedAndRemoveUntil(const QString &name, const RoutePredicate &keep,
                                                  const QVariant &arguments = {});

    bool canPop() const;                   // more than one route
    bool pop(const QVariant &result = {}); // false when nothing could be popped
    void popUntil(const RoutePredicate &predicate);

    // Dialog routes (used by platform/dialogs.h). `navigator` may be null: the
    // route then lives outside any stack.
    static RoutePtr pushDialogRoute(Navigator *navigator, QWidget *layer, const RouteSettings &settings,
                                    std::function<void()> onRemoved);
    // Ends a route with `result`: popped when on top, else removed.
    static void finishRoute(Navigator *navigator, const RoutePtr &route, const QVariant &result);

    RoutePtr currentRoute() const; // top of the stack, dialog or page
    RoutePtr currentPageRoute() const;
    QWidget *currentPage() const;
    QList<RoutePtr> routes() const;
    int depth() const { return int(m_routes.size()); }

    static QCoro::Task<QVariant> result(RoutePtr route);

Q_SIGNALS:
    void currentPageChanged(QWidget *page);

private:
    QWidget *build(const RouteSettings &settings);
    RoutePtr addPage(QWidget *page, const RouteSettings &settings);
    void dispose(const RoutePtr &route);
    static void complete(const RoutePtr &route, const QVariant &result);
    // The top page route shown (in the frame, when framed), once per route.
    void showTopPage();
    PageFrame *ensureFrame();
    bool inFrame(const QWidget *page) const;
    bool isKept(const QWidget *page) const;
    RoutePtr below(const RoutePtr &route) const;

    QStackedWidget *m_stack;
    RouteFactory m_factory;
    FrameFactory m_frameFactory;
    PageFrame *m_frame = nullptr;
    std::vector<RoutePtr> m_routes;
    std::vector<NavigatorObserver *> m_observers;
    std::vector<std::pair<QString, QPointer<QWidget>>> m_kept;
    std::weak_ptr<Route> m_shownRoute;
    QPointer<QWidget> m_shownPage;
};

} // namespace kx
