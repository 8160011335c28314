#include "helpers/routes.h"

#include "helpers/chat_helper.h"
#include "helpers/navigator_history.h"
#include "models/data.h"
#include "models/object_model.h"
#include "spawn.h"
#include "views/screens/chat/chat_screen.h"
#include "views/screens/conversation/chat_view_detail_screen.h"
#include "views/screens/home_screen.h"
#include "views/screens/notification_screen.h"
#include "views/screens/forgot_pin_screen.h"
#include "views/screens/placeholder_screen.h"
#include "views/screens/profile_change_pin_screen.h"
#include "views/screens/sign_in_barcode_screen.h"
#include "views/screens/sign_in_screen.h"
#include "views/screens/sign_up_screen.h"
#include "views/screens/welcome_screen.h"
#include "views/widgets/viewers.h"
#include "providers/api/file_api.h"
#include "registry.h"

#include <QDebug>
#include <functional>

namespace kx {
namespace {

using Builder = std::function<QWidget *(const RouteSettings &)>;

Builder placeholder(const char *screen)
{
    return [screen](const RouteSettings &s) -> QWidget * {
        return new PlaceholderScreen(s.name, QString::fromLatin1(screen), {}, Navigator::framedPageHost());
    };
}

Builder homePage(int page)
{
    return [page](const RouteSettings &) -> QWidget * { return new HomeScreen(page, Navigator::framedPageHost()); };
}

// Tested in this order.
const std::vector<std::pair<QString, Builder>> &table()
{
    static const std::vector<std::pair<QString, Builder>> t = {
        {QStringLiteral("/"), [](const RouteSettings &) -> QWidget * { return new WelcomeScreen; }},
        {QStringLiteral("/signup_bar"), [](const RouteSettings &) -> QWidget * { return new SignInBarcodeScreen; }},
        {QStringLiteral("/signin"), [](const RouteSettings &) -> QWidget * { return new SignInScreen; }},
        {QStringLiteral("/signup"), [](const RouteSettings &) -> QWidget * { return new SignUpScreen; }},
        {QStringLiteral("/forgot_pin"),
         [](const RouteSettings &s) -> QWidget * {
             // {"CodeId", "RecoveryEmail"}: the code just sent and the account's recovery address.
             const QVariantMap args = s.arguments.toMap();
             const QVariant email = args.value(QStringLiteral("RecoveryEmail"));
             return new ForgotPinScreen(args.value(QStringLiteral("CodeId")).toString(),
                                        email.isNull() ? std::nullopt : std::optional<QString>(email.toString()));
         }},
        {QStringLiteral("/forgot_change_pin"), [](const RouteSettings &) -> QWidget * { return new ChangePinScreen; }},
        {QStringLiteral("/home"), homePage(0)},
        {QStringLiteral("/bookmark"), homePage(1)},
        {QStringLiteral("/moments"), homePage(3)},
        {QStringLiteral("/search"), homePage(4)},
        {QStringLiteral("/logs"), homePage(5)},
        {QStringLiteral("/profile"), placeholder("ProfileScreen")},
        {QStringLiteral("/settings"), placeholder("SettingScreen")},
        {QStringLiteral("/chat_notification"),
         [](const RouteSettings &) -> QWidget * { return new NotificationScreen(Navigator::framedPageHost()); }},
        {QStringLiteral("/switch_account"), placeholder("SwitchAccountScreen")},
        {QStringLiteral("/qrcode"), placeholder("QRCodeScreen")},
        {QStringLiteral("/nfc_reader"), placeholder("NfcKitScan")},
        {QStringLiteral("/templates"),
         [](const RouteSettings &s) -> QWidget * {
             // The first tab is the argument when that is an integer.
             const int tab = s.arguments.typeId() == QMetaType::Int ? s.arguments.toInt() : 0;
             return new PlaceholderScreen(s.name, QStringLiteral("TemplatesScreen, tab %1").arg(tab), tab,
                                          Navigator::framedPageHost());
         }},
        {QStringLiteral("/links"), homePage(2)},
    };
    return t;
}

QVariant optionalText(const std::optional<QString> &text) { return text ? QVariant(*text) : QVariant(); }

// Opens a page of a later screen, pushed or in place of the current page.
QCoro::Task<QVariant> open(Navigator *navigator, bool push, QWidget *page, const RouteSettings &settings)
{
    return push ? navigator->push(page, settings) : navigator->pushReplacement(page, settings);
}

} // namespace

RoutePage Routes::chatScreen(const ChatScreenArgs &args, Navigator *navigator)
{
    const QVariantMap fields{{QStringLiteral("ReceiverID"), optionalText(args.receiverID)},
                             {QStringLiteral("ConversationID"), optionalText(args.conversationID)},
                             {QStringLiteral("StartMessageID"), optionalText(args.startMessageID)}};
    RouteSettings settings{QStringLiteral("/chat"), fields};
    if (!navigator) return {new ChatScreen(args), settings};
    const QString key = settings.name;
    auto *screen = qobject_cast<ChatScreen *>(navigator->keptPage(key));
    if (!screen) {
        screen = new ChatScreen(navigator->framedPageParent());
        navigator->keepPage(key, screen);
    }
    return {screen, settings};
}

RoutePage Routes::objectViewScreen(std::shared_ptr<ObjectModel> object, std::optional<QString> viewTypeID)
{
    const QString id = object ? object->objectID : QString();
    const QVariantMap fields{{QStringLiteral("ObjectID"), id},
                             {QStringLiteral("ViewTypeID"), optionalText(viewTypeID)}};
    RouteSettings settings{QStringLiteral("/object_view"), fields};
    return {new PlaceholderScreen(settings.name, QStringLiteral("ObjectViewScreen"), id), settings};
}

RoutePage Routes::chatViewDetailScreen(const QString &conversationID, const Navigator *navigator)
{
    RouteSettings settings{QStringLiteral("group_view"),
                           QVariantMap{{QStringLiteral("ConversationID"), conversationID}}};
    return {new ChatViewDetailScreen(conversationID, navigator ? navigator->pageParent() : nullptr), settings};
}

RoutePage Routes::selectAppConnects(const QString &registrationId)
{
    RouteSettings settings{QStringLiteral("app_connects"),
                           QVariantMap{{QStringLiteral("RegistrationID"), registrationId}}};
    return {new PlaceholderScreen(settings.name, QStringLiteral("SelectAppConnects"), registrationId), settings};
}

RoutePage Routes::videoPlayer(const QString &name, const QString &fileId)
{
    // The player fetches the video itself; its address carries the token
    // and stays inside the app.
    RouteSettings settings{QStringLiteral("video_player"),
                           QVariantMap{{QStringLiteral("Name"), name}, {QStringLiteral("FileID"), fileId}}};
    return {Viewers::videoPlayer(name, FileAPI::instance().getVideoUrl(fileId)), settings};
}

RoutePage Routes::profileChangePinScreen()
{
    RouteSettings settings{QString::fromLatin1(ProfileChangePinScreen::kRouteName), {}};
    return {new ProfileChangePinScreen, settings};
}

RoutePtr Routes::routeOf(const Navigator *navigator, const QWidget *context)
{
    if (!navigator) return nullptr;
    const QList<RoutePtr> routes = navigator->routes();
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        QWidget *w = (*it)->widget();
        if (w && context && (w == context || w->isAncestorOf(context))) return *it;
    }
    return navigator->currentRoute();
}

