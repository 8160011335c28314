/*
 * Lays a dimmed, input-catching layer with a centred panel over a window and lets a coroutine wait
 * for its answer. showDialog() ties three things together: the DialogLayer widget, a route on the
 * navigator and a blocking layer on the overlay. Closing goes through the route: closeDialog(), a
 * barrier click or Escape ends in DialogLayer::close(), which finishes the route with the result.
 * The callback registered with the route takes the layer off the overlay and deletes it. The
 * default panel colour is one static value shared by all dialogs.
 */
#include "platform/dialogs.h"

#include "platform/overlay.h"
#include "registry.h"
#include "spawn.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kx {
namespace {

// The panel behind the content: rounded, filled with the dialog colour.
class DialogPanel : public QWidget {
public:
    DialogPanel(const DialogOptions &o, QWidget *parent)
        : QWidget(parent)
        , m_options(o)
    {
        setObjectName(QStringLiteral("kxDialogPanel"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_options.panelBackground) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The default colour is looked up at each paint, not stored, so an open panel takes on a
        // new one with a plain update().
        p.setBrush(m_options.background.isValid() ? m_options.background : DialogLayer::panelColor());
        p.drawRoundedRect(rect(), m_options.cornerRadius, m_options.cornerRadius);
    }

private:
    DialogOptions m_options;
};

} // namespace

// The panel is built from the parameter `options` because m_panel is declared, and so initialised,
// before m_options.
DialogLayer::DialogLayer(QWidget *content, const DialogOptions &options, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_panel(new DialogPanel(options, this))
    , m_options(options)
{
    setObjectName(QStringLiteral("kxDialogLayer"));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // Content that grows once shown (a loaded picture, added rows) gets room.
    m_panel->installEventFilter(this);
    // Size changes inside the content show up as LayoutRequest events on either widget, which
    // eventFilter() answers with a new layoutPanel().
    content->installEventFilter(this);
}

bool DialogLayer::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_panel || watched == m_content) && event->type() == QEvent::LayoutRequest) {
        // The panel's layout keeps the content's old hint until told.
        if (watched == m_content && m_panel->layout()) m_panel->layout()->invalidate();
        layoutPanel();
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
QColor &panelColorInForce()
{
    static QColor color(0xEE, 0xEE, 0xEE);
    return color;
}
} // namespace

void DialogLayer::setPanelColor(const QColor &color)
{
    if (panelColorInForce() == color) return;
    panelColorInForce() = color;
    // DialogPanel is private to this source, so open panels are found by the object name its
    // constructor sets; the two strings must stay equal.
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("kxDialogPanel")) w->update();
}

QColor DialogLayer::panelColor() { return panelColorInForce(); }

DialogLayer *DialogLayer::of(const QWidget *inside)
{
    // Starts at the widget itself, so a layer finds itself, and stops at the nearest one. A null
    // widget gives nullptr.
    for (const QWidget *w = inside; w; w = w->parentWidget())
        if (auto *d = qobject_cast<const DialogLayer *>(w)) return const_cast<DialogLayer *>(d);
    return nullptr;
}

void DialogLayer::close(const QVariant &result)
{
    // The route is set by showDialog(); a layer that was built but not shown has none to finish.
    if (!m_route) return;
    Navigator::finishRoute(m_navigator, m_route, result);
}

void DialogLayer::dismiss()
{
    if (m_options.barrierDismissible) close();
}

void DialogLayer::layoutPanel()
{
    const int maxW = std::max(0, width() - 2 * m_options.horizontalInset);
    const int maxH = std::max(0, height() - 2 * m_options.verticalInset);
    int w = maxW;
    if (!m_options.fullWidth) {
        const QSize hint = m_panel->sizeHint().expandedTo(m_panel->minimumSizeHint());
        // The available width wins over minWidth. With side insets of 40 and minWidth 280, a 1000
        // px window and a hint of 200 give a panel 280 wide at x = 360, but a 300 px window leaves
        // only 220.
        w = std::min(maxW, std::max(hint.width(), m_options.minWidth));
    }
    int h = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(w) : m_panel->sizeHint().height();
    if (m_panel->layout() && m_panel->layout()->hasHeightForWidth()) h = m_panel->layout()->totalHeightForWidth(w);
    // The content's minimum height is respected only up to the space between the insets; a taller
    // panel is cut to maxH.
    h = std::min(maxH, std::max(h, m_panel->minimumSizeHint().height()));
    m_panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void DialogLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_options.barrierColor);
}

