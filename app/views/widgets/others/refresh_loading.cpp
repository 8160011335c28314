/*
 * Wraps a list and turns four gestures into one signal, refreshRequested. The button, F5, a mouse
 * pull and the wheel all end in requestRefresh(), which drops requests while the wrapper is not
 * refreshable or a refresh is running. The host answers the signal with finishRefresh(), which
 * hides the ring and allows the next request. The loading view is separate state under
 * setLoading(). Both indicators float over the layout, so place() positions them by hand after
 * each resize.
 */
#include "views/widgets/others/refresh_loading.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "platform/icon_font.h"
#include "views/paint/painters.h"
#include "views/widgets/others/loading_view.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace kx {
namespace {

constexpr int kRefreshDiameter = 40;
constexpr int kRefreshInset = 10;
constexpr int kLoadingBlur = 6;

// The pull-to-refresh ring, stroke 2.5, turning while a refresh runs.
class PullRing : public QWidget {
public:
    explicit PullRing(QWidget *parent)
        : QWidget(parent)
        , m_turn(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("kxRefreshLoadingRing"));
        setFixedSize(SizeConfig::iconTarget, SizeConfig::iconTarget);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_turn->setStartValue(0);
        m_turn->setEndValue(360);
        m_turn->setDuration(LoadingView::kTurnMs);
        m_turn->setLoopCount(-1);
        connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    void setRunning(bool on)
    {
        setVisible(on);
        if (on)
            m_turn->start();
        else
            m_turn->stop();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Base));
        // The disc gives the ring a plain ground over the list; it is drawn one pixel in to leave
        // room for its smoothed edge.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        const qreal inset = SizeConfig::gapSmall;
        // The angle runs from 90 down to -270, one full turn, so the endless loop starts again
        // without a jump.
        paint::spinnerRing(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), AppTheme::primary, 2.5,
                           90 - m_turn->currentValue().toInt());
    }

private:
    QVariantAnimation *m_turn;
};

} // namespace

