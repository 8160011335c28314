#include "views/widgets/message/chat_message_delegate.h"

#include "config/app_theme.h"
#include "helpers/string_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/object_model.h"
#include "services/object_service.h"
#include "helpers/file_cache_manager.h"
#include "helpers/file_helper.h"
#include "models/conversation_model.h"
#include "platform/clock.h"
#include "platform/navigator.h"
#include "platform/icon_font.h"
#include "spawn.h"
#include "views/paint/avatar_painter.h"
#include "views/widgets/avatar/avatar_images.h"
#include "views/paint/painters.h"
#include "views/widgets/message/emoji_react.h"
#include "views/widgets/message/message_file.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/message/message_route.h"
#include "views/widgets/message/hosted_rows.h"
#include "views/widgets/message/notification_cells.h"
#include "views/widgets/message/notification_row.h"
#include "views/widgets/message/recipient_seen.h"
#include "helpers/data_helper.h"
#include "views/widgets/others/overlay_container.h"
#include "services/conversation_service.h"
#include "services/message_server_handler.h"
#include "registry.h"
#include "providers/ws/change_bus.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <optional>
#include <tuple>
#include <utility>

namespace kx {
namespace {

const QColor kOwnBubble(0xD2, 0xF4, 0xED);
const QColor kPill(0xCC, 0xD9, 0xD3);
const QColor kError(0xF0, 0x34, 0x3E);
const QColor kSelected(0xD2, 0xF4, 0xED);
constexpr int kPad = 10;          // inside a bubble
constexpr int kQuoteIndent = 10;  // a quote's text from its rule
constexpr int kForwardLines = 12; // of a forwarded text; an ellipsis ends more
constexpr int kForwardRule = 9;   // the rule under a forward's sender, with its gaps
constexpr int kTimeLine = 16;     // the time line under the Body
constexpr int kAvatar = 32;       // diameter of the sender avatar
constexpr int kCheckSpace = 32;   // room for the check box in multi-select
constexpr int kReactGlyph = 22;   // the reaction icon beside others' bubbles
constexpr int kPillHeight = 24;

QFont bodyFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(16);
    return f;
}

QFont timeFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(12);
    return f;
}

QString bodyText(const MessageModel &m)
{
    return displayBodyText(m, [](const QString &key) { return KxLocalization::transGlobal(key); });
}

QString translate(const QString &key) { return KxLocalization::transGlobal(key); }

// The message a reply answers, as the reply carries it; none for other rows.
MessageModelPtr answeredMessage(const MessageModel &m)
{
    const Json *reply = json::find(m.raw, "ReplyMessage");
    if (!reply || !reply->is_object() || reply->empty()) return nullptr;
    try {
        return MessageModel::fromJson(*reply);
    } catch (const std::exception &) {
        return nullptr;
    }
}

// The message a forward carries; none for other rows. A reply that also
// carries one is drawn as a reply only.
MessageModelPtr forwardedMessage(const MessageModel &m)
{
    const Json *reply = json::find(m.raw, "ReplyMessage");
    if (reply && !reply->is_null()) return nullptr;
    const Json *forward = json::find(m.raw, "ForwardMessage");
    if (!forward || !forward->is_object() || forward->empty()) return nullptr;
    try {
        return MessageModel::fromJson(*forward);
    } catch (const std::exception &) {
        return nullptr;
    }
}

// The sender of a quoted message as people are shown: their nickname, else
// their name; "" when not cached.
QString senderNameOf(const QString &senderId)
{
    const ObjectModelPtr me = Data::user();
    ObjectModelPtr sender = me && me->objectID.compare(senderId, Qt::CaseInsensitive) == 0
                                ? me
                                : Registry::instance().objects().get(senderId);
    return sender ? DataHelper::getDisplayName(sender->objectID, sender->objectTypeID, sender->name) : QString();
}

// What a quote shows of a message: its text, else its files by name or count.
QString quotedText(const MessageModel &m)
{
    const QString text = bodyText(m);
    if (!text.trimmed().isEmpty()) return text;
    const std::vector<FileEntry> entries = MessageFile::entries(m);
    if (entries.size() == 1) return entries.front().fileName;
    if (entries.size() > 1)
        return QString::number(entries.size()) + QLatin1Char(' ') + translate(QStringLiteral("files")).toLower();
    return text;
}

QString signedInId()
{
    const auto &user = Data::user();
    return user ? user->objectID : QString();
}

QFont smallFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(13);
    return f;
}

// The file or photo entries of a row; none for other kinds.
std::vector<FileEntry> rowEntries(const MessageModel &m)
{
    if (m.isDeletedMessage() || chatRowRoute(m).renderer != MessageRenderer::File) return {};
    return MessageFile::entries(m);
}

// The multi-select check box of a notification row.
void checkBox(QPainter *p, const QRect &box, bool ticked)
{
    p->setPen(QPen(ticked ? AppTheme::primary : QColor(0x75, 0x75, 0x75), 2));
    p->setBrush(ticked ? AppTheme::primary : QColor(Qt::transparent));
    p->drawRoundedRect(box, 3, 3);
    if (!ticked) return;
    p->setPen(QPen(Qt::white, 2));
    const QRectF r = QRectF(box).adjusted(4, 4, -4, -4);
    p->drawPolyline(QPolygonF({QPointF(r.left(), r.center().y()), QPointF(r.left() + r.width() * 0.4, r.bottom()),
                               QPointF(r.right(), r.top())}));
}

// What of the context decides a row's layout (its width is part of the
// height cache's key).
std::tuple<QString, bool, bool, bool, bool> shapeKey(const ChatRowContext &c)
{
    const ConversationModel *conversation = c.conversation.get();
    return {conversation ? conversation->id : QString(), conversation && conversation->isChannel(),
            conversation && conversation->isReadonly(), c.showDayDifference, c.menuMode};
}

} // namespace

ChatMessageDelegate::ChatMessageDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_media(new MessageMedia(this))
    , m_notifications(new NotificationTexts(this))
    , m_cells(new NotificationCells(this))
    , m_hosted(new HostedRows(this))
    , m_previews(new RowLinkPreviews(this))
{
    m_rows.reserve(kKeptRows);
}

void ChatMessageDelegate::setSelection(MessageSelection *selection)
{
    m_selection = selection;
    m_hosted->setInert(selection != nullptr);
    clearRows();
}

void ChatMessageDelegate::invalidateAll()
{
    ++m_drops;
    clearRows();
    m_stamps.clear();
    m_times.clear();
    // Hosted widgets take the look as they are made.
    m_hosted->clear();
}

void ChatMessageDelegate::conversationChanged()
{
    ++m_drops;
    clearRows();
    if (m_stamps.size() > kKeptStamps) m_stamps.clear();
    m_hosted->clear();
    m_cells->clear();
}

QRect ChatMessageDelegate::hostedRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return geometryAt(option, index).hosted;
}

QRect ChatMessageDelegate::notificationIconRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Geometry g = geometryAt(option, index);
    return g.notification ? NotificationCells::layout(g.bubble).icon : QRect();
}

void ChatMessageDelegate::setContext(const ChatRowContext &context)
{
    // Heights are kept per width; only what changes a row's shape drops them
    // (the screen hands the context over on every event).
    if (shapeKey(context) != shapeKey(m_context)) {
        clearRows();
    } else if (context.longPressMenu != m_context.longPressMenu || context.objectPin != m_context.objectPin) {
        // The account's switches change the rows' actions, not their shape.
        for (Row &row : m_rows) row.recheck = true;
    }
    m_context = context;
    // The read positions as of now; rows are measured again only when they
    // moved (a receipt changes the height of the rows it leaves and joins).
    QHash<QString, qint64> seen;
    QString lastSender;
    const ConversationModelPtr c =
        context.conversation ? Registry::instance().conversations().getById(context.conversation->id) : nullptr;
    if (c) {
        for (const Joiner &j : c->joiners) seen.insert(j.joinerID, j.seenTime);
        lastSender = c->lastMessage ? c->lastMessage->senderID : QString();
    }
    if (seen != m_seenTimes || lastSender != m_lastSender) clearRows();
    m_seenTimes = std::move(seen);
    m_lastSender = std::move(lastSender);
}

void ChatMessageDelegate::keepBodies() const
{
    qsizetype bodies = 0;
    for (const Row &row : std::as_const(m_rows))
        if (row.geometry.plain) ++bodies;
    if (bodies == 0) return;
    if (m_keptBodies.size() + bodies > kKeptRows) m_keptBodies.clear();
    for (auto it = m_rows.cbegin(); it != m_rows.cend() && m_keptBodies.size() < kKeptRows; ++it)
        if (it->geometry.plain) m_keptBodies.insert(it.key(), it->geometry.plain);
}

void ChatMessageDelegate::invalidate(const QString &identity)
{
    ++m_drops;
    m_rows.remove(identity);
}

void ChatMessageDelegate::neighbourChanged(const QString &identity)
{
    if (const auto kept = m_rows.find(identity); kept != m_rows.end()) kept->recheck = true;
}

