/*
 * Opens and closes a pop-over for a wrapped anchor widget. A left click released on the container
 * builds a Layer, hands it to the window's Overlay, lets the host fill the panel through populate,
 * and only then measures the content and places panel and pointer. The layer reports presses and
 * Escape back to closeOverlay(). m_layer is the single record of being open: it is set before
 * populate and cleared before the layer is taken down.
 */
#include "views/widgets/others/overlay_container.h"

#include "platform/overlay.h"
#include "views/paint/painters.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kx {

QString toString(OverlayPosition) { return QStringLiteral("OverlayPosition.TOP"); }

OverlayGeometry OverlayGeometry::compute(const QRect &anchor, int windowWidth, int panelWidth, int height,
                                         int contentHeight)
{
    OverlayGeometry g;
    // The panel is right-aligned to the window whatever the anchor; only the
    // pointer follows the anchor.
    g.panel = QRect(windowWidth - panelWidth, anchor.top() - height, panelWidth, contentHeight);
    // Adding the panel's left edge back below cancels the panel width, so the pointer lands at the
    // anchor's left plus 1. With a window of 400, a panel of 360 by 70, height 90 and an anchor at
    // (100, 500), the panel starts at (40, 410), pointerLeft is 100 - 35 - 4 = 61, the pointer is
    // at (101, 479) and its tip at (111, 487).
    const int pointerLeft = anchor.left() - (windowWidth - panelWidth - 5) - 4; // in the panel
    g.pointer = QPoint(g.panel.left() + pointerLeft, g.panel.bottom() + 1 + 9 - kPointerBox);
    g.pointerTip = g.pointer + QPoint(10, 8);
    return g;
}

namespace {

// The downward pointer under the panel: 20 wide and 8 high, wider than its
// box, so its box does not clip it.
class Pointer : public QWidget {
public:
    explicit Pointer(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kxOverlayPointer"));
        // A press on the pointer falls through to the layer and closes the pop-over like one
        // beside it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(2 * OverlayGeometry::kPointerBox, OverlayGeometry::kPointerBox);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paint::overlayPointer(p, QPointF(0, 0), Qt::black);
    }
};

// Covers the window; a click that reaches it closes the pop-over.
class Layer : public QWidget {
public:
    explicit Layer(OverlayContainer *owner)
        : m_owner(owner)
    {
        setObjectName(QStringLiteral("kxOverlayLayer"));
        panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("kxOverlayPanel"));
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(0, 0, 0, 0);
        pointer = new Pointer(this);
    }
    QWidget *panel;
    QWidget *pointer;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        // Queued, so the layer is not taken down inside its own event handler; the QPointer covers
        // an owner that has gone before the press.
        if (m_owner) QMetaObject::invokeMethod(m_owner.data(), &OverlayContainer::closeOverlay, Qt::QueuedConnection);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && m_owner)
            QMetaObject::invokeMethod(m_owner.data(), &OverlayContainer::closeOverlay, Qt::QueuedConnection);
    }

private:
    QPointer<OverlayContainer> m_owner;
};

} // namespace

OverlayContainer::OverlayContainer(QWidget *anchor, int panelWidth, int height, OverlayPosition position,
                                   QWidget *parent)
    : QWidget(parent)
    , m_anchor(anchor)
    , m_panelWidth(panelWidth)
    , m_height(height)
    , m_position(position)
{
    setObjectName(QStringLiteral("kxOverlayContainer"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (anchor) {
        l->addWidget(anchor);
        // Clicks on the anchor's own parts open the pop-over too.
        anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

// The layer knows the container as its owner, not as its parent, so it would not go with the
// container by itself.
OverlayContainer::~OverlayContainer() { closeOverlay(); }

QWidget *OverlayContainer::panel() const { return m_layer ? static_cast<Layer *>(m_layer.data())->panel : nullptr; }

QWidget *OverlayContainer::pointer() const { return m_layer ? static_cast<Layer *>(m_layer.data())->pointer : nullptr; }

void OverlayContainer::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the container before the release opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openOverlay();
}

void OverlayContainer::openOverlay()
{
    if (m_layer) return;
    Overlay *overlay = Overlay::of(this);
    if (!overlay) return;
    auto *layer = new Layer(this);
    // Set before populate, so that a handler can already use panel() or call closeOverlay(). Such
    // a close frees the layer later, not at once, so the local pointer stays valid until the check
    // below.
    m_layer = layer;
    overlay->addBlockingLayer(layer);
    Q_EMIT populate(layer->panel);
    if (!m_layer) return; // closed while being filled
    // What the host added shows at once, and counts for the panel's height.
    for (QWidget *w : layer->panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
    layer->panel->layout()->activate();
    // The container's own rectangle goes through global coordinates, because container and overlay
    // need not be parent and child.
    const QRect anchor(overlay->mapFromGlobal(mapToGlobal(QPoint(0, 0))), size());
    const int contentHeight = layer->panel->layout()->sizeHint().height();
    const OverlayGeometry g = OverlayGeometry::compute(anchor, overlay->width(), m_panelWidth, m_height, contentHeight);
    layer->panel->setGeometry(g.panel);
    layer->pointer->move(g.pointer);
    layer->pointer->raise();
}

void OverlayContainer::closeOverlay()
{
    if (!m_layer) return;
    QWidget *layer = m_layer;
    // Cleared first, so that a call coming back in during the removal finds the pop-over closed.
    m_layer = nullptr;
    if (Overlay *overlay = qobject_cast<Overlay *>(layer->parentWidget())) overlay->removeBlockingLayer(layer);
    // The call may come from a control inside the panel, whose handler must still return to a
    // living widget.
    layer->deleteLater();
}

} // namespace kx
