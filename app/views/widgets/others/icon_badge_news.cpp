/*
 * Draws a navigation icon and keeps its badge in step with a count chosen by the route. The
 * constructor takes a first count, and later ones come from change bus events or, for the home
 * route, from a wait for the first frame. They all pass through CounterNotifier, whose delayed
 * signal schedules a repaint. Painting derives both the badge text and the icon colour from the
 * stored count.
 */
#include "views/widgets/others/icon_badge_news.h"

#include "config/app_theme.h"
#include "helpers/chat_helper.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/first_frame.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "spawn.h"
#include "views/paint/painters.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace kx {
namespace {
const QString kHome = QStringLiteral("/home");
const QString kNotifications = QStringLiteral("/chat_notification");
const QString kMoments = QStringLiteral("/moments");

// Brings a count into int range: -2 becomes 0, and 3000000000 becomes 2147483647.
int clampCount(qint64 n) { return int(std::clamp<qint64>(n, 0, std::numeric_limits<int>::max())); }
} // namespace

// The signal carries the count at the time it fires, not the one passed in: going from 3 to 4 to 5
// within one turn announces 5 twice. The timer is bound to this object, so nothing fires after its
// destruction.
void CounterNotifier::setCounter(int count)
{
    if (count == m_count) return;
    m_count = count;
    QTimer::singleShot(0, this, [this] { Q_EMIT changed(m_count); });
}

int IconBadgeNews::initialCount(const QString &route)
{
    // Counting reads every chat of the list from the store: before the
    // first frame it waits until the window is on screen.
    if (route == kHome && !FirstFrame::isOpen()) return 0;
    if (route == kHome) return clampCount(ChatHelper::countUnreadChatMessage());
    if (route == kNotifications) return clampCount(ChatHelper::countUnreadNotification());
    if (route == kMoments) return clampCount(Data::newMoments());
    return 0;
}

IconBadgeNews::IconBadgeNews(const QString &route, const IconData &icon, bool useThemeColor, const QColor &color,
                             QWidget *parent)
    : QWidget(parent)
    , m_route(route)
    , m_icon(icon)
    , m_useThemeColor(useThemeColor)
    , m_color(color)
    , m_counter(new CounterNotifier(initialCount(route), this))
{
    setObjectName(QStringLiteral("kxIconBadgeNews"));
    setFixedSize(SizeConfig::iconTarget, SizeConfig::iconTarget);
    connect(m_counter, &CounterNotifier::changed, this, qOverload<>(&QWidget::update));
    // Makes up for the 0 that initialCount() returns before the first frame. The widget may be
    // destroyed during the wait, hence the QPointer. It is a parameter and not a capture because
    // parameters are kept in the coroutine's frame, while captures would die with the temporary
    // lambda.
    if (route == kHome && !FirstFrame::isOpen())
        spawn(this, [](QPointer<IconBadgeNews> self) -> QCoro::Task<> {
            co_await FirstFrame::opened();
            if (self) self->m_counter->setCounter(clampCount(ChatHelper::countUnreadChatMessage()));
        }(this));
    Registry::instance().bus().listen(&ChangeBus::changed, this, [this](const QString &key, const ChangeValue &value) {
        if (key == ObjectEventId::KeyNewMoments) {
            // Only the feed entry counts new feed items; the chat entries
            // keep their unread counts.
            if (m_route == kMoments) m_counter->setCounter(clampCount(Data::newMoments()));
            return;
        }
        const auto *text = std::get_if<QString>(&value);
        // A changed conversation, a changed object or the chat list's text value can alter the
        // unread counts. The count is read afresh, not adjusted, so repeated events do no harm.
        const bool relevant = std::holds_alternative<std::shared_ptr<ConversationModel>>(value)
                              || std::holds_alternative<std::shared_ptr<ObjectModel>>(value)
                              || (text && *text == QLatin1String("CHAT_LIST"));
        if (!relevant) return;
        if (m_route == kHome)
            m_counter->setCounter(clampCount(ChatHelper::countUnreadChatMessage()));
        else if (m_route == kNotifications)
            m_counter->setCounter(clampCount(ChatHelper::countUnreadNotification()));
    });
}

QString IconBadgeNews::badgeText() const
{
    if (count() < 1) return {};
    if (m_route == kMoments) return QStringLiteral("N");
    if (m_route == kHome || m_route == kNotifications) return QString::number(count());
    return {};
}

// A badge outranks the colour given to the constructor, which in turn outranks the theme's.
QColor IconBadgeNews::iconColor() const
{
    if (!badgeText().isEmpty()) return palette().color(QPalette::WindowText);
    if (m_color.isValid()) return m_color;
    if (m_useThemeColor) return AppTheme::current().iconColor;
    return QColor(0, 0, 0, 97); // black at 38 %
}

void IconBadgeNews::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(IconFont::font(m_icon.family, SizeConfig::icon));
    p.setPen(iconColor());
    // The glyph sits low and left, leaving the top right to the badge.
    const int glyph = SizeConfig::iconTarget - SizeConfig::gapTiny;
    p.drawText(QRect(0, SizeConfig::gapTiny, glyph, glyph), Qt::AlignCenter, IconFont::text(m_icon));
    const QString badge = badgeText();
    if (!badge.isEmpty()) paint::countBadge(p, QPointF(width(), 0), badge, font());
}

} // namespace kx