void ChatMessageDelegate::previewChanged(const QString &address)
{
    for (auto it = m_previewRows.constFind(address); it != m_previewRows.cend() && it.key() == address; ++it)
        m_rows.remove(it.value());
    m_previewRows.remove(address);
    ++m_drops;
}

ChatMessagePlan ChatMessageDelegate::planAt(const QModelIndex &index, int width) const
{
    const Row *row = rowAt(index, width);
    return row ? row->plan : ChatMessagePlan();
}

const ChatMessageDelegate::Row *ChatMessageDelegate::rowAt(const QModelIndex &index, int width, bool estimate) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    const MessageModelPtr m = model ? model->message(index.row()) : nullptr;
    if (!m) return nullptr;
    const qint64 now = Clock::nowMs();
    if (now < m_dayStart || now >= m_dayEnd) {
        // Another day: "Today" and "Yesterday" moved.
        clearRows();
        const QDate today = Clock::now().date();
        const QDateTime start(today, QTime(0, 0));
        const QDateTime end(today.addDays(1), QTime(0, 0));
        m_dayStart = start.isValid() ? std::min(now, start.toMSecsSinceEpoch()) : now;
        m_dayEnd = end.isValid() && end.toMSecsSinceEpoch() > now ? end.toMSecsSinceEpoch() : now + 3600 * 1000;
    }
    const QString id = messageIdentity(*m);
    std::shared_ptr<const PlainBody> earlier;
    if (const auto kept = m_rows.find(id); kept != m_rows.end()) {
        // An estimate stands for a height at any width until the row is laid out.
        if (now < kept->validUntil && (kept->estimated ? estimate : kept->width == width)) {
            // An estimate has no plan to differ; a laid-out row is kept if its
            // plan is the same.
            if (kept->recheck && (kept->estimated || makePlan(index, width) == kept->plan)) kept->recheck = false;
            if (!kept->recheck) return &*kept;
        }
        // Planned again (mostly a separator gained or lost): its text need
        // not be shaped again.
        if (!kept->estimated) earlier = kept->geometry.plain;
    }
    if (!earlier) earlier = m_keptBodies.value(id);
    Row row;
    row.width = width;
    // Laying out may learn something at once (a stored preview card) and
    // drop the row it is making: then it is laid out again with it.
    for (int pass = 0; pass < 2; ++pass) {
        const quint64 drops = m_drops;
        row.plan = makePlan(index, width);
        row.geometry = layout(row.plan, *m, QRect(0, 0, width, 0), earlier);
        if (drops == m_drops) break;
    }
    row.geometry.card = nullptr;
    row.geometry.pictureCard = nullptr;
    row.validUntil = m_dayEnd;
    // An unsent message turns to an error 24 hours after its time.
    constexpr qint64 kErrorAfter = 24 * 3600 * 1000LL;
    if (m->status != MessageStatus::Sent && m->unixTime + kErrorAfter > now)
        row.validUntil = std::min(row.validUntil, m->unixTime + kErrorAfter);
    ++m_measured;
    m_heightSum += row.geometry.height;
    ++m_heightCount;
    return &*m_rows.insert(id, std::move(row));
}

void ChatMessageDelegate::estimate(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const int width = widthFor(option);
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    const MessageModelPtr m = model ? model->message(index.row()) : nullptr;
    if (!m) return;
    // Kept rows stay as they are; a day change drops every row (rowAt).
    const qint64 now = Clock::nowMs();
    if (now < m_dayStart || now >= m_dayEnd) return;
    const QString id = messageIdentity(*m);
    if (m_rows.contains(id)) return;
    Row row;
    row.width = width;
    row.estimated = true;
    row.validUntil = m_dayEnd;
    // The mean of the rows laid out so far: the scroll bar barely moves
    // when the real height takes its place.
    row.geometry.height = m_heightCount > 0 ? int(m_heightSum / m_heightCount) : 60;
    m_rows.insert(id, std::move(row));
}

const ChatMessageDelegate::Row *ChatMessageDelegate::keptRow(const QModelIndex &index, MessageModelPtr *message) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    const MessageModelPtr m = model ? model->message(index.row()) : nullptr;
    if (message) *message = m;
    if (!m) return nullptr;
    const auto kept = m_rows.constFind(messageIdentity(*m));
    return kept == m_rows.cend() ? nullptr : &*kept;
}

bool ChatMessageDelegate::isEstimated(const QModelIndex &index) const
{
    const Row *kept = keptRow(index);
    return kept && (kept->estimated || kept->shownHeight >= 0);
}

bool ChatMessageDelegate::isLaidOut(const QModelIndex &index) const
{
    const Row *kept = keptRow(index);
    return kept && !kept->estimated;
}

int ChatMessageDelegate::widthFor(const QStyleOptionViewItem &option) const
{
    return option.rect.width() > 0 ? option.rect.width() : m_context.windowWidth;
}

void ChatMessageDelegate::layOut(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const Row *row = rowAt(index, widthFor(option));
    // Laid out ahead: the view takes its real height now.
    if (row) const_cast<Row *>(row)->shownHeight = -1;
}

void ChatMessageDelegate::layOutAhead(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const Row *kept = keptRow(index);
    if (!kept || !kept->estimated) return;
    const int estimated = kept->geometry.height;
    if (const Row *row = rowAt(index, widthFor(option))) const_cast<Row *>(row)->shownHeight = estimated;
}

void ChatMessageDelegate::prepare(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    MessageModelPtr m;
    const Row *row = keptRow(index, &m);
    if (!row || row->estimated || row->width != option.rect.width() || !row->geometry.notification) return;
    const NotificationCells::Cells &cells = m_cells->cells(*m, messageIdentity(*m));
    const QRect bubble = placed(*row, *m, option.rect).bubble;
    NotificationCells::shape(bubble, cells,
                             NotificationMessage::actorText(cells.plan.actorId, signedInId(), cells.actor, translate),
                             option.font);
}

ChatMessageDelegate::Geometry ChatMessageDelegate::geometryAt(const QStyleOptionViewItem &option,
                                                              const QModelIndex &index) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    const MessageModelPtr m = model ? model->message(index.row()) : nullptr;
    const Row *row = m ? rowAt(index, option.rect.width()) : nullptr;
    return row ? placed(*row, *m, option.rect) : Geometry();
}

ChatMessageDelegate::Geometry ChatMessageDelegate::placed(const Row &row, const MessageModel &message,
                                                          const QRect &rect) const
{
    Geometry g = row.geometry;
    const QPoint at = rect.topLeft();
    for (QRect *r : {&g.pill, &g.bubble, &g.text, &g.avatar, &g.time, &g.status, &g.check, &g.seen, &g.preview,
                     &g.picture, &g.reactButton, &g.reactors, &g.more, &g.quote, &g.forward, &g.hosted})
        if (!r->isNull()) r->translate(at);
    for (QRect &r : g.entries) r.translate(at);
    for (QRect &r : g.chips) r.translate(at);
    if (!g.preview.isNull()) g.card = m_previews->card(RowLinkPreviews::addressOf(message));
    if (!g.picture.isNull()) g.pictureCard = m_previews->card(RowLinkPreviews::pictureOf(message));
    return g;
}

QTextDocument *ChatMessageDelegate::documentOf(const Geometry &g, const MessageModel &message, int part) const
{
    // An HTML Body is one document; a linked one a document per piece.
    const QString text = g.plain ? g.plain->pieceText(part) : bodyText(message);
    return m_documents.get(message, text, bodyFont(QFont()), g.documentWidth);
}

void ChatMessageDelegate::showMore(const QString &identity)
{
    m_shownPieces[identity] = m_shownPieces.value(identity, 1) + 1;
    // Stale: laid out again when next asked, with the pieces it has.
    if (const auto kept = m_rows.find(identity); kept != m_rows.end()) kept->validUntil = 0;
}

QRect ChatMessageDelegate::moreRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return geometryAt(option, index).more;
}

ChatMessagePlan ChatMessageDelegate::makePlan(const QModelIndex &index, int width) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    if (!model) return {};
    const MessageModelPtr m = model->message(index.row());
    // Oldest at the top: the older neighbour is the row above.
    const MessageModelPtr older = model->message(index.row() - 1);
    const MessageModelPtr newer = model->message(index.row() + 1);
    ChatRowContext context = m_context;
    context.windowWidth = width;
    if (m_selection) context.menuMode = true;
    ChatMessagePlan plan = ChatMessagePlan::make(*m, older.get(), newer.get(), context, translate);
    plan.seenBy = RecipientSeen::members(*m, older.get(), newer.get());
    return plan;
}

