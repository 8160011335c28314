#pragma once
// Turns every server event that arrives on the WebSocket into its effect: a
// change in the caches and an event on the change bus, or a screen the server
// asks the app to open. Holds no state of its own; one call handles one
// message, whose kind is its lower-cased TypeID.
#include <QCoroTask>
#include <QLatin1String>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kx {

class MessageModel;
class ObjectModel;

// The server's event kinds, lower case. Several double as change keys: the
// event then goes out on the bus under its own kind.
namespace ServerEventKinds {
inline constexpr QLatin1String TypeServerIgnored{"22c7f16d-f7a3-4247-8d14-32408c3d9ad7"};
inline constexpr QLatin1String TypeObjectAddedToList{"d0a8438c-c785-40b1-911f-6df5875db1cb"};
inline constexpr QLatin1String TypeMessageDeleted{"e7ea5aa8-b33a-4983-affa-defada12e390"};
inline constexpr QLatin1String TypeMessagePinned{"4e2bbc92-ef84-44d7-8f81-9b875b6410c3"};
inline constexpr QLatin1String TypeMessageUnpinned{"b1d1fbab-de7f-45ac-b2e9-3449e7333dc2"};
inline constexpr QLatin1String TypeSubObjectCreated{"6ffb7047-dfc0-45e4-9fb6-2e37b464c337"};
inline constexpr QLatin1String KeyListChanged{"8eb58dac-1c87-4390-b173-40bfbfb0abfa"};
inline constexpr QLatin1String TypeConversationChanged{"99fe08fa-66fb-429b-a719-fd97039feaf4"};
inline constexpr QLatin1String TypeConversationCreated{"f238037d-0b80-45f0-a737-6102e2253f20"};
inline constexpr QLatin1String TypeAvatarChanged{"299d7b30-21e3-4aaf-ad15-d4db016a3595"};
inline constexpr QLatin1String TypeObjectDeleted{"39c9ed51-cba9-4a2c-97bb-4661e89e7d56"};
inline constexpr QLatin1String TypeObjectAnnounced{"b53633ee-9c30-4585-8db3-45c726f65c50"};
inline constexpr QLatin1String KeyObjectChanged{"30f50167-1ae2-4796-a6df-5edf6f764cf5"};
inline constexpr QLatin1String TypeContactOnline{"2098857d-0db6-40dd-b38b-34749cbe1061"};
inline constexpr QLatin1String TypeContactOffline{"30ca4a84-a88e-45d3-851f-374c1a4be26e"};
inline constexpr QLatin1String AccessEventTypes[] = {QLatin1String("0a1bbffe-861b-4631-b7d5-810cd46b173e"),
                                                     QLatin1String("5ac50c56-cc85-40d5-a47d-42a402dd9395"),
                                                     QLatin1String("40fd3189-1770-46f3-9ed7-5f4324fc3d2e")};
inline constexpr QLatin1String ObjectRefreshTypes[] = {QLatin1String("e9a03c48-9db2-4b39-9a4b-d2a5cef41874"),
                                                       QLatin1String("53b496a9-9d32-4c8e-a6e1-3184d3d64f5d"),
                                                       QLatin1String("25fd3e3d-b56c-4954-859d-f44f0f4019ae")};
inline constexpr QLatin1String TypeRemovedFromConversation{"3d3885b4-787a-4856-8595-b48017a58eba"};
inline constexpr QLatin1String TypeSettingsChanged{"ce163dfc-62a9-4e39-bdf3-9cd97c2f5951"};
inline constexpr QLatin1String TypeStartLiveLocation{"aa93e838-9f2b-47e5-b2a4-2af85dc5e905"};
inline constexpr QLatin1String TypeOpenQrScanner{"9a4086dc-2d37-44a4-8918-a4ff6f05d116"};
inline constexpr QLatin1String TypeOpenNfcReader{"18244d1f-7c31-4490-93c3-9e595c571330"};
inline constexpr QLatin1String TypeOpenObjectView{"5eccd656-3544-4aa8-9ad3-d415f5d577ac"};
inline constexpr QLatin1String TypeOpenChatMessage{"8c03d108-60fb-4af6-8f15-b14e8751cf27"};
inline constexpr QLatin1String TypeMergeContacts{"38429aed-d50d-4fab-99ef-40ec16a8d947"};
inline constexpr QLatin1String TypeOpenManageAccess{"d1a88404-f6f6-4abd-80ea-0d15f586d5d3"};
inline constexpr QLatin1String TypeOpenComments{"ab50a965-59a4-4a6b-82bd-7c25c1f82f4e"};
inline constexpr QLatin1String TypeTokenExpired{"08a8778e-b8e5-48a1-b920-a4d70fbdf8bd"};
inline constexpr QLatin1String TypeServerAlert{"e2ac4605-e217-4c23-aba8-ade2e3843f48"};
} // namespace ServerEventKinds

// What server events reach beyond the caches: the screens they open and the
// device services they switch (Registry::screens(); the real one builds its
// views in views/).
class ServerEventTargets {
public:
    virtual ~ServerEventTargets();
    // The reactions screen of an object at a tab (0: comments), route "reaction";
    // `changed` hears each object the screen reports changed.
    virtual void openReactions(QWidget *context, std::shared_ptr<ObjectModel> object, int tab,
                               std::function<void(std::shared_ptr<ObjectModel>)> changed = {}) = 0;
    // The access management screen of an object.
    // `title` names the screen as given; none gives the screen's own title.
    virtual void openManageAccess(QWidget *context, QString objectID, QString objectTypeID, QString ownerID,
                                  std::optional<QString> title = std::nullopt) = 0;
    // Live-location sharing on or off. Not awaited.
    virtual void switchLiveLocationTracking(bool on) = 0;
    // The dialog of an expired sign-in over `context`, closed only by its one
    // button; true when that button closed it.
    virtual QCoro::Task<bool> showExpiredSignIn(QWidget *context) = 0;
};

class MessageServerHandler {
public:
    // Handles one server event; never fails. A row that fails is logged
    // (SEVERE, the message masked) and ends there; what it wrote stays.
    // Completes when the row's cache writes and server loads are done (a
    // screen it opens may still be open).
    static QCoro::Task<> handleServerMessageReceived(MessageModel message);
    // The dialog of an expired sign-in: its one button signs the user out.
    // Nothing without a navigator. Completes when the dialog closes.
    static QCoro::Task<> handleExpiredAuthToken();

private:
    static QCoro::Task<> dispatch(const MessageModel &message);
    static QCoro::Task<> openObjectView(MessageModel message);
    static void openComments(const MessageModel &message);
    static void openManageAccess(const MessageModel &message);
    static QCoro::Task<> handleObjectChanged(QString objectID);
    static QCoro::Task<> reloadDataAccessRequest(const MessageModel &message);
};

} // namespace kx
