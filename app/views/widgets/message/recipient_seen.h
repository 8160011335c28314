#pragma once
// Who has read up to a chat message: small avatars right-aligned under the
// newest message each member has seen, and a pop-over of names and times.
// Which members, and the time texts, are decided here without a widget.
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace kx {

class ConversationModel;
class MessageModel;

namespace RecipientSeen {

inline constexpr int kAvatar = 10; // one avatar's side
inline constexpr int kGap = 2;     // between avatars
inline constexpr int kTop = 2;     // above the row

// The members shown under `message`, in their stored order: not me, not the
// sender of the conversation's last message, and whose seen time falls from
// this message up to (not including) the newer neighbour. `older` is the
// message shown above, `newer` the one below; either may be absent.
QStringList members(const MessageModel &message, const MessageModel *older, const MessageModel *newer,
                    const ConversationModel *conversation, const QString &myId);
// The same with the cached conversation and the signed-in user.
QStringList members(const MessageModel &message, const MessageModel *older, const MessageModel *newer);

// "hh:mm AP" today, "Yesterday, hh:mm AP", "MMM d, hh:mm AP" this year,
// else "MMM d, yyyy, hh:mm AP" (local time, English month names).
QString seenTimeText(qint64 ms);

// The row of `count` avatars right-aligned in a row whose right edge is `right`.
QRect rowRect(int right, int top, int count);
// Paints the avatars of `members` into `row` (from rowRect).
void paint(QPainter &p, const QRect &row, const QStringList &members);

// The name shown for a member: the cached display name, else `fallback`.
QString memberName(const QString &memberId, const QString &fallback);

} // namespace RecipientSeen

// The pop-over of one receipt row: one line per member with the avatar,
// the name and the seen time, on black. A click closes it.
class RecipientSeenPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLineHeight = 40;

    RecipientSeenPanel(const QString &conversationId, const QStringList &members, QWidget *parent = nullptr);
    // The texts shown, one "name|time" per member (tests).
    QStringList lines() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    struct Line {
        QString id;
        QString name;
        QString time;
    };
    std::vector<Line> m_lines;
};

} // namespace kx
