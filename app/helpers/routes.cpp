#include "helpers/routes.h"

#include "helpers/navigator_history.h"
#include "models/object_model.h"
#include "views/screens/placeholder_screen.h"
#include "views/screens/sign_in_screen.h"
#include "views/screens/welcome_screen.h"

#include <QDebug>
#include <functional>

namespace kx {
namespace {

using Builder = std::function<QWidget *(const RouteSettings &)>;

Builder placeholder(const char *screen)
{
    return [screen](const RouteSettings &s) -> QWidget * {
        return new PlaceholderScreen(s.name, QString::fromLatin1(screen));
    };
}

Builder homePage(int page)
{
    return [page](const RouteSettings &s) -> QWidget * {
        return new PlaceholderScreen(s.name, QStringLiteral("HomeScreen, page %1").arg(page), page);
    };
}

// Tested in this order.
const std::vector<std::pair<QString, Builder>> &table()
{
    static const std::vector<std::pair<QString, Builder>> t = {
        {QStringLiteral("/"), [](const RouteSettings &) -> QWidget * { return new WelcomeScreen; }},
        {QStringLiteral("/signup_bar"), placeholder("SignInBarcodeScreen")},
        {QStringLiteral("/signin"), [](const RouteSettings &) -> QWidget * { return new SignInScreen; }},
        {QStringLiteral("/signup"), placeholder("SignUpScreen")},
        {QStringLiteral("/home"), homePage(0)},
        {QStringLiteral("/bookmark"), homePage(1)},
        {QStringLiteral("/moments"), homePage(3)},
        {QStringLiteral("/search"), homePage(4)},
        {QStringLiteral("/logs"), homePage(5)},
        {QStringLiteral("/profile"), placeholder("ProfileScreen")},
        {QStringLiteral("/settings"), placeholder("SettingScreen")},
        {QStringLiteral("/chat_notification"), placeholder("NotificationScreen")},
        {QStringLiteral("/switch_account"), placeholder("SwitchAccountScreen")},
        {QStringLiteral("/qrcode"), placeholder("QRCodeScreen")},
        {QStringLiteral("/nfc_reader"), placeholder("NfcKitScan")},
        {QStringLiteral("/templates"),
         [](const RouteSettings &s) -> QWidget * {
             // The first tab is the argument when that is an integer.
             const int tab = s.arguments.typeId() == QMetaType::Int ? s.arguments.toInt() : 0;
             return new PlaceholderScreen(s.name, QStringLiteral("TemplatesScreen, tab %1").arg(tab), tab);
         }},
        {QStringLiteral("/links"), homePage(2)},
    };
    return t;
}

// The route whose page holds `context`; the top route when none does.
RoutePtr routeOf(const Navigator *navigator, const QWidget *context)
{
    const QList<RoutePtr> routes = navigator->routes();
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        QWidget *w = (*it)->widget();
        if (w && (w == context || w->isAncestorOf(context))) return *it;
    }
    return navigator->currentRoute();
}

// Opens a page of a later screen, pushed or in place of the current page.
QCoro::Task<QVariant> open(Navigator *navigator, bool push, QWidget *page, const RouteSettings &settings)
{
    return push ? navigator->push(page, settings) : navigator->pushReplacement(page, settings);
}

} // namespace

QWidget *Routes::onGenerateRoute(const RouteSettings &settings)
{
    for (const auto &[name, build] : table())
        if (name == settings.name) return build(settings);
    return nullptr;
}

const QStringList &Routes::bottomNavigationRoutes()
{
    static const QStringList routes{QStringLiteral("/home"),    QStringLiteral("/bookmark"),
                                    QStringLiteral("/links"),   QStringLiteral("/moments"),
                                    QStringLiteral("/search"),  QStringLiteral("/logs")};
    return routes;
}

