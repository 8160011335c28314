#pragma once
// The app's route table and the navigation operations the drawer, the home
// pages and the object actions use.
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

// A page made for a route that is pushed directly, with its route settings.
struct RoutePage {
    QWidget *page = nullptr;
    RouteSettings settings;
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

    // The page of a named route; nullptr for a name outside the table.
    static QWidget *onGenerateRoute(const RouteSettings &settings);
    // The home pages: "/home", "/bookmark", "/links", "/moments", "/search", "/logs".
    static const QStringList &bottomNavigationRoutes();

    // Pages pushed directly (not by name). Their arguments are maps with the
    // fields the screen is made with.
    // "/chat": while open, Data::currentConversation() is its conversation.
    // With `navigator`, its one chat screen (made in its frame the first
    // time, then kept), which the route hands `args` when it becomes
    // current; without, a screen of its own opened at once.
    static RoutePage chatScreen(const ChatScreenArgs &args, Navigator *navigator = nullptr);
    // "/object_view": no view type means the object's own, else the default one.
    static RoutePage objectViewScreen(std::shared_ptr<ObjectModel> object, std::optional<QString> viewTypeID);
    // "group_view": the details of a group or channel conversation.
    static RoutePage chatViewDetailScreen(const QString &conversationID, const Navigator *navigator = nullptr);
    // "app_connects": the set-up of a scanned application connection.
    static RoutePage selectAppConnects(const QString &registrationId);
    // "video_player": a server video, titled with its name.
    static RoutePage videoPlayer(const QString &name, const QString &fileId);
    // The PIN change of the settings, at its first step.
    static RoutePage profileChangePinScreen();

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