void ChatMessageDelegate::receiptsChanged(const MessageListModel &model)
{
    const MessageModelPtr any = model.message(0);
    const ConversationModelPtr c = any ? Registry::instance().conversations().getById(any->conversationID) : nullptr;
    if (!c) return;
    // The read positions that moved, before and after; every member's when
    // the last sender (who is never shown) changed.
    const QString lastSender = c->lastMessage ? c->lastMessage->senderID : QString();
    const bool senderChanged = lastSender != m_lastSender;
    std::vector<qint64> times;
    QHash<QString, qint64> now;
    for (const Joiner &j : c->joiners) {
        now.insert(j.joinerID, j.seenTime);
        const qint64 before = m_seenTimes.value(j.joinerID, 0);
        if (senderChanged || before != j.seenTime) times.insert(times.end(), {before, j.seenTime});
    }
    for (auto it = m_seenTimes.cbegin(); it != m_seenTimes.cend(); ++it)
        if (!now.contains(it.key())) times.push_back(it.value());
    m_seenTimes = std::move(now);
    m_lastSender = lastSender;
    // Rows are oldest first: a position shows under the last row not newer than it.
    const int rows = model.rowCount();
    for (const qint64 t : times) {
        if (t <= 0) continue;
        int lo = 0, hi = rows;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (model.message(mid)->unixTime <= t)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (const MessageModelPtr m = model.message(lo - 1)) invalidate(messageIdentity(*m));
    }
}

const ChatMessageDelegate::ShapedTime &ChatMessageDelegate::shapedTime(const QString &text, const QFont &font) const
{
    if (const auto kept = m_times.constFind(text); kept != m_times.cend()) return *kept;
    // A day has 1,440 minutes; a chat rarely shows more than a few of them.
    if (m_times.size() >= 2048) m_times.clear();
    auto shaped = std::make_shared<QStaticText>(text);
    shaped->setTextFormat(Qt::PlainText);
    shaped->prepare(QTransform(), font);
    // Its width as shaped: the text is not shaped a second time to measure it.
    const int width = qCeil(shaped->size().width());
    return *m_times.insert(text, ShapedTime{std::move(shaped), width});
}

