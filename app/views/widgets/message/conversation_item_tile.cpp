/*
 * Paints one conversation as an avatar beside a title and a last-message line, and keeps it
 * current. The constructor subscribes to conversation changes, looks up the conversation's object
 * and calls refresh(), which a matching change or a late object calls again. refresh() works out
 * the texts once and caches them, so paintEvent() only measures and draws. m_conversation is never
 * null after construction.
 */
#include "views/widgets/message/conversation_item_tile.h"

#include "config/size_config.h"
#include "helpers/chat_helper.h"
#include "helpers/data_helper.h"
#include "locale/kx_localization.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "services/object_service.h"
#include "spawn.h"
#include "views/paint/painters.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/message/last_message.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace kx {
namespace {

constexpr int kGap = 8;

QFont pixelFont(const QFont &base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont f = base;
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

QFont titleFont(const QFont &base) { return pixelFont(base, SizeConfig::fontBody, QFont::DemiBold); }
QFont lineFont(const QFont &base) { return pixelFont(base, SizeConfig::fontCaption); }

} // namespace

ConversationItemTile::ConversationItemTile(std::shared_ptr<ConversationModel> conversation, QWidget *parent)
    : QWidget(parent)
    , m_conversation(std::move(conversation))
{
    setObjectName(QStringLiteral("conversationItemTile"));
    setCursor(Qt::PointingHandCursor);
    // An empty model takes the place of null, so the code below can use m_conversation without
    // testing it.
    if (!m_conversation) m_conversation = std::make_shared<ConversationModel>();
    // Only this conversation's changes; the listener ends with the tile.
    Registry::instance().bus().listen(&ChangeBus::conversationChanged, this,
                                      [this](const std::shared_ptr<ConversationModel> &c) {
                                          // An event without an id is dropped first, so a tile
                                          // whose own conversation has no id matches nothing.
                                          if (!c || c->id.isEmpty() || c->id != m_conversation->id) return;
                                          m_conversation = c;
                                          refresh();
                                      });
    const QString id = m_conversation->id;
    m_object = id.isEmpty() ? nullptr : Registry::instance().objects().get(id);
    // Only when the object service does not hold the object yet. Until it arrives the tile shows
    // its texts without an avatar, and the text starts at the left edge.
    if (!m_object && !id.isEmpty())
        spawn(this, Registry::instance().objects().getLazyObject(id), [this](const ObjectModelPtr &object) {
            if (!object) return;
            m_object = object;
            refresh();
        });
    refresh();
}

void ConversationItemTile::refresh()
{
    ++m_refreshes;
    // The avatar is made once, on the first refresh that has an object; later refreshes keep it.
    if (m_object && !m_avatar) {
        m_avatar = new ObjectAvatar(m_object, kAvatarSize, false, this);
        // A tap on the avatar opens the chat like the rest of the row.
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_avatar->show();
    }
    m_title = m_conversation->getTitle();
    const QString me = Data::user() ? Data::user()->objectID : QString();
    QString senderName;
    if (m_conversation->lastMessage) {
        // When the sender is not held by the service, senderName stays empty and the line is built
        // without it.
        if (const ObjectModelPtr sender = Registry::instance().objects().get(m_conversation->lastMessage->senderID))
            senderName = DataHelper::getDisplayName(sender->objectID, sender->objectTypeID, sender->name);
    }
    m_line = ConversationTile::lastMessageLine(*m_conversation, me, senderName,
                                               [](const QString &key) { return KxLocalization::transGlobal(key); });
    place();
    // The size hint grows when the avatar appears, so the layout has to ask for it again.
    updateGeometry();
    update();
}

// With an avatar hint 30 wide the text starts at 38, without an avatar at 0.
int ConversationItemTile::textLeft() const { return m_avatar ? m_avatar->sizeHint().width() + kGap : 0; }

void ConversationItemTile::place()
{
    if (!m_avatar) return;
    const QSize hint = m_avatar->sizeHint();
    // Centred by height: a hint 30 high in a tile of 50 sits 10 from the top.
    m_avatar->setGeometry(QRect(QPoint(0, (height() - hint.height()) / 2), hint));
}

QSize ConversationItemTile::sizeHint() const
{
    const int text = QFontMetrics(titleFont(font())).height() + kGap + QFontMetrics(lineFont(font())).height();
    const int avatar = m_avatar ? m_avatar->sizeHint().height() : 0;
    // At most as wide as the screen.
    const int screen = window() ? window()->width() : 360;
    // A window 320 wide gives 320 and one 800 wide gives 360. The height is that of the taller
    // part, text block or avatar.
    return {std::min(screen, 360), std::max(text, avatar)};
}

void ConversationItemTile::resizeEvent(QResizeEvent *) { place(); }

void ConversationItemTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int left = textLeft();
    // A tile narrower than its avatar would give a negative width.
    const int width = std::max(0, this->width() - left);
    const QFont title = titleFont(font());
    const QFont line = lineFont(font());
    const int titleHeight = QFontMetrics(title).height();
    const int lineHeight = QFontMetrics(line).height();
    // Title, gap and line are centred as one block: heights of 18 and 14 with the gap of 8 make
    // 40, so a tile of 50 starts them at 5.
    const int top = (height() - (titleHeight + kGap + lineHeight)) / 2;
    // Outside text: plain, one line each.
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(title);
    p.drawText(QRect(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(m_title, Qt::ElideRight, width));
    p.setFont(line);
    p.drawText(QRect(left, top + titleHeight + kGap, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               paint::elideLine(QString(m_line).replace(QLatin1Char('\n'), QLatin1Char(' ')), line, width));
}

void ConversationItemTile::mouseReleaseEvent(QMouseEvent *event)
{
    // The tile that took the press also gets the release, so dragging off it before letting go
    // opens nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    ChatHelper::openChatScreenWithConversation(m_conversation, this);
}

} // namespace kx
