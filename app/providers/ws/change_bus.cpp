/*
 * Raises the bus's signals, each emission wrapped in guarded so that what a bare connection throws
 * ends in the log and not in the code that raised the event. notifyChanged is the path of change
 * events, and the avatar and list helpers go through it; messages have a signal of their own.
 * Slots connected through listen catch their own exceptions and report them to slotFailed.
 */
#include "providers/ws/change_bus.h"

#include "models/conversation_model.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/exception_text.h"
#include "providers/ws/ws_log.h"

namespace kx {

ChangeBus::ChangeBus(QObject *parent)
    : QObject(parent)
{}

ChangeBus::~ChangeBus() = default;

void ChangeBus::slotFailed(bool message, std::exception_ptr error) const
{
    wslog::severe((message ? QStringLiteral(">>> callback(message): ") : QStringLiteral(">>> notifyChanged >> ERROR: "))
                  + exceptionText(error));
}

template <typename Emit>
void ChangeBus::guarded(const QString &what, Emit &&fire)
{
    try {
        fire();
    } catch (...) {
        wslog::severe(QStringLiteral(">>> %1 >> ERROR: %2").arg(what, exceptionText(std::current_exception())));
    }
}

void ChangeBus::notifyChanged(const QString &key, const ChangeValue &value)
{
    // The general signal has a guard of its own, so a throw during it still leaves the typed
    // signal below to be emitted.
    guarded(QStringLiteral("notifyChanged(%1)").arg(key), [&] { Q_EMIT changed(key, value); });
    if (key == ObjectEventId::KeyObjectChanged) {
        // A value of another type, such as a text under KeyObjectChanged, has already gone out
        // through changed and raises no typed signal.
        if (const auto *object = std::get_if<std::shared_ptr<ObjectModel>>(&value))
            guarded(QStringLiteral("objectChanged"), [&] { Q_EMIT objectChanged(*object); });
    } else if (key == ObjectEventId::KeyListChanged) {
        if (const auto *name = std::get_if<QString>(&value))
            guarded(QStringLiteral("listChanged"), [&] { Q_EMIT listChanged(*name); });
    } else if (key == ObjectEventId::TypeConversationChanged) {
        // A conversation that is not cached goes out as none.
        std::shared_ptr<ConversationModel> conversation;
        if (const auto *c = std::get_if<std::shared_ptr<ConversationModel>>(&value)) conversation = *c;
        guarded(QStringLiteral("conversationChanged"), [&] { Q_EMIT conversationChanged(conversation); });
    } else if (key == ObjectEventId::TypeAvatarChanged) {
        guarded(QStringLiteral("avatarChanged"), [&] { Q_EMIT avatarChanged(value); });
    }
}

void ChangeBus::notifyAvatarChanged(const ChangeValue &value)
{
    if (std::holds_alternative<std::monostate>(value)) return;
    notifyChanged(ObjectEventId::TypeAvatarChanged, value);
}

void ChangeBus::notifyListChanged(const QString &listName) { notifyChanged(ObjectEventId::KeyListChanged, listName); }

void ChangeBus::notifyMessage(const MessageModel &message)
{
    guarded(QStringLiteral("callback(message)"), [&] { Q_EMIT messageReceived(message); });
}

// receivers() looks the signal up by its signature text, so the parameter type is spelled with its
// namespace, as in the declaration.
int ChangeBus::listenerCount() const { return receivers(SIGNAL(messageReceived(kx::MessageModel))); }

int ChangeBus::objectListenerCount() const { return receivers(SIGNAL(changed(QString, kx::ChangeValue))); }

} // namespace kx
