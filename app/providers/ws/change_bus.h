#pragma once
// The in-process publish/subscribe of the app: messageReceived carries every
// incoming WebSocket message, changed every (change key, value) event raised
// after cached data changed, and the typed signals the events of their key.
// Delivery is synchronous, in connection order, each connection once; a
// connection made during an emission waits for the next one, one removed (or
// whose context died) during it gets nothing more.
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <type_traits>
#include <variant>

Q_MOC_INCLUDE("models/message_model.h")
Q_MOC_INCLUDE("models/object_model.h")
Q_MOC_INCLUDE("models/conversation_model.h")

namespace kx {

class MessageModel;
class ObjectModel;
class ConversationModel;

// Change keys: fixed lower-case UUID texts. Server events forwarded on the
// bus use their own kind as key, so some of these are event kinds too.
namespace ObjectEventId {
inline const QString KeyObjectChanged = QStringLiteral("30f50167-1ae2-4796-a6df-5edf6f764cf5");
inline const QString KeyListChanged = QStringLiteral("8eb58dac-1c87-4390-b173-40bfbfb0abfa");
inline const QString TypeAvatarChanged = QStringLiteral("299d7b30-21e3-4aaf-ad15-d4db016a3595");
inline const QString TypeConversationChanged = QStringLiteral("99fe08fa-66fb-429b-a719-fd97039feaf4");
inline const QString KeyScreenRefresh = QStringLiteral("f244e7c6-0d6e-4103-99f9-bde739ec15ce");
inline const QString KeyNewMoments = QStringLiteral("e40f5fa1-e3b4-4171-8190-f9b448cdbb9e");
inline const QString KeyChatListChanged = QStringLiteral("06a255b4-966f-4040-aa21-a244b5041cbd");
inline const QString KeyTileViewChanged = QStringLiteral("d4a4f8e9-b9f7-4549-b8b1-a6639f076668");
inline const QString KeyReloadObjectView = QStringLiteral("61dfffd5-6adf-4f59-bad2-ab0ea73f532b");
inline const QString KeyViewTypeChanged = QStringLiteral("0c881d6e-eb1d-4ce7-a263-d4825bb68aab");
inline const QString TypeObjectAddedToList = QStringLiteral("d0a8438c-c785-40b1-911f-6df5875db1cb");
inline const QString TypeSubObjectCreated = QStringLiteral("6ffb7047-dfc0-45e4-9fb6-2e37b464c337");
inline const QString TypeObjectDeleted = QStringLiteral("39c9ed51-cba9-4a2c-97bb-4661e89e7d56");
inline const QString TypeContactOnline = QStringLiteral("2098857d-0db6-40dd-b38b-34749cbe1061");
inline const QString TypeContactOffline = QStringLiteral("30ca4a84-a88e-45d3-851f-374c1a4be26e");
inline const QStringList AccessEventTypes = {QStringLiteral("0a1bbffe-861b-4631-b7d5-810cd46b173e"),
                                             QStringLiteral("5ac50c56-cc85-40d5-a47d-42a402dd9395"),
                                             QStringLiteral("40fd3189-1770-46f3-9ed7-5f4324fc3d2e")};
} // namespace ObjectEventId

// The value of a change event: none, a text (list name, screen name), an
// object or a conversation (none allowed for a conversation not cached).
using ChangeValue =
    std::variant<std::monostate, QString, std::shared_ptr<ObjectModel>, std::shared_ptr<ConversationModel>>;

class ChangeBus : public QObject {
    Q_OBJECT
public:
    explicit ChangeBus(QObject *parent = nullptr);
    ~ChangeBus() override;

    // Emits changed(key, value), then the typed signal of that key when the
    // value has the key's type.
    void notifyChanged(const QString &key, const ChangeValue &value = {});
    void notifyAvatarChanged(const ChangeValue &value); // nothing for none
    void notifyListChanged(const QString &listName);
    void notifyMessage(const MessageModel &message);

    // Connects `slot` to `signal` for as long as `context` lives; a slot that
    // throws is logged and skipped, and the others still get the event.
    // Subscribe through this rather than a bare connect.
    template <typename Signal, typename Slot>
    QMetaObject::Connection listen(Signal signal, const QObject *context, Slot slot)
    {
        return QObject::connect(this, signal, context, [this, slot = std::move(slot)](const auto &...args) mutable {
            try {
                slot(args...);
            } catch (...) {
                slotFailed(std::is_same_v<Signal, decltype(&ChangeBus::messageReceived)>, std::current_exception());
            }
        });
    }

    // Connections to messageReceived / to changed (tests, diagnostics).
    int listenerCount() const;
    int objectListenerCount() const;

signals:
    void messageReceived(const kx::MessageModel &message);                     // every incoming message
    void changed(const QString &key, const kx::ChangeValue &value);            // every change event, any key
    void objectChanged(const std::shared_ptr<kx::ObjectModel> &object);        // KeyObjectChanged
    void listChanged(const QString &listName);                                 // KeyListChanged
    void conversationChanged(const std::shared_ptr<kx::ConversationModel> &c); // TypeConversationChanged
    void avatarChanged(const kx::ChangeValue &value);                          // TypeAvatarChanged

private:
    void slotFailed(bool message, std::exception_ptr error) const;
    // Runs one emission; what escapes a bare connection is logged, not passed on.
    template <typename Emit>
    void guarded(const QString &what, Emit &&fire);
};

} // namespace kx
