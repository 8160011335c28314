/*
 * Keeps the fake's records of shown and removed notifications: removals shorten `active` but leave
 * `shown` whole.
 */
#include "platform/notification_service.h"

#include <algorithm>

namespace kx {

NotificationService::~NotificationService() = default;

bool FakeNotificationService::showNotification(int id, const QString &title, const QString &body, const QString &)
{
    if (!answer) return false;
    shown.push_back({id, title, body});
    active.push_back(id);
    return true;
}

void FakeNotificationService::cancel(int id)
{
    cancelled.push_back(id);
    // Drops every match, since showing an id twice lists it twice.
    std::erase(active, id);
}

void FakeNotificationService::cancelAll()
{
    ++cancelledAll;
    active.clear();
}

} // namespace kx