ChatMessageDelegate::Geometry ChatMessageDelegate::layout(const ChatMessagePlan &plan, const MessageModel &message,
                                                          const QRect &rect,
                                                          const std::shared_ptr<const PlainBody> &earlier) const
{
    const QFont base = QFont();
    const QFontMetrics body(bodyFont(base));
    const QFontMetrics time(timeFont(base));
    Geometry g;
    if (NotificationRow::isNotification(message)) {
        // A flat row the width of the list, a line apart from the next.
        const QRect area = m_selection ? rect.adjusted(kCheckSpace, 0, 0, 0) : rect;
        const NotificationCells::Geometry n = NotificationCells::layout(area);
        g.notification = true;
        g.bubble = QRect(area.left(), area.top(), area.width(), n.height);
        if (m_selection) g.check = QRect(rect.left() + 8, g.bubble.center().y() - 9, 18, 18);
        g.height = n.height + 1;
        return g;
    }
    int y = rect.top() + 2 + plan.topGap;
    const int left = rect.left() + (m_selection ? kCheckSpace : 0);
    const int width = rect.right() - left;
    if (!plan.dayLabel.isEmpty()) {
        const int w = body.horizontalAdvance(plan.dayLabel) + 2 * kPad + 8;
        g.pill = QRect(left + (width - w) / 2, y + 8, w, kPillHeight);
        y = g.pill.bottom() + 9;
    }
    const QString text = bodyText(message);
    const RowDocument::Kind kind = RowDocument::kindOf(message);
    const QString identity = messageIdentity(message);
    // A row the delegate cannot paint takes its widget's size; the Body
    // when its renderer gives none.
    const bool hostedKind = HostedRows::isHostedKind(message);
    bool hosted = false;
    // An HTML Body is laid out as a document; the rest as plain text in
    // pieces (as many as the reader asked to see), a linked piece as a
    // document. The text rect ends with "Show more" while more follows.
    const auto measure = [&](int inner) {
        g.parts.clear();
        g.plain = nullptr;
        g.more = QRect();
        g.documentWidth = inner;
        if (hostedKind) {
            if (const std::optional<QSize> size =
                    m_hosted->measure(std::make_shared<MessageModel>(message), identity, inner)) {
                hosted = true;
                return QRect(QPoint(0, 0), *size);
            }
        }
        if (kind == RowDocument::Kind::Html) {
            QTextDocument *doc = m_documents.get(message, text, bodyFont(base), inner);
            if (!doc) return QRect();
            const int height = int(std::ceil(doc->size().height()));
            g.parts.push_back({0, height, true});
            return QRect(0, 0, std::min(inner, int(std::ceil(doc->idealWidth()))), height);
        }
        QFont font = bodyFont(base);
        font.setItalic(message.isDeletedMessage() || message.tooLong);
        const int pieces = m_shownPieces.value(identity, 1);
        g.plain = earlier && earlier->isFor(text, font, inner, pieces)
                      ? earlier
                      : std::make_shared<const PlainBody>(text, font, inner, pieces, earlier.get());
        int width = 0, bottom = 0;
        int shift = 0; // what documents took more than the pieces' lines
        for (int i = 0; i < g.plain->pieces(); ++i) {
            const QRect piece = g.plain->pieceRect(i);
            QTextDocument *doc = kind == RowDocument::Kind::Rich
                                     ? m_documents.get(message, g.plain->pieceText(i), bodyFont(base), inner)
                                     : nullptr;
            Geometry::Part part{piece.top() + shift, piece.height(), doc != nullptr};
            if (doc) {
                part.height = int(std::ceil(doc->size().height()));
                shift += part.height - piece.height();
                width = std::max(width, std::min(inner, int(std::ceil(doc->idealWidth()))));
            } else {
                width = std::max(width, piece.width());
            }
            g.parts.push_back(part);
            bottom = part.top + part.height;
        }
        if (g.plain->more()) {
            const QString more = translate(QStringLiteral("Show more"));
            const QFontMetricsF fm(bodyFont(base));
            const int top = int(std::ceil(bottom + fm.leading()));
            g.more = QRect(0, top, int(std::ceil(fm.horizontalAdvance(more))), int(std::ceil(fm.height())));
            width = std::max(width, g.more.width());
            bottom = g.more.bottom() + 1;
        }
        return g.parts.empty() ? QRect() : QRect(0, 0, width, bottom);
    };
    const std::vector<FileEntry> entries = rowEntries(message);
    g.photos = MessageFile::isPhotoLayout(message, entries);
    // The entries' block: its size for a width, the rects from its top left.
    const auto attach = [&](int available, QSize *size) {
        return MessageFile::blockRects(entries, g.photos, available, *m_media, base, size);
    };
    // The link preview card of a text row, once its address has one; the
    // row is measured again when it arrives (previewChanged).
    const QString address = message.isDeletedMessage() ? QString() : RowLinkPreviews::addressOf(message);
    if (!address.isEmpty()) {
        const QString identity = messageIdentity(message);
        if (!m_previewRows.contains(address, identity)) m_previewRows.insert(address, identity);
    }
    // A picture named by a link shows over the card, once it has arrived.
    const QString picture = message.isDeletedMessage() ? QString() : RowLinkPreviews::pictureOf(message);
    if (!picture.isEmpty()) {
        const QString identity = messageIdentity(message);
        if (!m_previewRows.contains(picture, identity)) m_previewRows.insert(picture, identity);
    }
    QSize pictureSize, cardSize;
    const auto previewCard = [&](int available) {
        g.pictureCard = picture.isEmpty() ? nullptr : m_previews->card(picture);
        g.card = address.isEmpty() ? nullptr : m_previews->card(address);
        pictureSize = g.pictureCard ? RowLinkPreviews::cardSize(*g.pictureCard, available, base) : QSize();
        cardSize = g.card ? RowLinkPreviews::cardSize(*g.card, available, base) : QSize();
        if (pictureSize.isEmpty() || cardSize.isEmpty()) return pictureSize.isEmpty() ? cardSize : pictureSize;
        return QSize(std::max(pictureSize.width(), cardSize.width()), pictureSize.height() + 8 + cardSize.height());
    };
    // The picture and the card, from `at` down.
    const auto placeLinks = [&](const QPoint &at) {
        if (g.pictureCard) g.picture = QRect(at, pictureSize);
        if (g.card) g.preview = QRect(at + QPoint(0, g.pictureCard ? pictureSize.height() + 8 : 0), cardSize);
    };
    const auto place = [&](std::vector<QRect> rects, const QPoint &at) {
        for (QRect &r : rects) r.translate(at);
        g.entries = std::move(rects);
    };
    const ShapedTime &shaped = shapedTime(plan.timeText, timeFont(base));
    const int timeWidth = shaped.width;
    g.timeText = shaped.text;
    const int statusWidth = plan.status == StatusMark::None ? 0 : (plan.status == StatusMark::Error ? 24 : 14);
    // The chips hang under the bubble, 10 in from its left; what they add below it.
    const auto placeReactors = [&](const QRect &bubble) {
        if (!plan.hasReactions) return 0;
        const auto reactors =
            EmojiReactors::layout(EmojiReactors::chipsOf(message, signedInId()), EmojiReactors::total(message),
                                  QPoint(bubble.left() + 10, bubble.bottom() - 4), plan.rowWidth * 3 / 4 - 10);
        g.reactors = reactors.box;
        g.chips = reactors.chips;
        if (!reactors.total.isNull()) g.chips.push_back(reactors.total);
        return std::max(0, g.reactors.bottom() - bubble.bottom()) + 4;
    };
    // A forward shows, under its own text, "From" and the sender, a rule and
    // what it forwards.
    const MessageModelPtr forwarded = forwardedMessage(message);
    const auto forwardBlock = [&](int inner) {
        if (!forwarded) return QSize(0, 0);
        const QFontMetrics small(smallFont(base));
        QFont bold = smallFont(base);
        bold.setBold(true);
        const QFontMetrics name(bold);
        g.forwardFrom = translate(QStringLiteral("From")) + QLatin1Char(' ');
        const int fromWidth = small.horizontalAdvance(g.forwardFrom);
        g.forwardSender =
            name.elidedText(senderNameOf(forwarded->senderID), Qt::ElideRight, std::max(0, inner - fromWidth));
        g.forwardItalic = forwarded->isDeletedMessage();
        QFont font = bodyFont(base);
        font.setItalic(g.forwardItalic);
        g.forwardLines = paint::wrapLines(quotedText(*forwarded), font, inner, kForwardLines);
        const QFontMetrics lines(font);
        int width = fromWidth + name.horizontalAdvance(g.forwardSender);
        for (const QString &line : std::as_const(g.forwardLines))
            width = std::max(width, lines.horizontalAdvance(line));
        return QSize(std::min(inner, width),
                     name.height() + kForwardRule + int(g.forwardLines.size()) * lines.lineSpacing());
    };
    if (plan.layout == ChatRowLayout::Bubble) {
        const bool own = plan.alignment == ChatMessageAlignment::Right;
        const int avatarRoom = own ? 50 : 8 + kAvatar + 4;
        const int maxW = std::min(plan.maxBubbleWidth, width - avatarRoom - 8);
        const int inner = std::max(40, maxW - 2 * kPad);
        // A reply shows what it answers over its own text: sender and first line.
        QSize quote(0, 0);
        if (const MessageModelPtr answered = answeredMessage(message)) {
            const QFontMetrics small(smallFont(base));
            QFont bold = smallFont(base);
            bold.setBold(true);
            const QFontMetrics name(bold);
            const QString line = quotedText(*answered).simplified();
            const int textRoom = inner - kQuoteIndent;
            g.quoteSender = name.elidedText(senderNameOf(answered->senderID), Qt::ElideRight, textRoom);
            g.quoteText = small.elidedText(line, Qt::ElideRight, textRoom);
            g.quoteItalic = answered->isDeletedMessage();
            const int natural = std::max(name.horizontalAdvance(g.quoteSender), small.horizontalAdvance(g.quoteText));
            quote = QSize(std::min(inner, natural + kQuoteIndent), name.height() + small.height() + 4);
        }
        const int quoteRoom = quote.isEmpty() ? 0 : quote.height() + 6;
        QRect measured = measure(inner);
        // A file message (or a forward) without a Body shows its entries alone.
        if (text.isEmpty() && (!entries.empty() || forwarded)) measured = QRect();
        const QSize forward = forwardBlock(inner);
        const int forwardRoom = forward.isEmpty() ? 0 : forward.height() + (measured.height() > 0 ? 6 : 0);
        QSize block(0, 0);
        std::vector<QRect> rects = attach(inner, &block);
        const int textGap = measured.height() + forwardRoom > 0 && !rects.empty() ? 8 : 0;
        const QSize card = previewCard(inner);
        const int cardGap = card.isEmpty() ? 0 : 8;
        const int w = std::clamp(std::max({measured.width(), forward.width(), block.width(), card.width(),
                                           quote.width(), timeWidth + statusWidth + 4})
                                     + 2 * kPad,
                                 std::min(plan.minBubbleWidth, maxW), std::max(maxW, 40));
        const int h = std::max(48, quoteRoom + measured.height() + forwardRoom + textGap + block.height() + cardGap
                                       + card.height() + kTimeLine + 2 * kPad - 4);
        const int x = own ? rect.right() - 8 - w : left + avatarRoom;
        g.bubble = QRect(x, y, w, h);
        if (!quote.isEmpty()) g.quote = QRect(QPoint(x + kPad, y + kPad - 2), quote);
        g.text = QRect(x + kPad, y + kPad - 2 + quoteRoom, w - 2 * kPad, measured.height());
        if (hosted) g.hosted = QRect(g.text.topLeft(), measured.size());
        if (!g.more.isNull()) g.more.translate(g.text.topLeft());
        const int below = g.text.bottom() + 1 + forwardRoom;
        if (!forward.isEmpty()) g.forward = QRect(QPoint(x + kPad, below - forward.height()), forward);
        place(std::move(rects), QPoint(x + kPad, below + textGap));
        placeLinks(QPoint(x + kPad, below + textGap + block.height() + cardGap));
        const int timeBottom = g.bubble.bottom() - 6;
        g.status = statusWidth
                       ? QRect(g.bubble.right() - kPad - statusWidth + 2, timeBottom - std::min(24, statusWidth) + 2,
                               statusWidth, std::min(24, statusWidth))
                       : QRect();
        g.time = QRect(g.bubble.right() - kPad - statusWidth - timeWidth, timeBottom - time.height() + 2, timeWidth,
                       time.height());
        if (!own && plan.showAvatar) g.avatar = QRect(left + 8, g.bubble.bottom() - kAvatar + 1, kAvatar, kAvatar);
        if (plan.reactButton)
            g.reactButton = QRect(g.bubble.right() + 6, g.bubble.bottom() - kReactGlyph - 4, kReactGlyph, kReactGlyph);
        y = g.bubble.bottom() + 1 + placeReactors(g.bubble);
    } else {
        const int maxW = plan.fullWidthBlock ? width : width - 16;
        const int inner = std::max(40, maxW - 2 * kPad);
        QRect measured = measure(inner);
        if (text.isEmpty() && (!entries.empty() || forwarded)) measured = QRect();
        const QSize forward = forwardBlock(inner);
        const int forwardRoom = forward.isEmpty() ? 0 : forward.height() + (measured.height() > 0 ? 6 : 0);
        QSize block(0, 0);
        std::vector<QRect> rects = attach(inner, &block);
        const int textGap = measured.height() + forwardRoom > 0 && !rects.empty() ? 8 : 0;
        const QSize card = previewCard(inner);
        const int cardGap = card.isEmpty() ? 0 : 8;
        const int w =
            plan.fullWidthBlock
                ? width
                : std::clamp(std::max({measured.width(), forward.width(), block.width(), card.width(), timeWidth})
                                 + 2 * kPad,
                             100, maxW);
        const int h = measured.height() + forwardRoom + textGap + block.height() + cardGap + card.height() + kTimeLine
                      + 2 * kPad - 4;
        const int margin = plan.fullWidthBlock ? 4 : 8;
        g.bubble = QRect(left + (width - w) / 2, y + margin, w, h);
        g.text = QRect(g.bubble.left() + kPad, g.bubble.top() + kPad - 2, w - 2 * kPad, measured.height());
        if (hosted) g.hosted = QRect(g.text.topLeft(), measured.size());
        if (!g.more.isNull()) g.more.translate(g.text.topLeft());
        const int below = g.text.bottom() + 1 + forwardRoom;
        if (!forward.isEmpty()) g.forward = QRect(QPoint(g.text.left(), below - forward.height()), forward);
        place(std::move(rects), QPoint(g.text.left(), below + textGap));
        placeLinks(QPoint(g.text.left(), below + textGap + block.height() + cardGap));
        g.time = QRect(g.bubble.right() - kPad - timeWidth, g.bubble.bottom() - 6 - time.height() + 2, timeWidth,
                       time.height());
        y = g.bubble.bottom() + 1 + margin + placeReactors(g.bubble);
    }
    if (!plan.seenBy.isEmpty()) {
        g.seen = RecipientSeen::rowRect(rect.right() - 8, y, int(plan.seenBy.size()));
        y = g.seen.bottom() + 1;
    }
    if (m_selection) g.check = QRect(rect.left() + 8, g.bubble.center().y() - 9, 18, 18);
    g.height = y + 2 - rect.top();
    return g;
}

QSize ChatMessageDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    if (!model) return {};
    const int width = widthFor(option);
    // Kept by identity: the neighbours can change a row's gap and separator,
    // so rows next to an insertion are dropped by the view (invalidate).
    const Row *row = rowAt(index, width, true);
    return row ? QSize(width, row->shownHeight >= 0 ? row->shownHeight : row->geometry.height) : QSize();
}

QRect ChatMessageDelegate::statusRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return geometryAt(option, index).status;
}

QRect ChatMessageDelegate::bubbleRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return geometryAt(option, index).bubble;
}

QRect ChatMessageDelegate::timeRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return geometryAt(option, index).time;
}

QRect ChatMessageDelegate::seenRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return geometryAt(option, index).seen;
}

int ChatMessageDelegate::entryAt(const QStyleOptionViewItem &option, const QModelIndex &index, const QPoint &point,
                                 QRect *rect) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    if (!model) return -1;
    const Geometry g = geometryAt(option, index);
    for (size_t i = 0; i < g.entries.size(); ++i) {
        if (!g.entries[i].contains(point)) continue;
        if (rect) *rect = g.entries[i];
        return int(i);
    }
    return -1;
}

