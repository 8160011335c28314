/*
 * Builds the name and arguments of the app's screens and decides whether a new screen goes on top
 * of the current one or takes its place. The route builders only pack arguments; navigateTo,
 * openChatMessage and openObject do the moving and consult the shared NavigatorHistory first.
 * openObject picks the destination by view type and passes root lists on to navigateTo. Without a
 * context these three do nothing.
 */
#include "helpers/routes.h"

#include "helpers/chat_helper.h"
#include "helpers/navigator_history.h"
#include "models/data.h"
#include "models/object_model.h"
#include "spawn.h"
#include "registry.h"

#include <QDebug>

namespace kx {
namespace {

// Counterpart of optionalArgument: an absent value travels as a null QVariant and comes back as
// absent.
QVariant optionalText(const std::optional<QString> &text) { return text ? QVariant(*text) : QVariant(); }

std::optional<QString> optionalArgument(const QVariantMap &map, const char *key)
{
    // A missing key and a null value both read as absent.
    const QVariant value = map.value(QString::fromLatin1(key));
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

} // namespace

RouteSettings Routes::chatRoute(const ChatScreenArgs &args)
{
    // The keys must match those chatArgs reads. Absent fields are stored as null rather than left
    // out.
    const QVariantMap fields{{QStringLiteral("ReceiverID"), optionalText(args.receiverID)},
                             {QStringLiteral("ConversationID"), optionalText(args.conversationID)},
                             {QStringLiteral("StartMessageID"), optionalText(args.startMessageID)}};
    return {QString::fromLatin1(kChatRoute), fields};
}

ChatScreenArgs Routes::chatArgs(const QVariant &arguments)
{
    // Arguments that are not a map convert to an empty one, leaving every field absent.
    const QVariantMap map = arguments.toMap();
    ChatScreenArgs args;
    args.receiverID = optionalArgument(map, "ReceiverID");
    args.conversationID = optionalArgument(map, "ConversationID");
    args.startMessageID = optionalArgument(map, "StartMessageID");
    return args;
}

RouteSettings Routes::objectViewRoute(const QString &objectID, std::optional<QString> viewTypeID)
{
    return {
        QString::fromLatin1(kObjectViewRoute),
        QVariantMap{{QStringLiteral("ObjectID"), objectID}, {QStringLiteral("ViewTypeID"), optionalText(viewTypeID)}}};
}

RouteSettings Routes::chatViewDetailRoute(const QString &conversationID)
{
    return {QString::fromLatin1(kGroupViewRoute), QVariantMap{{QStringLiteral("ConversationID"), conversationID}}};
}

RouteSettings Routes::appConnectsRoute(const QString &registrationId)
{
    return {QString::fromLatin1(kAppConnectsRoute), QVariantMap{{QStringLiteral("RegistrationID"), registrationId}}};
}

RouteSettings Routes::videoPlayerRoute(const QString &name, const QString &fileId)
{
    return {QString::fromLatin1(kVideoPlayerRoute),
            QVariantMap{{QStringLiteral("Name"), name}, {QStringLiteral("FileID"), fileId}}};
}

// A plain function: inside a coroutine, a conditional expression over two
// pushes would start both.
QCoro::Task<QVariant> Routes::open(Navigator *navigator, const RouteSettings &route, bool replace)
{
    // The navigator is used unchecked, so callers have to rule out null first.
    if (replace) return navigator->pushReplacementNamed(route.name, route.arguments);
    return navigator->pushNamed(route.name, route.arguments);
}

RoutePtr Routes::routeOf(const Navigator *navigator, const QWidget *context)
{
    if (!navigator) return nullptr;
    const QList<RoutePtr> routes = navigator->routes();
    // Searched from the top of the stack, so the uppermost route containing the widget wins.
    for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        QWidget *w = (*it)->widget();
        // isAncestorOf is false for the widget itself, hence the separate comparison. It is also
        // false across windows, so a widget in a window of its own ends up with the current route.
        if (w && context && (w == context || w->isAncestorOf(context))) return *it;
    }
    return navigator->currentRoute();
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
    // Tested before the same-route check below, so choosing the tab already shown still clears the
    // stack.
    if (bottomNavigationRoutes().contains(route)) {
        // The predicate never matches, so no route stops the popping early.
        navigator->popUntil([](const Route &) { return false; });
        spawn(navigator, navigator->pushReplacementNamed(route, arguments));
        return;
    }
    const RoutePtr current = routeOf(navigator, context);
    // Compares names only: asking for the current route with other arguments changes nothing.
    if (current && current->name() == route) return;
    // With a single entry the new route goes on top, so there is something to go back to. With
    // more, it replaces the top one and the depth stays the same.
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
        // From the root or the last remaining screen the chat is added on top; anywhere else it
        // replaces the screen, hence the inverted flag below.
        const bool push = history.isRootHome() || history.isLastScreen();
        co_await ChatHelper::openChatScreenWithID(conversationID, context, !push, startMessageID);
    } catch (const std::exception &e) {
        // The failure ends here as a log entry; the caller can't tell it from success.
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
        // Used for chats and object views only; root lists leave the choice to navigateTo.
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
            // The table is in lower case and compared exactly, so the id is lowered first.
            const QString id = object->objectID.toLower();
            for (const auto &[rootId, route] : roots) {
                if (id == rootId) {
                    // Four of the five routes are bottom navigation pages and reset the stack.
                    // "/profile" is not, so it is pushed or replaces the top.
                    navigateTo(context, route);
                    break;
                }
            }
            // A list, map or calendar view of any other object opens nothing.
            co_return;
        }
        if (viewTypeID == QLatin1String(kChatViewType)) {
            // Handed to spawn rather than awaited, so openObject finishes without waiting for the
            // chat screen. The object's id serves as the conversation id.
            spawn(context, ChatHelper::openChatScreenWithID(object->objectID, context, !push));
            co_return;
        }
        // A view type not named here or above opens nothing and logs nothing.
        if (viewTypeID == QLatin1String(kTileViewType) || viewTypeID == QLatin1String(kDetailViewType)
            || viewTypeID == QLatin1String(kDefaultViewType) || viewTypeID == QLatin1String(kProfileViewType)) {
            co_await open(navigator, objectViewRoute(object->objectID, viewTypeID), !push);
        }
    } catch (const std::exception &e) {
        qInfo().noquote() << QStringLiteral("openObject: ") + QString::fromUtf8(e.what());
    }
}

} // namespace kx
