#include "views/widgets/others/refresh_loading.h"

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
        setFixedSize(32, 32);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x00, 0x9D, 0xDC), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(rect()).adjusted(4, 4, -4, -4), 90 * 16, 270 * 16);
    }
};

} // namespace

RefreshLoading::RefreshLoading(QWidget *child, std::function<void()> onRefresh, bool loading, Qt::Alignment alignment,
                               QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_onRefresh(std::move(onRefresh))
    , m_alignment(alignment)
    , m_ring(new Ring(this))
{
    setObjectName(QStringLiteral("kxRefreshLoading"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    m_scroll = qobject_cast<QAbstractScrollArea *>(child);
    QWidget *surface = m_scroll ? m_scroll->viewport() : child;
    if (m_onRefresh) surface->installEventFilter(this);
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
        if (m_pulling && e->position().y() - m_pullStart >= kPullDistance && m_onRefresh) m_onRefresh();
        m_pulling = false;
        break;
    }
    default: break;
    }
    return false;
}

} // namespace kx