QRect ChatMessageDelegate::previewRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return geometryAt(option, index).preview;
}

QRect ChatMessageDelegate::pictureRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return geometryAt(option, index).picture;
}

QString ChatMessageDelegate::linkAt(const QStyleOptionViewItem &option, const QModelIndex &index,
                                    const QPoint &point) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    if (!model) return {};
    const MessageModelPtr m = model->message(index.row());
    const Geometry g = geometryAt(option, index);
    if (!m || !g.text.contains(point)) return {};
    for (int i = 0; i < int(g.parts.size()); ++i) {
        const QRect part = partRect(g, i);
        if (!g.parts[size_t(i)].document || !part.contains(point)) continue;
        QTextDocument *doc = documentOf(g, *m, i);
        return doc ? RowDocument::linkAt(*doc, QPointF(point - part.topLeft())) : QString();
    }
    return {};
}

ChatMessageDelegate::Quoted ChatMessageDelegate::quotedAt(const QStyleOptionViewItem &option,
                                                          const QModelIndex &index) const
{
    const Geometry g = geometryAt(option, index);
    if (!g.quote.isNull()) return {{}, g.quoteSender, {g.quoteText}, g.quoteItalic, g.quote};
    if (!g.forward.isNull()) return {g.forwardFrom, g.forwardSender, g.forwardLines, g.forwardItalic, g.forward};
    return {};
}

std::vector<ChatMessageDelegate::ReactionHit> ChatMessageDelegate::reactionParts(const QStyleOptionViewItem &option,
                                                                                 const QModelIndex &index) const
{
    std::vector<ReactionHit> parts;
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    // While rows are being selected a tap only ticks them.
    if (!model || m_selection) return parts;
    const MessageModelPtr m = model->message(index.row());
    const Geometry g = geometryAt(option, index);
    if (!g.reactButton.isNull()) parts.push_back({ReactionHit::Kind::ReactButton, {}, g.reactButton});
    const auto chips = EmojiReactors::chipsOf(*m, signedInId());
    for (size_t i = 0; i < chips.size() && i < g.chips.size(); ++i)
        parts.push_back({ReactionHit::Kind::Chip, chips[i].emoji, g.chips[i]});
    return parts;
}

ChatMessageDelegate::ReactionHit ChatMessageDelegate::reactionAt(const QStyleOptionViewItem &option,
                                                                 const QModelIndex &index, const QPoint &point) const
{
    for (const ReactionHit &part : reactionParts(option, index)) {
        // The small icon takes a tap a little around it too.
        const int slack = part.kind == ReactionHit::Kind::ReactButton ? 4 : 0;
        if (part.rect.adjusted(-slack, -slack, slack, slack).contains(point)) return part;
    }
    return {};
}

void ChatMessageDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    if (!model) return;
    const MessageModelPtr m = model->message(index.row());
    const Row *row = rowAt(index, option.rect.width());
    if (!m || !row) return;
    const ChatMessagePlan &plan = row->plan;
    const Geometry g = placed(*row, *m, option.rect);
    const QFont base = option.font;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool ticked = m_selection && m_selection->contains(*m);
    if (ticked) p->fillRect(option.rect, kSelected);
    if (g.notification) {
        const NotificationCells::Cells &cells = m_cells->cells(*m, messageIdentity(*m));
        const QString myId = signedInId();
        NotificationCells::paint(*p, g.bubble, cells,
                                 NotificationMessage::actorText(cells.plan.actorId, myId, cells.actor, translate),
                                 base);
        if (!g.check.isNull() && isSelectableRow(*m)) checkBox(p, g.check, ticked);
        p->restore();
        return;
    }

    if (!g.pill.isNull()) {
        p->setPen(Qt::NoPen);
        p->setBrush(kPill);
        p->drawRoundedRect(g.pill, kPillHeight / 2.0, kPillHeight / 2.0);
        p->setPen(Qt::black);
        p->setFont(bodyFont(base));
        p->drawText(g.pill, Qt::AlignCenter, plan.dayLabel);
    }

    const bool own = plan.alignment == ChatMessageAlignment::Right;
    QColor textColor = Qt::black;
    if (plan.layout == ChatRowLayout::Bubble) {
        // A ticked row takes the own bubble's colour: its outline keeps the bubble in sight.
        paintBubble(*p, g.bubble, own ? kOwnBubble : QColor(Qt::white),
                    own && !ticked ? QPen(Qt::NoPen) : QPen(QColor(0, 0, 0, ticked ? 45 : 20)), own);
    } else {
        textColor = QColor(0, 0, 0, 115);
        const bool notice = plan.layout == ChatRowLayout::Center && m->event == MessageEvent::Info;
        p->setPen(plan.fullWidthBlock ? Qt::NoPen : QPen(QColor(0x3B, 0x59, 0x98, 26)));
        p->setBrush(notice ? QColor(Qt::white) : kPill);
        const qreal radius = notice ? 10 : std::min<qreal>(40, g.bubble.height() / 2.0);
        p->drawRoundedRect(g.bubble, radius, radius);
    }

    if (!g.quote.isNull()) {
        // The answered message behind a thin rule, as the reply bar shows it.
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0x9E, 0x9E, 0x9E));
        p->drawRect(QRect(g.quote.left(), g.quote.top(), 3, g.quote.height()));
        QFont bold = smallFont(base);
        bold.setBold(true);
        const int nameHeight = QFontMetrics(bold).height();
        const QRect text = g.quote.adjusted(kQuoteIndent, 2, 0, 0);
        p->setFont(bold);
        p->setPen(AppTheme::primary);
        p->drawText(QRect(text.left(), text.top(), text.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    g.quoteSender);
        QFont line = smallFont(base);
        line.setItalic(g.quoteItalic);
        p->setFont(line);
        p->setPen(QColor(0x61, 0x61, 0x61));
        p->drawText(QRect(text.left(), text.top() + nameHeight, text.width(), text.height() - nameHeight),
                    Qt::AlignLeft | Qt::AlignTop, g.quoteText);
    }

    // The Body is outside text: drawn plain.
    p->setPen(m->isDeletedMessage() || m->tooLong ? QColor(0x75, 0x75, 0x75) : textColor);
    // Only the parts and lines in view: a long Body may reach far beyond it.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const QRect visible = view ? view->viewport()->rect() & option.rect : option.rect;
    for (int i = 0; g.text.height() > 0 && i < int(g.parts.size()); ++i) {
        const QRect part = partRect(g, i);
        if (!part.adjusted(0, -1, 0, 1).intersects(visible)) continue;
        if (!g.parts[size_t(i)].document) {
            g.plain->drawPiece(*p, i, QPoint(part.left(), part.top() - g.plain->pieceRect(i).top()), visible);
        } else if (QTextDocument *doc = documentOf(g, *m, i)) {
            p->save();
            p->translate(part.topLeft());
            RowDocument::draw(*p, *doc, RowDocument::kindOf(*m), textColor,
                              QRectF(0, 0, part.width() + 1, part.height() + 1));
            p->restore();
        }
    }
    if (!g.forward.isNull()) {
        // "From" and the sender in bold, a rule, then what was forwarded.
        const QFont small = smallFont(base);
        QFont bold = small;
        bold.setBold(true);
        const int nameHeight = QFontMetrics(bold).height();
        const int fromWidth = QFontMetrics(small).horizontalAdvance(g.forwardFrom);
        p->setFont(small);
        p->setPen(textColor);
        p->drawText(QRect(g.forward.left(), g.forward.top(), fromWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    g.forwardFrom);
        p->setFont(bold);
        p->drawText(QRect(g.forward.left() + fromWidth, g.forward.top(), g.forward.width() - fromWidth, nameHeight),
                    Qt::AlignLeft | Qt::AlignVCenter, g.forwardSender);
        const int rule = g.forward.top() + nameHeight + kForwardRule / 2;
        // On the bubble, light in either theme.
        p->fillRect(QRect(g.forward.left(), rule, g.bubble.right() - kPad - g.forward.left() + 1, 1),
                    QColor(0, 0, 0, 40));
        QFont font = bodyFont(base);
        font.setItalic(g.forwardItalic);
        const int step = QFontMetrics(font).lineSpacing();
        p->setFont(font);
        p->setPen(g.forwardItalic ? QColor(0, 0, 0, 138) : textColor);
        int top = g.forward.top() + nameHeight + kForwardRule;
        for (const QString &text : std::as_const(g.forwardLines)) {
            p->drawText(QRect(g.forward.left(), top, g.forward.width() + 1, step), Qt::AlignLeft | Qt::AlignVCenter,
                        text);
            top += step;
        }
    }
    if (!g.more.isNull()) {
        p->setPen(AppTheme::primary);
        p->setFont(bodyFont(QFont()));
        p->drawText(g.more, Qt::AlignLeft | Qt::AlignVCenter, translate(QStringLiteral("Show more")));
    }
    if (!g.entries.empty()) {
        const std::vector<FileEntry> entries = rowEntries(*m);
        MessageFile::paintEntries(*p, g.entries, entries, g.photos, m->conversationID, *m_media, base);
    }
    if (g.pictureCard) RowLinkPreviews::paintCard(*p, g.picture, *g.pictureCard, base);
    if (g.card) RowLinkPreviews::paintCard(*p, g.preview, *g.card, base);

    p->setPen(QColor(0x75, 0x75, 0x75));
    if (g.timeText) {
        // Shaped once with the row, in the font it was measured in.
        p->setFont(timeFont(QFont()));
        const QSizeF size = g.timeText->size();
        p->drawStaticText(
            QPointF(g.time.right() + 1 - size.width(), g.time.top() + (g.time.height() - size.height()) / 2),
            *g.timeText);
    }

    switch (plan.status) {
    case StatusMark::Check:
        m_stamps.draw(*p, g.status, QStringLiteral("check"), [](QPainter &q, const QRect &status) {
            q.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 1.6));
            const QRectF r = QRectF(status).adjusted(1, 1, -1, -1);
            q.drawPolyline(QPolygonF({QPointF(r.left(), r.center().y()),
                                      QPointF(r.left() + r.width() * 0.4, r.bottom()), QPointF(r.right(), r.top())}));
        });
        break;
    case StatusMark::Progress: {
        p->setPen(QPen(AppTheme::primary, 1.5));
        p->setBrush(Qt::NoBrush);
        const QRectF r = QRectF(g.status.left(), g.status.center().y() - 5, 10, 10);
        p->drawArc(r, 90 * 16, -270 * 16);
        break;
    }
    case StatusMark::Error: {
        p->setPen(Qt::NoPen);
        p->setBrush(kError);
        p->drawEllipse(QRectF(g.status).adjusted(2, 2, -2, -2));
        p->setPen(QPen(Qt::white, 2));
        const QPointF c = QRectF(g.status).center();
        p->drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 1));
        p->drawPoint(QPointF(c.x(), c.y() + 4));
        break;
    }
    case StatusMark::None: break;
    }

    if (!g.avatar.isNull()) {
        // The sender as every other avatar of theirs shows them.
        const ObjectModelPtr sender = Registry::instance().objects().get(m->senderID);
        paint::personFace(*p, g.avatar, sender ? *sender : *ObjectModel::empty(m->senderID));
    }

    if (!g.reactors.isNull()) {
        const auto chips = EmojiReactors::chipsOf(*m, signedInId());
        const int total = EmojiReactors::total(*m);
        EmojiReactors::Layout reactors{g.reactors, {g.chips.begin(), g.chips.begin() + qsizetype(chips.size())}, {}};
        if (g.chips.size() > chips.size()) reactors.total = g.chips.back();
        EmojiReactors::paint(*p, reactors, chips, total);
    }
    if (!g.reactButton.isNull()) {
        m_stamps.draw(*p, g.reactButton, QStringLiteral("react"), [](QPainter &q, const QRect &r) {
            const QColor grey(0xBD, 0xBD, 0xBD);
            if (IconFont::hasGlyph(Icons::emoji_emotions)) {
                q.setFont(IconFont::font(IconFamily::Material, kReactGlyph));
                q.setPen(grey);
                q.drawText(r, Qt::AlignCenter, IconFont::text(Icons::emoji_emotions));
            } else {
                q.setPen(QPen(grey, 1.5));
                q.setBrush(Qt::NoBrush);
                q.drawEllipse(QRectF(r).adjusted(2, 2, -2, -2));
            }
        });
    }

    if (!g.seen.isNull()) RecipientSeen::paint(*p, g.seen, plan.seenBy);

    if (!g.check.isNull() && isSelectableRow(*m)) {
        p->setPen(QPen(ticked ? AppTheme::primary : QColor(0x75, 0x75, 0x75), 2));
        p->setBrush(ticked ? AppTheme::primary : QColor(Qt::transparent));
        p->drawRoundedRect(g.check, 3, 3);
        if (ticked) {
            p->setPen(QPen(Qt::white, 2));
            const QRectF r = QRectF(g.check).adjusted(4, 4, -4, -4);
            p->drawPolyline(QPolygonF({QPointF(r.left(), r.center().y()),
                                       QPointF(r.left() + r.width() * 0.4, r.bottom()), QPointF(r.right(), r.top())}));
        }
    }
    p->restore();
}

