#pragma once
// The app's route names and the navigation operations the drawer, the home
// pages and the object actions use. The pages themselves are built by the
// route table beside the app root (app_routes.h).
#include "platform/navigator.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

class QWidget;

namespace kx {

class ObjectModel;

// What a conversation's screen is opened with.
struct ChatScreenArgs {
    std::optional<QString> receiverID; // set when opened for a user
    std::optional<QString> conversationID;
    std::optional<QString> startMessageID; // the message to show first
};

class Routes {
public:
    // View types that Routes::openObject knows.
    static constexpr const char *kListViewType = "2b204380-27e7-46b6-8b02-5c330ef766e4";
    static constexpr const char *kMapViewType = "0b10abba-e4a8-4d98-9e93-5190a7801620";
    static constexpr const char *kCalendarViewType = "c20c9ee8-d36f-47dc-9b04-03d88325b0f3";
    static constexpr const char *kChatViewType = "370e434c-f8dd-4e35-9027-14e6edba8fbb";
    static constexpr const char *kTileViewType = "04931bb7-b5dd-4afb-9261-aeebfceacb99";
    static constexpr const char *kDetailViewType = "05eb3c56-fe60-43c3-ac07-0c2c7491752e";
    static constexpr const char *kDefaultViewType = "5ea80c04-6f5b-4d1a-a917-f2d050fbd113";
    static constexpr const char *kProfileViewType = "74d0f48b-0cfe-423d-865e-b99bd1d09133";

    // The pages opened with arguments, by name (the app's route table builds them).
    static constexpr const char *kChatRoute = "/chat";
    static constexpr const char *kGroupViewRoute = "group_view";
    static constexpr const char *kObjectViewRoute = "/object_view";
    static constexpr const char *kAppConnectsRoute = "app_connects";
    static constexpr const char *kVideoPlayerRoute = "video_player";

    // The home pages: "/home", "/bookmark", "/links", "/moments", "/search", "/logs".
    static const QStringList &bottomNavigationRoutes();

    // The routes above with their arguments, maps of the fields the screen
    // is made with; pushed as open() pushes them.
    // "/chat": while open, Data::currentConversation() is its conversation.
    // Every "/chat" route of a navigator shows its one chat screen, which
    // the route hands its conversation when it becomes current.
    static RouteSettings chatRoute(const ChatScreenArgs &args);
    // What a "/chat" route's arguments open.
    static ChatScreenArgs chatArgs(const QVariant &arguments);
    // "/object_view": no view type means the object's own, else the default one.
    static RouteSettings objectViewRoute(const QString &objectID, std::optional<QString> viewTypeID);
    // "group_view": the details of a group or channel conversation.
    static RouteSettings chatViewDetailRoute(const QString &conversationID);
    // "app_connects": the set-up of a scanned application connection.
    static RouteSettings appConnectsRoute(const QString &registrationId);
    // "video_player": a server video, titled with its name.
    static RouteSettings videoPlayerRoute(const QString &name, const QString &fileId);

    // Pushes the named route, or puts it in place of the top route.
    static QCoro::Task<QVariant> open(Navigator *navigator, const RouteSettings &route, bool replace = false);

    // The route whose page holds `context`; the top route when none does.
    static RoutePtr routeOf(const Navigator *navigator, const QWidget *context);

    // Goes to a named route without piling pages up. Nothing without a context.
    static void navigateTo(QWidget *context, const QString &route, const QVariant &arguments = {});
    // Opens a conversation at a message; failures are printed.
    static QCoro::Task<> openChatMessage(QWidget *context, QString conversationID, QString startMessageID);
    // Opens an object in a view type; completes when an opened object page
    // closes. Failures are printed.
    static QCoro::Task<> openObject(QWidget *context, std::shared_ptr<ObjectModel> object, QString viewTypeID);
};

} // namespace kx
