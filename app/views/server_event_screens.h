#pragma once
// The screens the server events open, as the app has them today: the
// reactions and access screens as placeholder pages, the expired sign-in
// dialog, and the question whether to share the live location.
#include "services/message_server_handler.h"

namespace kx {

class ServerEventScreens : public ServerEventTargets {
public:
    void openReactions(QWidget *context, std::shared_ptr<ObjectModel> object, int tab,
                       std::function<void(std::shared_ptr<ObjectModel>)> changed = {}) override;
    void openManageAccess(QWidget *context, QString objectID, QString objectTypeID, QString ownerID,
                          std::optional<QString> title) override;
    void switchLiveLocationTracking(bool on) override;
    QCoro::Task<bool> showExpiredSignIn(QWidget *context) override;
};

} // namespace kx
