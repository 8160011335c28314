#pragma once
// What the chat screen shows for a conversation, decided apart from the
// widgets: the parts of the body by kind and role, who may unpin, the app
// bar's actions and the callee of a call.
#include <QString>
#include <memory>

namespace kx {

class ConversationModel;
class MessageModel;
class ObjectModel;

struct ChatBodyPlan {
    enum class Parts {
        Nothing,       // no conversation yet, or no event yet
        ListAndPinned, // read-only members (channel subscribers)
        ListOnly,      // notification, reaction and content conversations
        Full,          // list, pinned bar, reply bar and typing line
    };
    Parts parts = Parts::Nothing;
    bool composer = false;

    bool showsList() const { return parts != Parts::Nothing; }
    bool showsPinned() const { return parts == Parts::ListAndPinned || parts == Parts::Full; }
    bool showsReplyAndTyping() const { return parts == Parts::Full; }

    static ChatBodyPlan of(const ConversationModel *conversation, bool anyEvent);
};

// The pinned message may be unpinned here: outside channels, by a channel's
// owners and admins, and by the one who sent it.
bool mayUnpin(const ConversationModel &conversation, const MessageModel &pinned, const QString &ownId);

// The object a chat template stands for in the side menu (its QR code):
// the conversation's id, the object-link type, public, visible, feedback on.
std::shared_ptr<ObjectModel> templateFrameObject(const ConversationModel &conversation);

// The one other joiner of a one-to-one chat; "" otherwise.
QString callee(const ConversationModel &conversation, const QString &ownId);

struct ChatAppBarPlan {
    bool channel = false;
    bool subscribed = false;
    bool oneToOne = false;
    bool group = false;
    bool admin = false;
    bool addMember = false;       // admins
    bool ownerAvatar = false;     // a channel of someone else whose object is cached
    bool subscribeToggle = false; // a channel the user does not run
    bool call = false;            // one-to-one chats and groups
    QString ownerID;

    static ChatAppBarPlan of(const ConversationModel *conversation, const ObjectModel *object, const QString &ownId,
                             bool ownerCached);
};

} // namespace kx