RefreshLoading::RefreshLoading(QWidget *child, bool loading, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_alignment(alignment)
    , m_loadingView(new LoadingView(kRefreshDiameter, kRefreshInset, kLoadingBlur, this))
    , m_pull(new PullRing(this))
    , m_button(new QToolButton(this))
{
    setObjectName(QStringLiteral("kxRefreshLoading"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The button stands in a strip of its own above the list: floating over
    // the list it covered the end of the first row.
    auto *strip = new QHBoxLayout;
    strip->setContentsMargins(0, 0, SizeConfig::gapTiny, 0);
    strip->addStretch();
    strip->addWidget(m_button);
    layout->addLayout(strip);
    layout->addWidget(child);
    // Null when the child is no scroll area itself; the child is then watched directly and atTop()
    // is true until setScrollArea() names a list.
    m_scroll = qobject_cast<QAbstractScrollArea *>(child);
    // A scroll area gets its mouse and wheel events on the viewport, so the filter has to sit
    // there.
    QWidget *surface = m_scroll ? m_scroll->viewport() : child;
    surface->installEventFilter(this);

    m_button->setObjectName(QStringLiteral("kxRefreshButton"));
    m_button->setAutoRaise(true);
    // The glyph takes the ink of the theme in force, also after a change.
    auto paintButton = [this] {
        m_button->setIcon(IconFont::icon(Icons::refresh, AppTheme::current().iconColor, SizeConfig::iconSmall));
    };
    paintButton();
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, paintButton);
    m_button->setFocusPolicy(Qt::NoFocus);
    // Hidden until setRefreshable(true), which also creates the F5 shortcut.
    m_button->setVisible(false);
    connect(m_button, &QToolButton::clicked, this, &RefreshLoading::requestRefresh);

    static_cast<PullRing *>(m_pull)->setRunning(false);
    setLoading(loading);
}

void RefreshLoading::setRefreshable(bool refreshable)
{
    m_refreshable = refreshable;
    m_button->setVisible(refreshable);
    // Only a refreshable wrapper takes F5: otherwise the key stays with its host.
    if (refreshable && !m_f5) {
        // The shortcut is a child of the scope widget and is destroyed with it; m_f5 is a QPointer
        // and then reads null instead of dangling.
        m_f5 = new QShortcut(QKeySequence(Qt::Key_F5), m_keyScope ? m_keyScope.data() : this);
        // The key works only while the focus is in the shortcut's parent or below it, which is
        // what makes that parent the scope.
        m_f5->setContext(Qt::WidgetWithChildrenShortcut);
        connect(m_f5, &QShortcut::activated, this, &RefreshLoading::requestRefresh);
    } else if (!refreshable) {
        delete m_f5;
        m_f5 = nullptr;
    }
}

void RefreshLoading::setKeyScope(QWidget *scope)
{
    // A null scope falls back to this wrapper.
    m_keyScope = scope;
    // The shortcut moves: a second F5 on the same focus would make both ambiguous.
    if (!m_f5) return;
    // Deleting it also empties the QPointer, so the call below finds no shortcut and makes one on
    // the new scope. A shortcut exists only while refreshable, so the flag passed on is true.
    delete m_f5;
    setRefreshable(m_refreshable);
}

void RefreshLoading::requestRefresh()
{
    if (!m_refreshable || m_refreshing) return;
    // Flag and ring are set before the signal, so a host that calls finishRefresh() straight from
    // its handler leaves both switched off.
    m_refreshing = true;
    m_overscroll = 0;
    static_cast<PullRing *>(m_pull)->setRunning(true);
    // The child joined this widget after the ring was made and so stacks above it until the ring
    // is raised.
    m_pull->raise();
    place();
    Q_EMIT refreshRequested();
}

void RefreshLoading::setScrollArea(QAbstractScrollArea *scroll)
{
    if (!scroll || scroll == m_scroll) return;
    (m_scroll ? static_cast<QWidget *>(m_scroll->viewport()) : m_child)->removeEventFilter(this);
    m_scroll = scroll;
    m_scroll->viewport()->installEventFilter(this);
}

void RefreshLoading::finishRefresh()
{
    m_refreshing = false;
    static_cast<PullRing *>(m_pull)->setRunning(false);
}

void RefreshLoading::setLoading(bool loading)
{
    m_loading = loading;
    m_loadingView->setVisible(loading);
    place();
    if (loading) m_loadingView->raise();
}

bool RefreshLoading::atTop() const
{
    // Compared with the bar's minimum, as a scroll range need not start at 0.
    return !m_scroll || m_scroll->verticalScrollBar()->value() == m_scroll->verticalScrollBar()->minimum();
}

void RefreshLoading::place()
{
    // The loading view stands in the area from 50 below the top.
    int x = (width() - m_loadingView->width()) / 2;
    if (m_alignment & Qt::AlignLeft)
        x = 0;
    else if (m_alignment & Qt::AlignRight)
        x = width() - m_loadingView->width();
    int y = kLoadingTop;
    if (m_alignment & Qt::AlignBottom)
        y = height() - m_loadingView->height();
    else if (m_alignment & Qt::AlignVCenter)
        y = kLoadingTop + (height() - kLoadingTop - m_loadingView->height()) / 2;
    m_loadingView->move(x, y);
    m_pull->move((width() - m_pull->width()) / 2, SizeConfig::gapSmall);
}

void RefreshLoading::resizeEvent(QResizeEvent *) { place(); }

bool RefreshLoading::eventFilter(QObject *, QEvent *event)
{
    // The filter only observes: it returns false on every path, so the list still handles its own
    // presses and scrolling.
    if (!m_refreshable) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        // A pull counts only when the list is at its top at the moment of the press; scrolling up
        // to the top during the drag does not make it one.
        m_pulling = e->button() == Qt::LeftButton && atTop();
        m_pullStart = e->position().y();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        // Only the net distance at the release matters: pressed at y 100, a release at 160 asks
        // for a refresh and one at 159 does not.
        if (m_pulling && e->position().y() - m_pullStart >= kPullDistance) requestRefresh();
        m_pulling = false;
        break;
    }
    case QEvent::Wheel: {
        auto *e = static_cast<QWheelEvent *>(event);
        const int up = e->angleDelta().y();
        // The filter runs before the list scrolls, so the notch that brings the list to its top
        // still finds it below and resets the sum. Counting begins with the next notch; at the
        // usual 120 a notch, the second one reaches 240.
        if (up > 0 && atTop()) {
            m_overscroll += up;
            if (m_overscroll >= kWheelOverscroll) requestRefresh();
        } else {
            m_overscroll = 0;
        }
        break;
    }
    default: break;
    }
    return false;
}

} // namespace kx
