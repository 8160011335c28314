#pragma once
// Incoming chat messages as the system's notifications while the user is not
// looking at their conversation; a tapped notification opens the screen of
// its conversation. Shown through the registry's NotificationService, which
// on the desktop shows nothing: the listener still runs and still makes its
// look-ups (the sender, the mute state, a conversation missing here).
#include "models/message_model.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

namespace kx {

class LocalNotification : public QObject {
    Q_OBJECT
public:
    static LocalNotification &instance();
    // Tests: the listener removed and the counter and map emptied.
    static void reset();

    // Root start: permissions, the service, the message listener.
    void registerService();
    // Root end: the message listener goes.
    void cancel();
    bool isRegistered() const { return bool(m_listener); }

    bool showNotification(int id, const QString &title, const QString &body, const QString &payload);
    // A chat opened: its conversation's shown notifications go.
    void clearNotification(const QString &conversationId);
    void clearAll();
    // The screen a conversation id belongs to (the notifications, an
    // object, the object whose conversation it is, its reactions).
    QCoro::Task<> goConversationScreen(QString conversationId);

    // One incoming message (the listener).
    QCoro::Task<> listenerReceiveMessage(MessageModel message);

    int nextNotificationId() const { return m_nextNotificationId; }
    const QHash<int, QString> &conversationByNotificationId() const { return m_conversationByNotificationId; }

private:
    explicit LocalNotification(QObject *parent = nullptr);
    QCoro::Task<bool> isMuteMessage(const MessageModel &message);
    // A tapped notification.
    void gotoChatScreen(const QString &payload);

    QMetaObject::Connection m_listener;
    QMetaObject::Connection m_tap;
    QHash<int, QString> m_conversationByNotificationId;
    int m_nextNotificationId = 0;
    QSet<QString> m_loading; // conversations being loaded for a message
};

} // namespace kx
