#include "views/screens/chat/chat_screen_plan.h"

#include "models/conversation_model.h"
#include "models/message_model.h"
#include "config/config.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/qr_code_data.h"

namespace kx {
namespace {

// The notification conversation is known by its id once the sign-in has
// loaded it; before that (or opened by id from elsewhere) by its sender, the
// notification account, so that it never offers a composer.
bool isNotifications(const ConversationModel &conversation)
{
    if (conversation.isChatNotification()) return true;
    const QString &receiver = Config::notificationReceiverId;
    if (!conversation.isP2P() || receiver.isEmpty()) return false;
    // The notification account's own chats are chats.
    if (Data::user() && Data::user()->objectID.compare(receiver, Qt::CaseInsensitive) == 0) return false;
    for (const Joiner &joiner : conversation.joiners)
        if (joiner.joinerID.compare(receiver, Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

ChatBodyPlan ChatBodyPlan::of(const ConversationModel *conversation, bool anyEvent)
{
    ChatBodyPlan plan;
    if (!conversation || !anyEvent) return plan;
    if (conversation->isReadonly()) {
        plan.parts = Parts::ListAndPinned;
        return plan;
    }
    if (isNotifications(*conversation) || conversation->isChatReaction() || conversation->isChatContent()) {
        plan.parts = Parts::ListOnly;
        return plan;
    }
    plan.parts = Parts::Full;
    plan.composer = conversation->isP2P() || conversation->canEditor();
    return plan;
}

bool mayUnpin(const ConversationModel &conversation, const MessageModel &pinned, const QString &ownId)
{
    return !conversation.isChannel() || conversation.isGroupOwnerAndAdmin()
           || (!ownId.isEmpty() && pinned.senderID.compare(ownId, Qt::CaseInsensitive) == 0);
}

std::shared_ptr<ObjectModel> templateFrameObject(const ConversationModel &conversation)
{
    ObjectModelPtr object = ObjectModel::empty(conversation.id);
    object->objectTypeID = QString(QrTypes::QrTypeObjectLink);
    object->enableFeedback = 1;
    object->visible = 1;
    object->security = QStringLiteral("public");
    return object;
}

QString callee(const ConversationModel &conversation, const QString &ownId)
{
    if (!conversation.isP2P()) return {};
    QString found;
    int others = 0;
    for (const auto &joiner : conversation.joiners) {
        if (joiner.joinerID.compare(ownId, Qt::CaseInsensitive) == 0) continue;
        ++others;
        found = joiner.joinerID;
    }
    return others == 1 ? found : QString();
}

ChatAppBarPlan ChatAppBarPlan::of(const ConversationModel *conversation, const ObjectModel *object,
                                  const QString &ownId, bool ownerCached)
{
    ChatAppBarPlan plan;
    plan.channel = (conversation && conversation->isChannel()) || (object && object->isChatChannel());
    plan.subscribed = object && object->subscribe.value_or(0) == 1;
    plan.oneToOne = (conversation && conversation->isP2P()) || (object && object->isChatP2P());
    plan.group = (conversation && conversation->isChatGroup()) || (object && object->isChatGroup());
    plan.admin = conversation && conversation->isGroupOwnerAndAdmin();
    plan.ownerID = object ? object->objectOwnerID : QString();
    plan.addMember = plan.admin;
    plan.ownerAvatar = plan.channel && object && !plan.ownerID.isEmpty()
                       && plan.ownerID.compare(ownId, Qt::CaseInsensitive) != 0 && ownerCached;
    plan.subscribeToggle = plan.channel && !plan.admin;
    plan.call = plan.oneToOne || plan.group;
    return plan;
}

} // namespace kx