ChatMessageList::ChatMessageList(MessageListModel *model, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_delegate(new ChatMessageDelegate(this))
    , m_ahead(new QTimer(this))
{
    setObjectName(QStringLiteral("chatMessageList"));
    m_ahead->setSingleShot(true);
    m_ahead->setInterval(0);
    connect(m_ahead, &QTimer::timeout, this, &ChatMessageList::prepareAhead);
    setItemDelegate(m_delegate);
    setModel(model);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so the rows' width never changes as a chat fills (each
    // change lays out every row again); flat, so with nothing to scroll it
    // is only the list's colour.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FlatScrollBar::install(verticalScrollBar(), [] { return AppTheme::chatBackground(); });
    setSelectionMode(QAbstractItemView::NoSelection);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, AppTheme::chatScreenBackground);
    setPalette(pal);
    setAutoFillBackground(true);
    // The rows' area fills itself with one opaque colour (paintEvent): a
    // scroll then repaints the list alone, not the screen behind it.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // A sender's picture arrived: the rows show it.
    connect(&AvatarImages::instance(), &AvatarImages::ready, viewport(), qOverload<>(&QWidget::update));

    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_delegate->conversationChanged();
        m_opened = true;
        m_stickBottom = false;
        m_keptTop.reset();
        m_pendingShift = 0;
        QTimer::singleShot(0, this, [this] { scrollToBottom(); });
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex &, int first, int) {
        // Prepending older rows: the reader stays where they were.
        m_keepBottom = !m_pagingDown && first > 0 && verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 4;
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        // The rows beside an insertion may gain or lose a separator or avatar.
        recheckRow(first - 1);
        if (first == 0) {
            // Older rows above the reader: laid out only as they come into
            // view. The reader stays: the next layout moves the view down
            // by their height and what the row below them gained (one
            // layout for the page and the rows it lets go).
            const int gain = relayOut(last + 1);
            m_pendingShift += gain;
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            // What the row below gives up (its day separator) shows the
            // newest of them: laid out now, the view needs no second layout.
            int revealed = -gain;
            for (int row = last; row >= first; --row) {
                const QModelIndex index = m_model->index(row);
                if (revealed > 0)
                    m_delegate->layOut(option, index);
                else
                    m_delegate->estimate(option, index);
                const int height = m_delegate->sizeHint(option, index).height() + spacing();
                revealed -= height;
                m_pendingShift += height;
            }
            scheduleDelayedItemsLayout();
        } else {
            recheckRow(last + 1);
            if (m_keepBottom) QTimer::singleShot(0, this, [this] { scrollToBottom(); });
        }
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        // Rows let go take their heights with them; rows let go above the
        // reader would pull the content up by their height.
        m_removedAbove = 0;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = QRect(0, 0, viewport()->width(), 0);
        for (int row = first; row <= last; ++row) {
            // The cached heights, as the layout may be pending.
            if (first == 0) m_removedAbove += m_delegate->sizeHint(option, m_model->index(row)).height() + spacing();
            if (const MessageModelPtr m = m_model->message(row)) m_delegate->invalidate(messageIdentity(*m));
        }
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int) {
        // The rows that now meet may gain or lose a separator or avatar;
        // the first row's gain, like the rows let go, moves the reader.
        recheckRow(first - 1);
        if (first == 0)
            m_pendingShift += relayOut(first) - m_removedAbove;
        else
            recheckRow(first);
        m_removedAbove = 0;
        scheduleDelayedItemsLayout();
    });
    // A page's rows, and those it let go at the other end, are laid out
    // before the page is painted: once, not again on the next turn.
    connect(model, &MessageListModel::pageLoaded, this, [this] { executeDelayedItemsLayout(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        // The rows beside a changed one read its sender and time (gap, separator, avatar).
        for (int row = from.row() - 1; row <= to.row() + 1; ++row)
            if (const MessageModelPtr m = m_model->message(row)) m_delegate->invalidate(messageIdentity(*m));
        scheduleDelayedItemsLayout();
    });
    connect(m_delegate->media(), &MessageMedia::imageChanged, viewport(), [this] { viewport()->update(); });
    connect(m_delegate->media(), &MessageMedia::rowChanged, this, [this](const QString &identity, bool relayout) {
        if (relayout) {
            m_delegate->invalidate(identity);
            scheduleDelayedItemsLayout();
        }
        viewport()->update();
    });
    connect(m_delegate->previews(), &RowLinkPreviews::changed, this, [this](const QString &address) {
        m_delegate->previewChanged(address);
        scheduleDelayedItemsLayout();
        viewport()->update();
    });
    connect(m_delegate->notifications(), &NotificationTexts::rowChanged, this, [this](const QString &identity) {
        m_delegate->invalidate(identity);
        scheduleDelayedItemsLayout();
        viewport()->update();
    });
    // A notification row's actor or object arrived: same height, drawn again.
    connect(m_delegate->notificationCells(), &NotificationCells::rowChanged, viewport(), qOverload<>(&QWidget::update));
    // Rows the delegate does not paint show their widgets over the viewport;
    // one asking for another height is measured again.
    m_delegate->hosted()->setHost(viewport());
    connect(m_delegate->hosted(), &HostedRows::rowChanged, this, [this](const QString &identity) {
        m_delegate->invalidate(identity);
        scheduleDelayedItemsLayout();
    });
    // A member read further: their receipt moves to another row.
    connect(&Registry::instance().bus(), &ChangeBus::conversationChanged, this,
            [this](const std::shared_ptr<ConversationModel> &c) {
                const MessageModelPtr any = m_model->message(0);
                if (!c || !any || c->id != any->conversationID) return;
                m_delegate->receiptsChanged(*m_model);
                scheduleDelayedItemsLayout();
                viewport()->update();
            });
    // Colours, texts and fonts of the kept rows are the theme's and language's.
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, &ChatMessageList::forgetRows);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Moves made while laying out rows in view page nothing in; the
        // outer move looks at where it ended.
        if (m_layingOut) return;
        const int value = verticalScrollBar()->value();
        // Moved by the reader (or for them): what a resize kept is theirs to leave.
        if (!m_resizing) {
            m_keptTop.reset();
            if (value < verticalScrollBar()->maximum() - 4) m_stickBottom = false;
        }
        if (value == verticalScrollBar()->minimum() && m_model->hasOlder()) {
            // The rows in view are measured, the older page goes in above
            // them, and all of it is laid out once.
            if (measureRowsInView()) scheduleDelayedItemsLayout();
            topReached();
            executeDelayedItemsLayout();
            return;
        }
        // Whether the move itself reached an end: laying out the rows it
        // brings in (and those measured ahead) moves the view by what they
        // gained, not the reader.
        const bool atTop = value == verticalScrollBar()->minimum();
        const bool atBottom = value == verticalScrollBar()->maximum();
        layOutRowsInView();
        if (atTop)
            topReached();
        else if (atBottom)
            bottomReached();
    });
}

