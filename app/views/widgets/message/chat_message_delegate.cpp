#include "views/widgets/message/chat_message_delegate.h"

#include "config/app_theme.h"
#include "helpers/string_helper.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "services/object_service.h"
#include "views/widgets/message/message_list_model.h"
#include "views/widgets/message/message_route.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>

namespace kx {
namespace {

const QColor kOwnBubble(0xD2, 0xF4, 0xED);
const QColor kPill(0xCC, 0xD9, 0xD3);
const QColor kError(0xF0, 0x34, 0x3E);
const QColor kSelected(0xD2, 0xF4, 0xED);
constexpr int kPad = 10;        // inside a bubble
constexpr int kTimeLine = 16;   // the time line under the Body
constexpr int kAvatar = 32;     // diameter of the sender avatar
constexpr int kCheck = 32;      // room for the check box in multi-select
constexpr int kReactExtra = 20; // the chips under a bubble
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

// A rect with rounded corners but one square one.
QPainterPath bubblePath(const QRectF &r, bool squareBottomRight)
{
    QPainterPath path;
    path.addRoundedRect(r, 16, 16);
    QPainterPath corner;
    const qreal s = 16;
    corner.addRect(squareBottomRight ? QRectF(r.right() - s, r.bottom() - s, s, s)
                                     : QRectF(r.left(), r.bottom() - s, s, s));
    return path.united(corner);
}

QString bodyText(const MessageModel &m)
{
    return displayBodyText(m, [](const QString &key) { return KxLocalization::transGlobal(key); });
}

QString translate(const QString &key) { return KxLocalization::transGlobal(key); }

} // namespace

ChatMessageDelegate::ChatMessageDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{}

void ChatMessageDelegate::setContext(const ChatRowContext &context)
{
    m_context = context;
    m_heights.clear();
}

void ChatMessageDelegate::invalidate(const QString &identity) { m_heights.remove(identity); }

ChatMessagePlan ChatMessageDelegate::planAt(const QModelIndex &index, int width) const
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
    return ChatMessagePlan::make(*m, older.get(), newer.get(), context, translate);
}

ChatMessageDelegate::Geometry ChatMessageDelegate::layout(const ChatMessagePlan &plan, const MessageModel &message,
                                                          const QRect &rect) const
{
    const QFont base = QFont();
    const QFontMetrics body(bodyFont(base));
    const QFontMetrics time(timeFont(base));
    Geometry g;
    int y = rect.top() + 2 + plan.topGap;
    const int left = rect.left() + (m_selection ? kCheck : 0);
    const int width = rect.right() - left;
    if (!plan.dayLabel.isEmpty()) {
        const int w = body.horizontalAdvance(plan.dayLabel) + 2 * kPad + 8;
        g.pill = QRect(left + (width - w) / 2, y + 8, w, kPillHeight);
        y = g.pill.bottom() + 9;
    }
    const QString text = bodyText(message);
    const int timeWidth = time.horizontalAdvance(plan.timeText);
    const int statusWidth = plan.status == StatusMark::None ? 0 : (plan.status == StatusMark::Error ? 24 : 14);
    const int reactExtra = plan.hasReactions ? kReactExtra : 0;
    if (plan.layout == ChatRowLayout::Bubble) {
        const bool own = plan.alignment == ChatMessageAlignment::Right;
        const int avatarRoom = own ? 50 : 8 + kAvatar + 4;
        const int maxW = std::min(plan.maxBubbleWidth, width - avatarRoom - 8);
        const QRect measured =
            body.boundingRect(QRect(0, 0, std::max(40, maxW - 2 * kPad), 100000), Qt::TextWordWrap, text);
        const int w = std::clamp(std::max({measured.width(), timeWidth + statusWidth + 4}) + 2 * kPad,
                                 std::min(plan.minBubbleWidth, maxW), std::max(maxW, 40));
        const int h = std::max(48, measured.height() + kTimeLine + 2 * kPad - 4);
        const int x = own ? rect.right() - 8 - w : left + avatarRoom;
        g.bubble = QRect(x, y, w, h);
        g.text = QRect(x + kPad, y + kPad - 2, w - 2 * kPad, measured.height());
        const int timeBottom = g.bubble.bottom() - 6;
        g.status = statusWidth
                       ? QRect(g.bubble.right() - kPad - statusWidth + 2, timeBottom - std::min(24, statusWidth) + 2,
                               statusWidth, std::min(24, statusWidth))
                       : QRect();
        g.time = QRect(g.bubble.right() - kPad - statusWidth - timeWidth, timeBottom - time.height() + 2, timeWidth,
                       time.height());
        if (!own && plan.showAvatar) g.avatar = QRect(left + 8, g.bubble.bottom() - kAvatar + 1, kAvatar, kAvatar);
        y = g.bubble.bottom() + 1 + reactExtra;
    } else {
        const int maxW = plan.fullWidthBlock ? width : width - 16;
        const QRect measured =
            body.boundingRect(QRect(0, 0, std::max(40, maxW - 2 * kPad), 100000), Qt::TextWordWrap, text);
        const int w =
            plan.fullWidthBlock ? width : std::clamp(std::max(measured.width(), timeWidth) + 2 * kPad, 100, maxW);
        const int h = measured.height() + kTimeLine + 2 * kPad - 4;
        const int margin = plan.fullWidthBlock ? 4 : 8;
        g.bubble = QRect(left + (width - w) / 2, y + margin, w, h);
        g.text = QRect(g.bubble.left() + kPad, g.bubble.top() + kPad - 2, w - 2 * kPad, measured.height());
        g.time = QRect(g.bubble.right() - kPad - timeWidth, g.bubble.bottom() - 6 - time.height() + 2, timeWidth,
                       time.height());
        y = g.bubble.bottom() + 1 + margin + reactExtra;
    }
    if (m_selection) g.check = QRect(rect.left() + 8, g.bubble.center().y() - 9, 18, 18);
    g.height = y + 2 - rect.top();
    return g;
}

