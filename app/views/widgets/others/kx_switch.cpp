#include "views/widgets/others/kx_switch.h"

#include "config/app_theme.h"
#include "config/size_config.h"

#include <QPainter>

namespace kx {

namespace {
// The track is as high as a small icon and about twice as long; the thumb
// stands a little over it.
constexpr int kSwitchTrackHeight = SizeConfig::iconSmall - SizeConfig::gapTiny;
constexpr int kSwitchWidth = 2 * SizeConfig::iconSmall;
constexpr int kSwitchHeight = SizeConfig::icon;
} // namespace

KxSwitch::KxSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A theme change repaints with the new inks.
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, qOverload<>(&QWidget::update));
}

QSize KxSwitch::sizeHint() const { return {kSwitchWidth + 2, kSwitchHeight}; }

void KxSwitch::paintEvent(QPaintEvent *)
{
    const ThemeData &theme = AppTheme::current();
    const bool on = isChecked();
    // The active ink: black at 87 % on a light page, the theme's icon ink on a dark one.
    const QColor active = theme.dark ? theme.iconColor : AppTheme::toggleActiveColor;
    QColor thumb = on ? active : (theme.dark ? QColor(0xBD, 0xBD, 0xBD) : QColor(0xFA, 0xFA, 0xFA));
    QColor track = on ? active : AppTheme::placeholderGrey;
    track.setAlphaF(on ? active.alphaF() * 0.5 : 0.5);
    if (!isEnabled()) {
        thumb.setAlphaF(thumb.alphaF() * 0.5);
        track.setAlphaF(track.alphaF() * 0.5);
    }

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 0, -1, 0);
    const qreal d = std::min<qreal>(area.height(), kSwitchHeight);
    const QRectF trackRect(area.left() + d / 2 - kSwitchTrackHeight / 2.0 + 2,
                           area.center().y() - kSwitchTrackHeight / 2.0, area.width() - d + kSwitchTrackHeight - 4,
                           kSwitchTrackHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(trackRect, kSwitchTrackHeight / 2.0, kSwitchTrackHeight / 2.0);
    const qreal x = on ? area.right() - d : area.left();
    const QRectF thumbRect(x, area.center().y() - d / 2, d, d);
    // A faint rim keeps the light thumb apart from a light page.
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(thumb);
    p.drawEllipse(thumbRect.adjusted(1, 1, -1, -1));
    if (hasFocus()) {
        QColor ring = theme.dark ? QColor(Qt::white) : QColor(Qt::black);
        ring.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(ring);
        p.drawEllipse(thumbRect.center(), d / 2, d / 2);
    }
}

} // namespace kx