QWidget *Routes::onGenerateRoute(const RouteSettings &settings)
{
    for (const auto &[name, build] : table())
        if (name == settings.name) return build(settings);
    return nullptr;
}

const QStringList &Routes::bottomNavigationRoutes()
{
    static const QStringList routes{QStringLiteral("/home"),    QStringLiteral("/bookmark"), QStringLiteral("/links"),
                                    QStringLiteral("/moments"), QStringLiteral("/search"),   QStringLiteral("/logs")};
    return routes;
}

void Routes::navigateTo(QWidget *context, const QString &route, const QVariant &arguments)
{
    if (!context) return;
    Navigator *navigator = Registry::instance().navigatorOf(context);
    if (!navigator) return;
    if (bottomNavigationRoutes().contains(route)) {
        navigator->popUntil([](const Route &) { return false; });
        spawn(navigator, navigator->pushReplacementNamed(route, arguments));
        return;
    }
    const RoutePtr current = routeOf(navigator, context);
    if (current && current->name() == route) return;
    if (NavigatorHistory::instance().routes().size() <= 1)
        spawn(navigator, navigator->pushNamed(route, arguments));
    else
        spawn(navigator, navigator->pushReplacementNamed(route, arguments));
}

QCoro::Task<> Routes::openChatMessage(QWidget *context, QString conversationID, QString startMessageID)
{
    if (!context) co_return;
    try {
        const NavigatorHistory &history = NavigatorHistory::instance();
        const bool push = history.isRootHome() || history.isLastScreen();
        co_await ChatHelper::openChatScreenWithID(conversationID, context, !push, startMessageID);
    } catch (const std::exception &e) {
        qInfo().noquote() << QStringLiteral("openChatMessage: ") + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> Routes::openObject(QWidget *context, std::shared_ptr<ObjectModel> object, QString viewTypeID)
{
    if (!context || !object) co_return;
    try {
        Navigator *navigator = Registry::instance().navigatorOf(context);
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
            spawn(context, ChatHelper::openChatScreenWithID(object->objectID, context, !push));
            co_return;
        }
        if (viewTypeID == QLatin1String(kTileViewType) || viewTypeID == QLatin1String(kDetailViewType)
            || viewTypeID == QLatin1String(kDefaultViewType) || viewTypeID == QLatin1String(kProfileViewType)) {
            const RoutePage page = objectViewScreen(object, viewTypeID);
            co_await open(navigator, push, page.page, page.settings);
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << QStringLiteral("openObject: ") + QString::fromUtf8(e.what());
    }
}

} // namespace kx
