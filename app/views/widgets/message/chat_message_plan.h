#pragma once
// What one chat row shows, decided without a widget: the gap and the day
// separator above it, where the bubble goes, the avatar of a run, the time
// text, the status mark of own messages and the slide actions by status.
// The row delegate only draws a plan.
#include "config/action_type.h"
#include "models/message_model.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace kx {

class ConversationModel;

enum class ChatMessageAlignment { Left, Right };

// "ChatMessageAlignment.Left" / "ChatMessageAlignment.Right".
QString debugText(ChatMessageAlignment alignment);

// What the row depends on besides the messages.
struct ChatRowContext {
    std::shared_ptr<ConversationModel> conversation; // none before it is loaded
    bool hasObject = false;                          // the controller holds the conversation's object
    bool showDayDifference = true;
    bool menuMode = false;
    bool longPressMenu = false; // account switches
    bool objectPin = false;
    int windowWidth = 800;
};

enum class ChatRowLayout {
    Center,      // notices and system events, no actions
    ChannelPost, // centred block in a channel
    Bubble,      // own bubble on the right, others' on the left
};

enum class StatusMark { None, Check, Progress, Error };

struct ChatMessagePlan {
    int topGap = 0;   // 4 where the sender changes towards the older neighbour
    QString dayLabel; // the separator above the row; "" for none
    ChatRowLayout layout = ChatRowLayout::Bubble;
    ChatMessageAlignment alignment = ChatMessageAlignment::Left;
    bool showAvatar = false; // others' bubble: avatar, else a blank of the same width
    QString timeText;
    StatusMark status = StatusMark::None; // own bubbles only
    bool statusResends = false;           // tapping the mark resends
    bool fullWidthBlock = false;          // channel post for a read-only member
    bool slidable = false;
    bool longPress = false;
    bool reactButton = false;
    bool hasReactions = false;  // room under the bubble for the chips
    bool actionsDimmed = false; // still being sent
    std::vector<ActionType> startActions;
    std::vector<ActionType> endActions;
    int rowWidth = 0;
    int maxBubbleWidth = 0;
    int minBubbleWidth = 120;
    QStringList seenBy; // members whose read position is this row (set by the view)

    bool operator==(const ChatMessagePlan &) const = default;

    using Translate = std::function<QString(const QString &)>;
    // `next` is the older neighbour, `previous` the newer one (newest first).
    static ChatMessagePlan make(const MessageModel &message, const MessageModel *next, const MessageModel *previous,
                                const ChatRowContext &context, const Translate &translate);
};

namespace ChatRowText {
// True when `a` lies on a later local calendar date than `b` (milliseconds).
bool isDayDifferent(qint64 a, qint64 b);
// "Today", "Yesterday", "MMMM d" this year, else "MMMM d, yyyy"; "" below 1.
QString dayLabel(qint64 ms);
// "hh:mm a" of the time, with the deleted or edited prefix.
QString timeText(const MessageModel &message, const ChatMessagePlan::Translate &translate);
// The status mark of an own message; an Error shows at once.
StatusMark statusMark(const MessageModel &message);
// The width bubbles and slide rows use: the window, capped at 720 from 800 on.
int rowWidth(int windowWidth);
} // namespace ChatRowText

namespace EmojiReactors {
// The narrowest bubble that holds the chips of `message`.
int getMinWidth(const MessageModel &message);
// The chips drawn: emoji keys with a non-empty list, "0" to "4" left out.
std::vector<std::pair<QString, int>> chips(const MessageModel &message);
} // namespace EmojiReactors

} // namespace kx
