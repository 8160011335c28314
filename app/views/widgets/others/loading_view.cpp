/*
 * Paints four busy indicators, which differ in what drives them. LoadingView and DotsIndicator run
 * one endless animation whose value is read while painting. LoadingCover advances an angle with a
 * timer that runs while it is shown, and follows its page through an event filter.
 * JumpingDotsSpinner has one animation per dot, chained through their finished signals so that the
 * cycle restarts itself.
 */
#include "views/widgets/others/loading_view.h"

#include "config/app_theme.h"
#include "views/paint/painters.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QVariantAnimation>
#include <QtMath>

namespace kx {

LoadingView::LoadingView(int diameter, int inset, int blur, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_inset(inset)
    , m_blur(blur)
    , m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("kxLoadingView"));
    // Clicks pass through to whatever lies beneath the spinner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Room for the shadow around the circle.
    setFixedSize(diameter + 2 * blur, diameter + 2 * blur);
    m_turn->setStartValue(0);
    // 360 is the same angle as 0, so the endless loop shows no jump.
    m_turn->setEndValue(360);
    m_turn->setDuration(kTurnMs);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_turn->start();
}

void LoadingView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(m_blur, m_blur, m_diameter, m_diameter);
    if (m_blur > 0) {
        // A soft shadow: rings fading outwards.
        p.setPen(Qt::NoPen);
        // The discs overlap, so the shadow is darkest at the circle. With a blur of 4 each has
        // alpha 10, and four lie over one another at the edge but just one at the rim. The white
        // circle then hides their middle.
        for (int i = m_blur; i > 0; --i) {
            p.setBrush(QColor(0, 0, 0, 40 / m_blur));
            p.drawEllipse(circle.adjusted(-i, -i + 1, i, i + 1));
        }
        p.setBrush(Qt::white);
        p.drawEllipse(circle);
    }
    const qreal in = m_inset;
    paint::spinnerRing(p, circle.adjusted(in, in, -in, -in), AppTheme::primary, 1.3, -m_turn->currentValue().toInt());
}

LoadingCover::LoadingCover(QWidget *page)
    : QWidget(page)
{
    setObjectName(QStringLiteral("loadingOverlay"));
    setAttribute(Qt::WA_StyledBackground);
    // An explicit hide keeps the cover from appearing together with its page when the page is
    // shown.
    hide();
    if (page) page->installEventFilter(this);
}

// The geometry is set before showing so the cover appears at full size. raise() is needed each
// time because children added to the page since then would lie above it.
void LoadingCover::setCovering(bool on)
{
    if (QWidget *page = parentWidget()) setGeometry(page->rect());
    setVisible(on);
    if (on) raise();
}

bool LoadingCover::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and goes on to the page.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// At 8 degrees every 16 ms a turn takes 45 steps, about 720 ms. The angle is kept while hidden, so
// the ring goes on from where it stopped.
void LoadingCover::showEvent(QShowEvent *) { m_timer = startTimer(16); }

void LoadingCover::hideEvent(QHideEvent *)
{
    if (m_timer) killTimer(m_timer);
    m_timer = 0;
}

void LoadingCover::timerEvent(QTimerEvent *)
{
    m_angle = (m_angle + 8) % 360;
    update();
}

void LoadingCover::paintEvent(QPaintEvent *)
{
    // The style sheet's half-opaque colour, then the ring.
    QStyleOption option;
    // A subclass with its own paintEvent has to draw its style sheet background itself.
    option.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(QPointF(width() / 2.0 - 18, height() / 2.0 - 18), QSizeF(36, 36));
    paint::spinnerRing(p, ring, Qt::white, 4, m_angle);
}

DotsIndicator::DotsIndicator(int size, const QColor &fill, const QColor &border, int periodMs, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_fill(fill)
    , m_border(border)
    , m_phase(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("kxDotsIndicator"));
    setFixedSize(size, size);
    m_phase->setStartValue(-M_PI);
    m_phase->setEndValue(M_PI);
    m_phase->setDuration(periodMs);
    m_phase->setLoopCount(-1);
    connect(m_phase, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_phase->start();
}

// At t = 0.5 the middle dot has scale 0 and its neighbours about 0.48. The absolute sine repeats
// after pi, so a dot swells twice per period, and it has equal values at both ends, so the loop
// has no seam.
qreal DotsIndicator::dotScale(int i) const
{
    const qreal t = m_phase->currentValue().toReal();
    return std::abs(std::sin(t - 0.5 * i));
}

void DotsIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dot = m_size / 4.0;
    const qreal gap = m_size / 8.0;
    // Three quarters plus two eighths make the full size: at size 32 the dots are 8 wide, the gaps
    // 4 and the row 32, so x starts at 0.
    const qreal rowWidth = 3 * dot + 2 * gap;
    qreal x = (m_size - rowWidth) / 2;
    const qreal cy = m_size / 2.0;
    for (int i = 0; i < 3; ++i) {
        const qreal r = dot / 2 * dotScale(i);
        p.setPen(QPen(m_border, m_size / 32.0));
        p.setBrush(m_fill);
        p.drawEllipse(QPointF(x + dot / 2, cy), r, r);
        x += dot + gap;
    }
}

JumpingDotsSpinner::JumpingDotsSpinner(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxJumpingDots"));
    QFont f = font();
    f.setPixelSize(kDotFont);
    setFont(f);
    setFixedHeight(kRowHeight);
    setMinimumWidth(QFontMetrics(f).horizontalAdvance(QStringLiteral("...")) * 2);
    for (int i = 0; i < kDots; ++i) {
        auto *a = new QVariantAnimation(this);
        a->setStartValue(0.0);
        a->setEndValue(qreal(kJumpHeight));
        a->setDuration(kStepMs);
        connect(a, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        // Dot 0 rises from 0 to 250 ms, dot 1 to 500 and dot 2 to 750; when dot 2 has landed at
        // 1000 ms, dot 0 starts again. The direction tells whether a dot has reached the top or
        // the ground.
        connect(a, &QVariantAnimation::finished, this, [this, i, a] {
            if (a->direction() == QAbstractAnimation::Forward) {
                // At the top: fall back, and the next dot rises.
                a->setDirection(QAbstractAnimation::Backward);
                a->start();
                if (i + 1 < kDots) rise(i + 1);
            } else if (i == kDots - 1) {
                rise(0);
            }
        });
        m_jumps[i] = a;
    }
    // Must follow the loop, since the chain reaches into m_jumps for the later dots.
    rise(0);
}

// Stopping first makes the dot start from the ground; stop() does not emit finished, so it cannot
// set off the chain.
void JumpingDotsSpinner::rise(int dot)
{
    QVariantAnimation *a = m_jumps[dot];
    a->stop();
    a->setDirection(QAbstractAnimation::Forward);
    a->start();
}

qreal JumpingDotsSpinner::offset(int dot) const
{
    const QVariantAnimation *a = m_jumps[dot];
    return a->state() == QAbstractAnimation::Running ? a->currentValue().toReal() : 0.0;
}

void JumpingDotsSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF fm(font());
    const qreal dotWidth = fm.horizontalAdvance(QLatin1Char('.'));
    qreal x = (width() - kDots * dotWidth) / 2;
    for (int i = 0; i < kDots; ++i) {
        // Each dot stands in a box 20 + offset high, at the row's bottom.
        const qreal baseline = height() - (height() - kDotFont) / 2.0 - offset(i) - fm.descent();
        p.drawText(QPointF(x, baseline), QStringLiteral("."));
        x += dotWidth;
    }
}

} // namespace kx