void DialogLayer::resizeEvent(QResizeEvent *) { layoutPanel(); }

void DialogLayer::mousePressEvent(QMouseEvent *event)
{
    // Clicks that the panel's content ignores bubble up to this layer, so the position decides
    // whether the barrier was hit. Accepting the event in both cases keeps it from travelling on
    // to the layer's parent.
    if (!m_panel->geometry().contains(event->position().toPoint())) dismiss();
    event->accept();
}

void DialogLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        // Accepted even when the dialog is not dismissible, so that Escape does not travel on to a
        // parent.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The task runs at once up to its await, and `options` is a reference that is read only before
// that point, so a temporary is enough.
QCoro::Task<QVariant> showDialog(QWidget *context, QWidget *content, const DialogOptions &options)
{
    if (!context) context = Registry::instance().context();
    Overlay *overlay = Overlay::of(context);
    if (!overlay) {
        // The dialog owns the content even when there is no overlay to show it on; the caller gets
        // the same invalid QVariant as for a dismissal.
        delete content;
        co_return QVariant();
    }
    auto *layer = new DialogLayer(content, options);
    layer->m_navigator = Registry::instance().navigatorOf(context);
    QPointer<DialogLayer> guard(layer);
    QPointer<Overlay> overlayGuard(overlay);
    // The callback holds QPointers because the layer or the overlay may be destroyed before it
    // runs. deleteLater() lets a handler inside the dialog that closed it return first.
    layer->m_route = Navigator::pushDialogRoute(layer->m_navigator, layer, RouteSettings{options.routeName, {}},
                                                [guard, overlayGuard] {
                                                    if (!guard) return;
                                                    if (overlayGuard) overlayGuard->removeBlockingLayer(guard);
                                                    guard->deleteLater();
                                                });
    // The coroutine keeps its own copy, so the wait does not depend on a layer the callback
    // deletes.
    RoutePtr route = layer->m_route;
    overlay->addBlockingLayer(layer);
    layer->layoutPanel();
    // Escape reaches the layer from anywhere inside it.
    layer->setFocus(Qt::OtherFocusReason);
    co_return co_await Navigator::result(route);
}

void showFullWindowPage(QWidget *opener, QWidget *page, const QString &routeName)
{
    DialogOptions options = DialogOptions::fullWindow(routeName);
    options.panelBackground = false; // the page paints its own, in the theme in force
    const QPointer<QWidget> shown(page);
    // showDialog() has run up to its wait when this returns: the page is either inside its layer
    // or already deleted for lack of an overlay, which `shown` reveals.
    spawn(opener, showDialog(opener, page, options));
    if (!shown) return; // no window to show it in
    // Escape reaches the page's own back handling: the layer hands the focus
    // on to it, also when a dialog above it closes.
    page->setFocusPolicy(Qt::StrongFocus);
    if (DialogLayer *layer = DialogLayer::of(page)) {
        layer->setFocusProxy(page);
        layer->setFocus(Qt::OtherFocusReason);
    }
}

bool closeDialog(const QWidget *inside, const QVariant &result)
{
    DialogLayer *d = DialogLayer::of(inside);
    if (!d) return false;
    d->close(result);
    return true;
}

DialogLayer *topDialog(QWidget *context)
{
    if (!context) context = Registry::instance().context();
    Overlay *overlay = Overlay::of(context);
    // Null also when the topmost blocking layer is not a dialog, even if a dialog lies beneath it.
    return overlay ? qobject_cast<DialogLayer *>(overlay->topBlockingLayer()) : nullptr;
}

} // namespace kx
