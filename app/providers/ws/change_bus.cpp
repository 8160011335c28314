#include "providers/ws/change_bus.h"
#include "platform/exception_text.h"

#include "providers/ws/ws_log.h"

#include <exception>

namespace kx {
namespace {} // namespace

template <typename Fn>
ListenerToken ChangeBus::add(std::vector<Entry<Fn>> &list, Fn fn, const void *owner)
{
    if (owner) {
        for (const auto &e : list)
            if (e.owner == owner) return e.token;
    }
    const ListenerToken token = ++m_next;
    list.push_back({token, owner, std::make_shared<Fn>(std::move(fn))});
    return token;
}

template <typename Fn>
bool ChangeBus::remove(std::vector<Entry<Fn>> &list, ListenerToken token)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->token == token) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

template <typename Fn>
bool ChangeBus::contains(const std::vector<Entry<Fn>> &list, ListenerToken token)
{
    for (const auto &e : list)
        if (e.token == token) return true;
    return false;
}

ListenerToken ChangeBus::addListener(MessageListener fn, const void *owner)
{
    return add(m_messageListeners, std::move(fn), owner);
}

ListenerToken ChangeBus::addObjectListener(ChangeListener fn, const void *owner)
{
    return add(m_changeListeners, std::move(fn), owner);
}

bool ChangeBus::removeListener(ListenerToken token)
{
    return remove(m_messageListeners, token) || remove(m_changeListeners, token);
}

bool ChangeBus::removeObjectListener(ListenerToken token) { return remove(m_changeListeners, token); }

void ChangeBus::notifyChanged(const QString &key, const ChangeValue &value)
{
    // A copy: listeners may register or remove listeners while being called.
    const auto snapshot = m_changeListeners;
    for (const auto &entry : snapshot) {
        if (!contains(m_changeListeners, entry.token)) continue;
        try {
            (*entry.fn)(key, value);
        } catch (...) {
            wslog::severe(QStringLiteral(">>> notifyChanged.[listener #%1](%2) >> ERROR: %3")
                              .arg(entry.token)
                              .arg(key, exceptionText(std::current_exception())));
        }
    }
    emitTyped(key, value);
}

void ChangeBus::emitTyped(const QString &key, const ChangeValue &value)
{
    Q_EMIT changed(key, value);
    if (key == ObjectEventId::KeyObjectChanged) {
        if (const auto *o = std::get_if<std::shared_ptr<ObjectModel>>(&value)) Q_EMIT objectChanged(*o);
    } else if (key == ObjectEventId::KeyListChanged) {
        if (const auto *name = std::get_if<QString>(&value)) Q_EMIT listChanged(*name);
    } else if (key == ObjectEventId::TypeConversationChanged) {
        if (const auto *c = std::get_if<std::shared_ptr<ConversationModel>>(&value)) Q_EMIT conversationChanged(*c);
    } else if (key == ObjectEventId::TypeAvatarChanged) {
        Q_EMIT avatarChanged(value);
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
    const auto snapshot = m_messageListeners;
    for (const auto &entry : snapshot) {
        if (!contains(m_messageListeners, entry.token)) continue;
        try {
            (*entry.fn)(message);
        } catch (...) {
            wslog::severe(QStringLiteral(">>> callback(message): ") + exceptionText(std::current_exception()));
        }
    }
    Q_EMIT messageReceived(message);
}

void ChangeBus::clear()
{
    m_messageListeners.clear();
    m_changeListeners.clear();
}

} // namespace kx