void Routes::navigateTo(QWidget *context, const QString &route, const QVariant &arguments)
{
    if (!context) return;
    Navigator *navigator = Navigator::of(context);
    if (!navigator) return;
    if (bottomNavigationRoutes().contains(route)) {
        navigator->popUntil([](const Route &) { return false; });
        navigator->pushReplacementNamed(route, arguments);
        return;
    }
    const RoutePtr current = routeOf(navigator, context);
    if (current && current->name() == route) return;
    if (NavigatorHistory::instance().routes().size() <= 1)
        navigator->pushNamed(route, arguments);
    else
        navigator->pushReplacementNamed(route, arguments);
}

QCoro::Task<> Routes::openChatMessage(QWidget *context, QString conversationID, QString startMessageID)
{
    if (!context) co_return;
    try {
        Navigator *navigator = Navigator::of(context);
        if (!navigator) co_return;
        const NavigatorHistory &history = NavigatorHistory::instance();
        const bool push = history.isRootHome() || history.isLastScreen();
        const QVariantMap args{{QStringLiteral("ConversationID"), conversationID},
                               {QStringLiteral("StartMessageID"), startMessageID}};
        const RouteSettings settings{QStringLiteral("/chat"), args};
        open(navigator, push, new PlaceholderScreen(settings.name, QStringLiteral("ChatScreen"), conversationID),
             settings);
    } catch (const std::exception &e) {
        qInfo().noquote() << QStringLiteral("openChatMessage: ") + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> Routes::openObject(QWidget *context, std::shared_ptr<ObjectModel> object, QString viewTypeID)
{
    if (!context || !object) co_return;
    try {
        Navigator *navigator = Navigator::of(context);
        if (!navigator) co_return;
        const NavigatorHistory &history = NavigatorHistory::instance();
        const bool push = history.currentRouteName() == QLatin1String("/home") || history.routes().size() <= 1;

        if (viewTypeID == QLatin1String(kListViewType) || viewTypeID == QLatin1String(kMapViewType)
            || viewTypeID == QLatin1String(kCalendarViewType)) {
            // The root lists stand for the home pages and the profile.
            static const std::vector<std::pair<QString, QString>> roots = {
                {QStringLiteral("30f963dc-7c06-4e9c-a573-bb09ef617214"), QStringLiteral("/bookmark")},
                {QStringLiteral("8921ebeb-f5e6-4f42-acee-197294ddccb9"), QStringLiteral("/home")},
                {QStringLiteral("9b029bc5-df45-4a65-8ab6-05a1d150097d"), QStringLiteral("/moments")},
                {QStringLiteral("079c8f6f-d402-49f2-8113-f07dde9b8ca6"), QStringLiteral("/links")},
                {QStringLiteral("6de7b9b0-6884-4b9f-984c-ce0ab92b0d9f"), QStringLiteral("/profile")},
            };
            const QString id = object->objectID.toLower();
            for (const auto &[rootId, route] : roots) {
                if (id == rootId) {
                    navigateTo(context, route);
                    break;
                }
            }
            co_return;
        }
        if (viewTypeID == QLatin1String(kChatViewType)) {
            const RouteSettings settings{QStringLiteral("/chat"), object->objectID};
            open(navigator, push, new PlaceholderScreen(settings.name, QStringLiteral("ChatScreen"), object->objectID),
                 settings);
            co_return;
        }
        if (viewTypeID == QLatin1String(kTileViewType) || viewTypeID == QLatin1String(kDetailViewType)
            || viewTypeID == QLatin1String(kDefaultViewType) || viewTypeID == QLatin1String(kProfileViewType)) {
            const RouteSettings settings{QStringLiteral("/object_view"), viewTypeID};
            co_await open(navigator, push,
                          new PlaceholderScreen(settings.name, QStringLiteral("ObjectViewScreen"), object->objectID),
                          settings);
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << QStringLiteral("openObject: ") + QString::fromUtf8(e.what());
    }
}

} // namespace kx
