#include "views/widgets/others/icon_badge_news.h"

#include "models/data.h"

#include <QPainter>

namespace kx {
namespace {
IconBadgeNews::UnreadCounter &counter()
{
    static IconBadgeNews::UnreadCounter c;
    return c;
}
} // namespace

void IconBadgeNews::setUnreadCounter(UnreadCounter c) { counter() = std::move(c); }

IconBadgeNews::IconBadgeNews(const QString &route, const IconData &icon, bool useThemeColor, const QColor &color,
                             QWidget *parent)
    : QWidget(parent)
    , m_route(route)
    , m_icon(icon)
    , m_useThemeColor(useThemeColor)
    , m_color(color)
{
    setObjectName(QStringLiteral("kxIconBadgeNews"));
    setFixedSize(32, 32);
    if (m_route == QLatin1String("/moments"))
        m_count = int(Data::newMoments());
    else
        recount();
}

void IconBadgeNews::recount()
{
    if (m_route != QLatin1String("/home") && m_route != QLatin1String("/chat_notification")) return;
    m_count = counter() ? counter()(m_route) : 0;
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
    p.setFont(IconFont::font(m_icon.family, 24));
    p.setPen(m_useThemeColor ? palette().color(QPalette::WindowText) : m_color);
    p.drawText(QRect(0, 4, 28, 28), Qt::AlignCenter, IconFont::text(m_icon));
    const QString badge = badgeText();
    if (badge.isEmpty()) return;
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    const int w = std::max(16, QFontMetrics(f).horizontalAdvance(badge) + 8);
    const QRect r(width() - w, 0, w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF0, 0x34, 0x3E));
    p.drawRoundedRect(r, 8, 8);
    p.setPen(Qt::white);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, badge);
}

} // namespace kx