void ChatMessageList::topReached() { m_model->loadOlderPage(); }

void ChatMessageList::doItemsLayout()
{
    const bool opening = m_opened && isVisible() && viewport()->height() > 0;
    if (opening) {
        // A chat opens at its newest rows: a screenful of them is laid out,
        // the rest take estimates until they come into view.
        m_opened = false;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        int filled = 0;
        int row = m_model->rowCount() - 1;
        for (; row >= 0 && filled <= viewport()->height(); --row) {
            const QModelIndex index = m_model->index(row);
            m_delegate->layOut(option, index);
            filled += m_delegate->sizeHint(option, index).height() + spacing();
        }
        for (; row >= 0; --row) m_delegate->estimate(option, m_model->index(row));
    }
    const int value = verticalScrollBar()->value();
    const int shift = std::exchange(m_pendingShift, 0);
    {
        // The range may shrink under the reader on the way: no page is
        // asked for from there.
        const QScopedValueRollback<bool> quiet(m_layingOut, true);
        QListView::doItemsLayout();
        if (shift != 0) verticalScrollBar()->setValue(value + shift);
        if (m_keptTop && !m_stickBottom && !placeKeptTop()) m_keptTop.reset();
    }
    // There, not at the top first: the oldest rows would be laid out for nothing.
    if (opening || m_stickBottom) scrollToBottom();
    if (!layOutRowsInView()) Q_EMIT settled();
    placeHostedRows();
}

void ChatMessageList::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // While laying out, the layout places them where it ends.
    if (!m_layingOut) placeHostedRows();
}

void ChatMessageList::placeHostedRows(bool ahead)
{
    QHash<QString, HostedRows::InView> inView, near;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int rows = m_model->rowCount();
    const int bottom = viewport()->height();
    // Rows near the view are looked at when their widgets are made, or kept.
    const int margin = ahead || m_delegate->hosted()->count() > 0 ? aheadMargin() : 0;
    for (int row = firstRowFrom(-margin); row < rows; ++row) {
        const QModelIndex index = m_model->index(row);
        const QRect rect = visualRect(index);
        if (rect.top() >= bottom + margin) break;
        const MessageModelPtr m = m_model->message(row);
        // A row not laid out yet gets its widget once it is.
        if (!m || !HostedRows::isHostedKind(*m) || !m_delegate->isLaidOut(index)) continue;
        option.rect = rect;
        const QRect place = m_delegate->hostedRect(option, index);
        if (place.isNull()) continue;
        const QString identity = messageIdentity(*m);
        if (rect.bottom() >= 0 && rect.top() < bottom)
            inView.insert(identity, HostedRows::InView{m, place});
        else if (ahead || m_delegate->hosted()->widget(identity))
            near.insert(identity, HostedRows::InView{m, place});
    }
    m_delegate->hosted()->place(inView, near);
}

void ChatMessageList::recheckRow(int row)
{
    if (const MessageModelPtr m = m_model->message(row)) m_delegate->neighbourChanged(messageIdentity(*m));
}

int ChatMessageList::relayOut(int row)
{
    if (!m_model->message(row)) return 0;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex index = m_model->index(row);
    const int before = m_delegate->sizeHint(option, index).height();
    recheckRow(row);
    return m_delegate->sizeHint(option, index).height() - before;
}

bool ChatMessageList::measureRows(int margin, bool ahead)
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int rows = m_model->rowCount();
    const int bottom = viewport()->height();
    const int lo = firstRowInView();
    // The row that stays where the reader sees it: the first in view
    // already laid out, else the first in view.
    int anchor = lo;
    for (int row = lo; row < rows; ++row) {
        const QModelIndex index = m_model->index(row);
        if (visualRect(index).top() >= bottom) break;
        if (!m_delegate->isEstimated(index)) {
            anchor = row;
            break;
        }
    }
    if (anchor >= rows) return false;
    const auto step = [&](const QModelIndex &index) {
        return m_delegate->sizeHint(option, index).height() + spacing();
    };
    const int anchorTop = visualRect(m_model->index(anchor)).top();
    bool any = false;
    // Above it up to the top of the view: what they gain moves the view.
    int y = anchorTop;
    // Ahead of the view: laid out while the view keeps their estimates.
    const auto measure = [&](const QModelIndex &index) {
        if (ahead)
            m_delegate->layOutAhead(option, index);
        else
            m_delegate->layOut(option, index);
    };
    for (int row = anchor - 1; row >= 0 && y > -margin; --row) {
        const QModelIndex index = m_model->index(row);
        const int before = step(index);
        if (m_delegate->isEstimated(index)) {
            measure(index);
            m_pendingShift += step(index) - before;
            any = true;
        }
        y -= step(index);
    }
    // From it down to the bottom of the view, at their real heights.
    y = anchorTop;
    for (int row = anchor; row < rows && y < bottom + margin; ++row) {
        const QModelIndex index = m_model->index(row);
        if (m_delegate->isEstimated(index)) {
            measure(index);
            any = true;
        }
        y += step(index);
    }
    return any;
}

int ChatMessageList::firstRowFrom(int y) const
{
    int lo = 0, hi = m_model->rowCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (visualRect(m_model->index(mid)).bottom() < y)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool ChatMessageList::layOutRows(int margin, bool settle)
{
    if (m_layingOut) return false;
    bool any = false;
    {
        const QScopedValueRollback<bool> busy(m_layingOut, true);
        QScrollBar *bar = verticalScrollBar();
        // The rows measured are those in view once laid out; another round only
        // when the view could not move as far as the reader's row asked.
        for (int round = 0; round < 4 && measureRows(margin); ++round) {
            any = true;
            const int value = bar->value();
            const int shift = std::exchange(m_pendingShift, 0);
            QListView::doItemsLayout();
            bar->setValue(m_stickBottom ? bar->maximum() : value + shift);
            if (m_keptTop && !m_stickBottom && !placeKeptTop()) m_keptTop.reset();
        }
    }
    if (any) {
        placeHostedRows();
        if (settle) Q_EMIT settled();
    }
    return any;
}

void ChatMessageList::prepareAhead()
{
    // Rows going in or out wait for a layout of their own: their places
    // are not known yet.
    if (m_layingOut || !isVisible() || m_opened || m_model->rowCount() == 0 || m_pendingShift != 0) return;
    const int margin = aheadMargin();
    // The view keeps their estimated heights until they come into view (a
    // layout and a paint now would redo the rows in view for nothing).
    measureRows(margin, true);
    placeHostedRows(true);
    const int rows = m_model->rowCount();
    const int bottom = viewport()->height() + margin;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row = firstRowFrom(-margin); row < rows; ++row) {
        const QModelIndex index = m_model->index(row);
        option.rect = visualRect(index);
        if (option.rect.top() >= bottom) break;
        m_delegate->prepare(option, index);
    }
}

void ChatMessageList::paintEvent(QPaintEvent *event)
{
    // Every move that brings rows into view lays them out first; this is
    // for any other way in, so that no row is drawn in an estimated slot.
    if (layOutRowsInView()) viewport()->update();
    // The widgets of hosted rows where this paint puts their rows (a
    // resize lays the rows out later, on a timer).
    placeHostedRows();
    QPainter(viewport()).fillRect(event->rect(), AppTheme::chatBackground());
    QListView::paintEvent(event);
    if (!m_ahead->isActive()) m_ahead->start();
}

