#pragma once
// The call screens on the root navigator, for the call provider: the
// outgoing-call screen ("calling"), the incoming-call dialog over whatever is
// shown ("incoming_call") and the room ("room").
#include "providers/call/call_provider.h"

namespace kx {

class NavigatorCallScreens : public CallScreens {
public:
    static NavigatorCallScreens &instance();

    bool canShowDialog() override;
    void showCalling(const QString &conversationId, const QString &joinerId) override;
    void showIncoming(IncomingCall *call) override;
    QCoro::Task<> showRoom(ConversationModelPtr conversation, bool replace) override;
};

} // namespace kx
