/*
 * Works out which members' read marks belong under a message and draws them as a row of small
 * faces, with a panel listing names and times. The members functions compare seen times with the
 * neighbouring messages, rowRect places the row for that many faces, and paint fills it with the
 * same spacing. The panel copies its names and times when it is built, so painting it looks up
 * nothing but the faces.
 */
#include "views/widgets/message/recipient_seen.h"

#include "helpers/data_helper.h"
#include "helpers/string_helper.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "views/paint/avatar_painter.h"
#include "views/paint/painters.h"

#include <QLocale>
#include <QPainter>

namespace kx {
namespace {

// Empty when nobody is signed in; members() then excludes no one as "me", since joiners with an
// empty id are skipped anyway.
QString seenUserId() { return Data::user() ? Data::user()->objectID : QString(); }

// A member's face, from their cached record as everywhere else.
void face(QPainter &p, const QRectF &r, const QString &id)
{
    const ObjectModelPtr person = ObjectService::instance().get(id);
    // A member who is not cached still gets a face, from an empty model made with the id, so the
    // row keeps its spacing.
    paint::personFace(p, r, person ? *person : *ObjectModel::empty(id));
}

} // namespace

namespace RecipientSeen {

// A member belongs under the message whose time span holds their seen time. With this message at
// 1000 and the newer one at 2000, a seen time of 1500 is shown here, while 2000 belongs to the
// newer message. Without a newer message the span has no end.
QStringList members(const MessageModel &message, const MessageModel *older, const MessageModel *newer,
                    const ConversationModel *conversation, const QString &me)
{
    QStringList out;
    if (!conversation) return out;
    const QString lastSender = conversation->lastMessage ? conversation->lastMessage->senderID : QString();
    const qint64 from = older ? older->unixTime : 0;
    for (const Joiner &j : conversation->joiners) {
        if (j.joinerID.isEmpty() || j.joinerID == me) continue;
        if (!lastSender.isEmpty() && j.joinerID == lastSender) continue;
        const qint64 seen = j.seenTime;
        // A seen time of 0 or less counts as not seen. The test against `from` matters when the
        // older neighbour carries a later time than this message.
        if (seen <= 0 || seen < message.unixTime || seen < from) continue;
        if (newer && seen >= newer->unixTime) continue;
        out << j.joinerID;
    }
    return out;
}

QStringList members(const MessageModel &message, const MessageModel *older, const MessageModel *newer)
{
    // The local shared pointer keeps the conversation alive while its raw pointer is in use.
    const ConversationModelPtr conversation = ConversationService::instance().getById(message.conversationID);
    return members(message, older, newer, conversation.get(), seenUserId());
}

QString seenTimeText(qint64 ms)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    const QDate today = Clock::now().toLocalTime().date();
    const qint64 days = today.daysTo(at.date());
    const QLocale english = QLocale::c();
    const QString time = english.toString(at, QStringLiteral("hh:mm AP"));
    // Dates after today match neither of the first two cases and get a dated form.
    if (days == 0) return time;
    if (days == -1) return QStringLiteral("Yesterday, ") + time;
    if (at.date().year() == today.year()) return english.toString(at, QStringLiteral("MMM d, hh:mm AP"));
    return english.toString(at, QStringLiteral("MMM d, yyyy, hh:mm AP"));
}

QRect rowRect(int right, int top, int count)
{
    if (count <= 0) return {};
    const int width = count * kAvatar + (count - 1) * kGap;
    // Three avatars take 3 * 10 + 2 * 2 = 34 pixels. With `right` at 199 the left edge is 199 - 34
    // + 1 = 166, so the last pixel falls on 199.
    return QRect(right - width + 1, top + kTop, width, kAvatar);
}

void paint(QPainter &p, const QRect &row, const QStringList &members)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < members.size(); ++i) {
        // The step of kAvatar + kGap must match the width computed in rowRect, or the faces would
        // miss the right edge.
        const QRectF r(row.left() + i * (kAvatar + kGap), row.top(), kAvatar, kAvatar);
        face(p, r, members[i]);
    }
    p.restore();
}

// The fallback also serves a cached member whose display name is empty.
QString memberName(const QString &memberId, const QString &fallback)
{
    const ObjectModelPtr cached = ObjectService::instance().get(memberId);
    if (!cached) return fallback;
    const QString name = DataHelper::getDisplayName(cached->objectID, cached->objectTypeID, cached->name);
    return name.isEmpty() ? fallback : name;
}

} // namespace RecipientSeen

RecipientSeenPanel::RecipientSeenPanel(const QString &conversationId, const QStringList &members, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("recipientSeenPanel"));
    const ConversationModelPtr conversation = ConversationService::instance().getById(conversationId);
    for (const QString &id : members) {
        qint64 seen = 0;
        if (conversation)
            for (const Joiner &j : conversation->joiners)
                if (j.joinerID == id) seen = j.seenTime;
        m_lines.push_back(Line{id, RecipientSeen::memberName(id, QString()), RecipientSeen::seenTimeText(seen)});
    }
    // The 20 extra pixels are the margins of 10 above and below that paintEvent starts from: three
    // members need 3 * 40 + 20 = 140.
    setMinimumHeight(int(m_lines.size()) * kLineHeight + 20);
}

QStringList RecipientSeenPanel::lines() const
{
    QStringList out;
    for (const Line &l : m_lines) out << l.name + QLatin1Char('|') + l.time;
    return out;
}

void RecipientSeenPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    QFont f = font();
    f.setPixelSize(12);
    const QFontMetrics fm(f);
    int y = 10;
    for (const Line &l : m_lines) {
        const QRect avatar(12, y + (kLineHeight - 16) / 2, 16, 16);
        // Drawn before the font and pen are set, so the texts do not depend on the state the face
        // leaves in the painter.
        face(p, avatar, l.id);
        // Names are outside text: drawn plain.
        p.setFont(f);
        p.setPen(Qt::white);
        const int nameLeft = avatar.right() + 1 + 8;
        const int nameWidth = fm.horizontalAdvance(l.name);
        p.drawText(QRect(nameLeft, y, nameWidth + 1, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, l.name);
        // The time starts 20 pixels after this line's own name, so times do not line up in a
        // column. The box is wider than needed; the widget's edge clips it.
        p.drawText(QRect(nameLeft + nameWidth + 20, y, width(), kLineHeight), Qt::AlignLeft | Qt::AlignVCenter, l.time);
        y += kLineHeight;
    }
}

} // namespace kx