void ChatMessageList::forgetRows()
{
    m_delegate->invalidateAll();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

ChatMessageList::ItemOptionKey ChatMessageList::itemOptionKey() const
{
    const QWidget *top = window();
    const int state = (isEnabled() ? 1 : 0) | (hasFocus() ? 2 : 0) | (top->isActiveWindow() ? 4 : 0)
                      | (top->testAttribute(Qt::WA_KeyboardFocusChange) ? 8 : 0) | (isWindow() ? 16 : 0)
                      | (wordWrap() ? 32 : 0) | (int(textElideMode()) << 6);
    return ItemOptionKey{style(), size(), palette().cacheKey(), font(), locale(), layoutDirection(), state};
}

void ChatMessageList::initViewItemOption(QStyleOptionViewItem *option) const
{
    ItemOptionKey key = itemOptionKey();
    if (!m_itemOption || !(m_itemOption->first == key)) {
        QStyleOptionViewItem fresh;
        QListView::initViewItemOption(&fresh);
        m_itemOption.emplace(std::move(key), std::move(fresh));
    }
    *option = m_itemOption->second;
}

void ChatMessageList::changeEvent(QEvent *event)
{
    // Style sheets change what the style answers without a new style.
    m_itemOption.reset();
    switch (event->type()) {
    case QEvent::LanguageChange:
    case QEvent::LocaleChange:
    case QEvent::FontChange:
    case QEvent::StyleChange: forgetRows(); break;
    default: break;
    }
    QListView::changeEvent(event);
}

void ChatMessageList::bottomReached()
{
    // Not again from a move that the page's own rows make.
    if (m_pagingDown || !m_model->hasNewer()) return;
    m_pagingDown = true;
    m_model->loadNewerPage();
    m_pagingDown = false;
}

void ChatMessageList::resizeEvent(QResizeEvent *event)
{
    // The rows take new heights at a new width, and the view would keep its
    // distance from the top: a reader at the newest rows stays there, one
    // further up keeps the row at the top of the view. Each layout on the
    // way (a paint may come before the last) ends there, until the reader
    // moves the view.
    const QScrollBar *bar = verticalScrollBar();
    if (event->oldSize().isValid() && m_model->rowCount() > 0 && !m_opened) {
        if (bar->value() >= bar->maximum() - 4 && !m_model->hasNewer()) {
            m_stickBottom = true;
            m_keptTop.reset();
        } else if (!m_stickBottom && !m_keptTop) {
            const QModelIndex top = m_model->index(firstRowInView());
            if (const MessageModelPtr m = m_model->message(top.row()))
                m_keptTop = TopRow{messageIdentity(*m), visualRect(top).top()};
        }
    }
    ChatRowContext context = m_delegate->context();
    context.windowWidth = viewport()->width();
    m_delegate->setContext(context);
    const QScopedValueRollback<bool> resizing(m_resizing, true);
    QListView::resizeEvent(event);
}

bool ChatMessageList::placeKeptTop()
{
    const int row = m_model->rowOf(m_keptTop->identity);
    if (row < 0) return false;
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + visualRect(m_model->index(row)).top() - m_keptTop->offset);
    return true;
}

void ChatMessageList::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        const ChatMessagePlan plan = m_delegate->planAt(index, option.rect.width());
        const QString identity = index.data(MessageListModel::IdentityRole).toString();
        const auto reaction = m_delegate->reactionAt(option, index, event->position().toPoint());
        if (reaction.kind == ChatMessageDelegate::ReactionHit::Kind::ReactButton)
            Q_EMIT reactTapped(identity, reaction.rect);
        else if (reaction.kind == ChatMessageDelegate::ReactionHit::Kind::Chip)
            Q_EMIT chipTapped(identity, reaction.emoji, reaction.rect);
        else if (const QString link = m_delegate->linkAt(option, index, event->position().toPoint());
                 !link.isEmpty() && !m_delegate->isSelecting())
            RowDocument::openLink(this, RowDocument::kindOf(*m_model->message(index.row())), link);
        else if (!m_delegate->isSelecting()
                 && m_delegate->moreRect(option, index).contains(event->position().toPoint())) {
            m_delegate->showMore(identity);
            scheduleDelayedItemsLayout();
            viewport()->update();
        } else if (!m_delegate->isSelecting()
                   && m_delegate->previewRect(option, index).contains(event->position().toPoint()))
            // The card stands for its address, the picture for its own.
            RowDocument::openLink(this, RowDocument::Kind::Rich,
                                  RowLinkPreviews::addressOf(*m_model->message(index.row())));
        else if (!m_delegate->isSelecting()
                 && m_delegate->pictureRect(option, index).contains(event->position().toPoint()))
            RowDocument::openLink(this, RowDocument::Kind::Rich,
                                  RowLinkPreviews::pictureOf(*m_model->message(index.row())));
        else if (plan.statusResends && m_delegate->statusRect(option, index).contains(event->position().toPoint()))
            Q_EMIT resendRequested(index.data(MessageListModel::IdentityRole).toString());
        else if (!m_delegate->isSelecting()
                 && m_delegate->seenRect(option, index).contains(event->position().toPoint()))
            openReceipts(index);
        else if (const QRect icon = m_delegate->notificationIconRect(option, index);
                 !m_delegate->isSelecting() && icon.contains(event->position().toPoint()))
            notificationAction(index, icon);
        else if (const MessageModelPtr m = m_model->message(index.row());
                 m && !m_delegate->isSelecting() && NotificationRow::isNotification(*m))
            openNotificationTarget(index);
        else if (const int entry = m_delegate->entryAt(option, index, event->position().toPoint());
                 // While rows are being selected a tap ticks a row and opens nothing.
                 entry >= 0 && !m_delegate->isSelecting())
            openEntry(index, entry);
    }
    QListView::mouseReleaseEvent(event);
}

void ChatMessageList::openReceipts(const QModelIndex &index)
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const QRect row = m_delegate->seenRect(option, index);
    const MessageModelPtr m = m_model->message(index.row());
    if (row.isNull() || !m) return;
    const QStringList members = m_delegate->planAt(index, option.rect.width()).seenBy;
    if (!m_receipts) {
        m_receipts = new OverlayContainer(nullptr, 0, 0, OverlayPosition::TOP, viewport());
        m_receipts->setObjectName(QStringLiteral("recipientSeenOverlay"));
        m_receipts->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // One overlay for the list; each opening fills it anew.
    disconnect(m_receipts, &OverlayContainer::populate, this, nullptr);
    connect(m_receipts, &OverlayContainer::populate, this,
            [conversationId = m->conversationID, members](QWidget *panel) {
                panel->layout()->addWidget(new RecipientSeenPanel(conversationId, members, panel));
            });
    m_receipts->setGeometry(row);
    m_receipts->setPanelWidth(std::max(0, window()->width() - 40));
    m_receipts->setPanelHeight(RecipientSeenPanel::kLineHeight * int(members.size()) + 20);
    m_receipts->show();
    m_receipts->openOverlay();
}

void ChatMessageList::openNotificationTarget(const QModelIndex &index)
{
    const MessageModelPtr m = m_model->message(index.row());
    if (!m) return;
    const QString target = NotificationRow::targetId(*m);
    const ObjectModelPtr object = target.isEmpty() ? nullptr : Registry::instance().objects().get(target);
    if (object) spawn(this, DataHelper::navigateToViewObjectModel(this, object, false));
}

void ChatMessageList::notificationAction(const QModelIndex &index, const QRect &icon)
{
    const MessageModelPtr m = m_model->message(index.row());
    if (!m) return;
    const NotificationCells::Cells &cells = m_delegate->notificationCells()->cells(*m, messageIdentity(*m));
    const NotificationMessage::Plan plan = cells.plan;
    const ObjectModelPtr object = cells.object;
    switch (plan.tap) {
    case NotificationMessage::Tap::Reactions:
        // Only once the object is loaded.
        if (object) Registry::instance().screens().openReactions(this, object, plan.tab, {});
        return;
    case NotificationMessage::Tap::AccessList:
        Registry::instance().screens().openManageAccess(this, plan.objectId, plan.objectTypeId, plan.ownerId);
        return;
    case NotificationMessage::Tap::Tooltip:
        QToolTip::showText(viewport()->mapToGlobal(icon.center()), m->body, viewport(), icon,
                           NotificationMessage::kTooltipMs);
        return;
    }
}

void ChatMessageList::openEntry(const QModelIndex &index, int entry)
{
    const MessageModelPtr m = m_model->message(index.row());
    if (!m) return;
    const auto &conversation = m_delegate->context().conversation;
    QString title = conversation ? conversation->getTitle() : QString();
    if (title.isEmpty()) title = m->body;
    MessageFile::openEntry(this, *m, rowEntries(*m), entry, *m_delegate->media(),
                           index.data(MessageListModel::IdentityRole).toString(), title);
}

} // namespace kx
