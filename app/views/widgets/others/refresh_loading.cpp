#include "views/widgets/others/refresh_loading.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "views/paint/painters.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kx {
namespace {

// A small ring in the app's blue, stroke 2.5.
class Ring : public QWidget {
public:
    explicit Ring(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kxRefreshLoadingRing"));
        setFixedSize(SizeConfig::iconTarget, SizeConfig::iconTarget);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const qreal inset = SizeConfig::gapTiny;
        paint::spinnerRing(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), AppTheme::primary, 2.5, 90);
    }
};

} // namespace

RefreshLoading::RefreshLoading(QWidget *child, bool loading, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_alignment(alignment)
    , m_ring(new Ring(this))
{
    setObjectName(QStringLiteral("kxRefreshLoading"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    m_scroll = qobject_cast<QAbstractScrollArea *>(child);
    QWidget *surface = m_scroll ? m_scroll->viewport() : child;
    surface->installEventFilter(this);
    setLoading(loading);
}

void RefreshLoading::setLoading(bool loading)
{
    m_loading = loading;
    m_ring->setVisible(loading);
    placeRing();
    if (loading) m_ring->raise();
}

bool RefreshLoading::atTop() const
{
    return !m_scroll || m_scroll->verticalScrollBar()->value() == m_scroll->verticalScrollBar()->minimum();
}

void RefreshLoading::placeRing()
{
    int x = (width() - m_ring->width()) / 2;
    if (m_alignment & Qt::AlignLeft)
        x = 0;
    else if (m_alignment & Qt::AlignRight)
        x = width() - m_ring->width();
    m_ring->move(x, kLoadingTop);
}

void RefreshLoading::resizeEvent(QResizeEvent *) { placeRing(); }

bool RefreshLoading::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        m_pulling = e->button() == Qt::LeftButton && atTop();
        m_pullStart = e->position().y();
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (m_pulling && e->position().y() - m_pullStart >= kPullDistance) Q_EMIT refreshRequested();
        m_pulling = false;
        break;
    }
    default: break;
    }
    return false;
}

} // namespace kx