QSize ChatMessageDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    if (!model) return {};
    const int width = option.rect.width() > 0 ? option.rect.width() : m_context.windowWidth;
    const QString id = index.data(MessageListModel::IdentityRole).toString();
    // Keyed by identity: the neighbours can change a row's gap and separator,
    // so rows next to an insertion are dropped by the view (invalidate).
    const auto cached = m_heights.constFind(id);
    if (cached != m_heights.cend() && cached->first == width) return {width, cached->second};
    const ChatMessagePlan plan = planAt(index, width);
    const Geometry g = layout(plan, *model->message(index.row()), QRect(0, 0, width, 0));
    m_heights.insert(id, {width, g.height});
    return {width, g.height};
}

QRect ChatMessageDelegate::statusRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    if (!model) return {};
    const ChatMessagePlan plan = planAt(index, option.rect.width());
    return layout(plan, *model->message(index.row()), option.rect).status;
}

void ChatMessageDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const MessageListModel *>(index.model());
    if (!model) return;
    const MessageModelPtr m = model->message(index.row());
    const ChatMessagePlan plan = planAt(index, option.rect.width());
    const Geometry g = layout(plan, *m, option.rect);
    const QFont base = option.font;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool ticked = m_selection && m_selection->contains(*m);
    if (ticked) p->fillRect(option.rect, kSelected);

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
        p->setPen(own ? Qt::NoPen : QPen(QColor(0, 0, 0, 20)));
        p->setBrush(own ? kOwnBubble : QColor(Qt::white));
        p->drawPath(bubblePath(QRectF(g.bubble).adjusted(0.5, 0.5, -0.5, -0.5), own));
    } else {
        textColor = QColor(0, 0, 0, 115);
        const bool notice = plan.layout == ChatRowLayout::Center && m->event == MessageEvent::Info;
        p->setPen(plan.fullWidthBlock ? Qt::NoPen : QPen(QColor(0x3B, 0x59, 0x98, 26)));
        p->setBrush(notice ? QColor(Qt::white) : kPill);
        const qreal radius = notice ? 10 : std::min<qreal>(40, g.bubble.height() / 2.0);
        p->drawRoundedRect(g.bubble, radius, radius);
    }

    // The Body is outside text: drawn plain.
    p->setPen(textColor);
    p->setFont(bodyFont(base));
    if (m->isDeletedMessage()) {
        QFont f = bodyFont(base);
        f.setItalic(true);
        p->setFont(f);
        p->setPen(QColor(0x75, 0x75, 0x75));
    }
    p->drawText(g.text, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, bodyText(*m));

    p->setFont(timeFont(base));
    p->setPen(QColor(0x75, 0x75, 0x75));
    p->drawText(g.time, Qt::AlignRight | Qt::AlignVCenter, plan.timeText);

    switch (plan.status) {
    case StatusMark::Check: {
        QPen pen(QColor(0x9E, 0x9E, 0x9E), 1.6);
        p->setPen(pen);
        const QRectF r = QRectF(g.status).adjusted(1, 1, -1, -1);
        p->drawPolyline(QPolygonF({QPointF(r.left(), r.center().y()), QPointF(r.left() + r.width() * 0.4, r.bottom()),
                                   QPointF(r.right(), r.top())}));
        break;
    }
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
        // The sender's initial on a tinted circle; the id picks the tint.
        const QColor tint = QColor::fromHsv(int(qHash(m->senderID) % 360), 90, 200);
        p->setPen(Qt::NoPen);
        p->setBrush(tint);
        p->drawEllipse(g.avatar);
        p->setPen(Qt::white);
        QFont f = bodyFont(base);
        f.setBold(true);
        p->setFont(f);
        // The initials of the sender's cached name, else of the id.
        const ObjectModelPtr sender = ObjectService::instance().get(m->senderID);
        const QString initials = sender && !sender->name.trimmed().isEmpty()
                                     ? StringHelper::getInitialCharacter(sender->name)
                                     : m->senderID.left(1).toUpper();
        p->drawText(g.avatar, Qt::AlignCenter, initials);
    }

    if (plan.hasReactions) {
        p->setFont(timeFont(base));
        int x = g.bubble.left() + 10;
        const int y = g.bubble.bottom() - 4;
        for (const auto &[emoji, count] : EmojiReactors::chips(*m)) {
            const QString label = emoji + QLatin1Char(' ') + QString::number(count);
            const QRect chip(x, y, QFontMetrics(p->font()).horizontalAdvance(label) + 12, 20);
            p->setPen(QPen(QColor(0, 0, 0, 30)));
            p->setBrush(Qt::white);
            p->drawRoundedRect(chip, 10, 10);
            p->setPen(Qt::black);
            p->drawText(chip, Qt::AlignCenter, label);
            x = chip.right() + 4;
        }
    }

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
{
    setObjectName(QStringLiteral("chatMessageList"));
    setItemDelegate(m_delegate);
    setModel(model);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setFrameShape(QFrame::NoFrame);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, AppTheme::chatScreenBackground);
    setPalette(pal);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);

    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_delegate->invalidateAll();
        QTimer::singleShot(0, this, [this] { scrollToBottom(); });
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex &, int first, int) {
        // Prepending older rows: the reader stays where they were.
        m_keepBottom = first > 0 && verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 4;
        if (first == 0) m_fromBottom = verticalScrollBar()->maximum() - verticalScrollBar()->value();
    });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        // The rows beside an insertion may gain or lose a separator or avatar.
        for (const int row : {first - 1, last + 1})
            if (const MessageModelPtr m = m_model->message(row)) m_delegate->invalidate(messageIdentity(*m));
        if (first == 0) {
            doItemsLayout();
            verticalScrollBar()->setValue(verticalScrollBar()->maximum() - m_fromBottom);
        } else if (m_keepBottom) {
            QTimer::singleShot(0, this, [this] { scrollToBottom(); });
        }
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int) {
        // The rows that now meet may gain or lose a separator or avatar.
        for (const int row : {first - 1, first})
            if (const MessageModelPtr m = m_model->message(row)) m_delegate->invalidate(messageIdentity(*m));
    });
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        for (int row = from.row(); row <= to.row(); ++row)
            if (const MessageModelPtr m = m_model->message(row)) m_delegate->invalidate(messageIdentity(*m));
        scheduleDelayedItemsLayout();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value == verticalScrollBar()->minimum()) topReached();
    });
}

void ChatMessageList::topReached()
{
    if (m_model->canFetchMore({})) m_model->fetchMore({});
}

void ChatMessageList::resizeEvent(QResizeEvent *event)
{
    ChatRowContext context = m_delegate->context();
    context.windowWidth = viewport()->width();
    m_delegate->setContext(context);
    QListView::resizeEvent(event);
}

void ChatMessageList::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        const ChatMessagePlan plan = m_delegate->planAt(index, option.rect.width());
        if (plan.statusResends && m_delegate->statusRect(option, index).contains(event->position().toPoint()))
            Q_EMIT resendRequested(index.data(MessageListModel::IdentityRole).toString());
    }
    QListView::mouseReleaseEvent(event);
}

} // namespace kx
