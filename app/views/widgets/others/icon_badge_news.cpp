#include "views/widgets/others/icon_badge_news.h"

#include "models/data.h"
#include "views/paint/painters.h"

#include <QPainter>

namespace kx {
namespace {
const IconBadgeNews::UnreadCounter *&counter()
{
    static const IconBadgeNews::UnreadCounter *c = nullptr;
    return c;
}
} // namespace

void IconBadgeNews::setUnreadCounter(const UnreadCounter *c) { counter() = c; }

IconBadgeNews::IconBadgeNews(const QString &route, const IconData &icon, bool useThemeColor, const QColor &color,
                             QWidget *parent)
    : QWidget(parent)
    , m_route(route)
    , m_icon(icon)
    , m_useThemeColor(useThemeColor)
    , m_color(color)
{
    setObjectName(QStringLiteral("kxIconBadgeNews"));
    setFixedSize(SizeConfig::iconTarget, SizeConfig::iconTarget);
    if (m_route == QLatin1String("/moments"))
        m_count = int(Data::newMoments());
    else
        recount();
}

void IconBadgeNews::recount()
{
    if (m_route != QLatin1String("/home") && m_route != QLatin1String("/chat_notification")) return;
    m_count = counter() ? counter()->unreadCount(m_route) : 0;
    update();
}

void IconBadgeNews::setNewMoments(qint64 count)
{
    if (m_route != QLatin1String("/moments")) return;
    m_count = int(count);
    update();
}

QString IconBadgeNews::badgeText() const
{
    if (m_count < 1) return {};
    return m_route == QLatin1String("/moments") ? QStringLiteral("N") : QString::number(m_count);
}

void IconBadgeNews::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(IconFont::font(m_icon.family, SizeConfig::icon));
    p.setPen(m_useThemeColor ? palette().color(QPalette::WindowText) : m_color);
    // The glyph sits low and left, leaving the top right to the badge.
    const int glyph = SizeConfig::iconTarget - SizeConfig::gapTiny;
    p.drawText(QRect(0, SizeConfig::gapTiny, glyph, glyph), Qt::AlignCenter, IconFont::text(m_icon));
    const QString badge = badgeText();
    if (!badge.isEmpty()) paint::countBadge(p, QPointF(width(), 0), badge, font());
}

} // namespace kx
