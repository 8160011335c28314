#pragma once
// The operating system's local notifications. The desktop has no side of
// its own: initialising succeeds without effect, permission requests and
// removals do nothing, nothing is ever shown (showNotification answers
// false) and no notification is ever tapped.
#include <QObject>
#include <QString>
#include <vector>

namespace kx {

class NotificationService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NotificationService() override;

    virtual void requestPermissions() = 0;
    // True once the service is ready to show notifications.
    virtual bool initialize() = 0;
    // True when the notification was shown.
    virtual bool showNotification(int id, const QString &title, const QString &body, const QString &payload) = 0;
    // The ids of the notifications shown now.
    virtual std::vector<int> activeNotifications() = 0;
    virtual void cancel(int id) = 0;
    virtual void cancelAll() = 0;

Q_SIGNALS:
    // A shown notification was tapped; `payload` is what it was shown with.
    void selected(const QString &payload);
};

class DesktopNotificationService final : public NotificationService {
public:
    using NotificationService::NotificationService;
    void requestPermissions() override {}
    bool initialize() override { return true; }
    bool showNotification(int, const QString &, const QString &, const QString &) override { return false; }
    std::vector<int> activeNotifications() override { return {}; }
    void cancel(int) override {}
    void cancelAll() override {}
};

// Shows as a phone would and keeps what it shows: the title and body only
// (the payload carries the whole message and is not kept).
class FakeNotificationService final : public NotificationService {
public:
    struct Shown {
        int id;
        QString title;
        QString body;
    };
    using NotificationService::NotificationService;

    std::vector<Shown> shown;   // in showing order
    std::vector<int> active;    // shown and not yet removed
    std::vector<int> cancelled; // removed one by one
    int cancelledAll = 0;
    int permissionRequests = 0;
    bool answer = true; // showNotification's answer

    void requestPermissions() override { ++permissionRequests; }
    bool initialize() override { return true; }
    bool showNotification(int id, const QString &title, const QString &body, const QString &payload) override;
    std::vector<int> activeNotifications() override { return active; }
    void cancel(int id) override;
    void cancelAll() override;
    // A tap on a notification shown with `payload`.
    void tap(const QString &payload) { Q_EMIT selected(payload); }
};

} // namespace kx
