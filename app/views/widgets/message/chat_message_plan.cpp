/*
 * Turns one message, its two neighbours and the chat's context into a plain plan of what the row
 * shows, with no painting or measuring of text. The small helpers settle the day label, time text,
 * status mark and reaction chips, and ChatMessagePlan::make puts their results together. It fills
 * the plan in stages and returns early for rows that need no more, so the order of its steps
 * decides which fields a row gets. Day labels depend on the current time, so a plan kept past
 * midnight can be out of date.
 */
#include "views/widgets/message/chat_message_plan.h"

#include "helpers/local_time.h"
#include "models/conversation_model.h"
#include "platform/clock.h"
#include "views/widgets/message/message_route.h"

#include <QLocale>

namespace kx {
namespace {

QDate localDate(qint64 ms) { return LocalTime::date(ms); }

// English month names and "AM"/"PM", whatever the system locale.
QString formatMs(qint64 ms, const QString &pattern) { return QLocale::c().toString(LocalTime::wallTime(ms), pattern); }

QString clockText(qint64 ms) { return ms < 1 ? QString() : formatMs(ms, QStringLiteral("hh:mm AP")); }

// The pointer leads into message.raw, so it holds only while the message lives and its raw data is
// unchanged. Null when the entry is missing or not an object.
const Json *reactMap(const MessageModel &message)
{
    const auto it = message.raw.find("React");
    return it != message.raw.end() && it->is_object() ? &*it : nullptr;
}

} // namespace

QString debugText(ChatMessageAlignment alignment)
{
    return alignment == ChatMessageAlignment::Left ? QStringLiteral("ChatMessageAlignment.Left")
                                                   : QStringLiteral("ChatMessageAlignment.Right");
}

namespace ChatRowText {

// The order of arguments matters: `a` must be the later time. Equal or reversed times give false
// even across midnight.
bool isDayDifferent(qint64 a, qint64 b) { return a > b && localDate(a) != localDate(b); }

QString dayLabel(qint64 ms)
{
    if (ms < 1) return {};
    // Today by the same local offsets as the message's day, without a
    // conversion through the system's zone per label.
    const QDate today = localDate(Clock::nowMs());
    const QDate day = localDate(ms);
    // Negative for past days: yesterday gives -1. A day ahead of today gives a positive number and
    // falls through to the written date.
    const qint64 diff = today.daysTo(day);
    if (diff == 0) return QStringLiteral("Today");
    if (diff == -1) return QStringLiteral("Yesterday");
    return formatMs(ms, day.year() == today.year() ? QStringLiteral("MMMM d") : QStringLiteral("MMMM d, yyyy"));
}

QString timeText(const MessageModel &message, const ChatMessagePlan::Translate &translate)
{
    // Tested before the edited case, since a deleted message may carry an update time too and
    // would otherwise read as edited.
    if (message.isDeletedMessage())
        return translate(QStringLiteral("deleted")) + QLatin1Char(' ') + clockText(message.updatedAt);
    if (message.updatedAt > 0)
        return translate(QStringLiteral("edited")) + QLatin1Char(' ') + clockText(message.updatedAt);
    return clockText(message.unixTime);
}

StatusMark statusMark(const MessageModel &message)
{
    if (message.status != MessageStatus::Error && message.status != MessageStatus::Sending) return StatusMark::Check;
    // A message the send watchdog gave up on is failed now, not in a day.
    if (message.status == MessageStatus::Error || message.isErrorMessage()) return StatusMark::Error;
    return StatusMark::Progress;
}

// A window 800 wide gives rows of 720; one of 799 gives the full 799.
int rowWidth(int windowWidth) { return windowWidth >= 800 ? 720 : windowWidth; }

} // namespace ChatRowText

namespace EmojiReactors {

int getMinWidth(const MessageModel &message)
{
    const Json *react = reactMap(message);
    if (!react) return 120;
    const int n = int(react->size());
    // Three keys would need 102 and get the floor of 120, six get 204, and from seven on the width
    // stays at 238, which is 7 * 34. The count takes in the keys that chips() leaves out.
    return std::max(120, n <= 6 ? 34 * n : 238);
}

std::vector<std::pair<QString, int>> chips(const MessageModel &message)
{
    std::vector<std::pair<QString, int>> out;
    const Json *react = reactMap(message);
    if (!react) return out;
    for (auto it = react->begin(); it != react->end(); ++it) {
        const std::string &key = it.key();
        // Leaves out just the one-character keys "0" to "4"; "5" or "10" would still make a chip.
        if (key.size() == 1 && key[0] >= '0' && key[0] <= '4') continue;
        if (!it->is_array() || it->empty()) continue;
        out.emplace_back(QString::fromStdString(key), int(it->size()));
    }
    return out;
}

} // namespace EmojiReactors

// `next` is the older neighbour and `previous` the newer one, as the order of times given to
// isDayDifferent shows. Either may be null at an end of the list.
ChatMessagePlan ChatMessagePlan::make(const MessageModel &message, const MessageModel *next,
                                      const MessageModel *previous, const ChatRowContext &context,
                                      const Translate &translate)
{
    namespace T = ChatRowText;
    ChatMessagePlan plan;
    plan.rowWidth = T::rowWidth(context.windowWidth);
    plan.topGap = next && next->senderID != message.senderID ? 4 : 0;
    // Without an older neighbour the row starts a day by itself, so the oldest row held gets a
    // label too.
    if (context.showDayDifference && (!next || T::isDayDifferent(message.unixTime, next->unixTime)))
        plan.dayLabel = T::dayLabel(message.unixTime);
    plan.timeText = T::timeText(message, translate);
    plan.minBubbleWidth = EmojiReactors::getMinWidth(message);
    plan.hasReactions = !EmojiReactors::chips(message).empty();

    const bool deleted = message.isDeletedMessage();
    const auto &conversation = context.conversation;
    // Centred rows keep the gap, label, time and reaction fields set above, and get no alignment,
    // avatar or actions.
    if (isAlignCenter(message)) {
        plan.layout = ChatRowLayout::Center;
        return plan;
    }
    const bool own = message.isOwner();
    if (conversation && conversation->isChannel()) {
        plan.layout = ChatRowLayout::ChannelPost;
        plan.fullWidthBlock = conversation->isReadonly();
    } else {
        plan.layout = ChatRowLayout::Bubble;
        plan.alignment = own ? ChatMessageAlignment::Right : ChatMessageAlignment::Left;
        if (own) {
            plan.maxBubbleWidth = plan.rowWidth * 3 / 4;
            plan.status = T::statusMark(message);
            plan.statusResends = plan.status == StatusMark::Error;
        } else {
            // In a row 720 wide, own bubbles may reach 540 and others' 530.
            plan.maxBubbleWidth = plan.rowWidth * 3 / 4 - 10;
            // The avatar goes to the newest message of a sender's run: a newer one by the same
            // sender on the same day takes it over.
            plan.showAvatar = !(previous && previous->senderID == message.senderID
                                && !T::isDayDifferent(previous->unixTime, message.unixTime));
            plan.reactButton = !deleted && !context.menuMode;
        }
    }
    // Has to come after the layout is chosen: deleted messages and menu rows still need their
    // bubble, but no sliding, long press or actions.
    if (deleted || context.menuMode) return plan;

    plan.slidable = true;
    plan.longPress = context.longPressMenu;
    const bool sending = message.status == MessageStatus::Sending;
    plan.actionsDimmed = sending;
    const bool sent = message.status == MessageStatus::Sent;
    const bool failed = message.status == MessageStatus::Error || message.isErrorMessage();
    if (own && message.enableEdit()) plan.startActions.push_back(ActionType::Edit);
    if (sent) {
        plan.startActions.push_back(ActionType::Quote);
        plan.startActions.push_back(ActionType::Share);
        plan.startActions.push_back(ActionType::Copy);
        if (context.objectPin) plan.endActions.push_back(ActionType::Pin);
    }
    if (own && failed) plan.endActions.push_back(ActionType::Resend);
    // Others' messages can be deleted just in a channel, by those isGroupOwnerAndAdmin() accepts;
    // own ones in any state that gets this far.
    if (own || (conversation && conversation->isChannel() && conversation->isGroupOwnerAndAdmin()))
        plan.endActions.push_back(ActionType::Delete);
    return plan;
}

} // namespace kx
