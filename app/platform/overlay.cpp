/*
 * Shows toasts and input-blocking layers in one child widget that covers a window and follows its
 * size. Toasts wait in a queue that a single coroutine empties, so one band shows at a time.
 * Blocking layers form a stack: while one is alive, an application-wide event filter swallows
 * keys, wheel and clicks meant for the rest of the window and hands stray focus back to the
 * topmost layer. Bands and layers are held through QPointer, so one deleted elsewhere reads as
 * null instead of dangling.
 */
#include "platform/overlay.h"

#include "platform/clock.h"
#include "spawn.h"

#include <QApplication>
#include <QChildEvent>
#include <QCoroTask>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>

namespace kx {

namespace {
constexpr int kSideMargin = 20;
constexpr int kPadding = 16;
} // namespace

ToastBand::ToastBand(const QString &text, const QColor &background, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_background(background)
{
    setObjectName(QStringLiteral("kxToastBand"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setObjectName(QStringLiteral("kxToastText"));
    // Without this QLabel guesses the format, and a message holding tags would be rendered as rich
    // text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    QFont f = m_label->font();
    f.setPointSize(16);
    m_label->setFont(f);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->addWidget(m_label);
}

QString ToastBand::text() const { return m_label->text(); }

void ToastBand::place(const QSize &size)
{
    const int width = std::max(0, size.width() - 2 * kSideMargin);
    const int height = m_label->heightForWidth(std::max(1, width - 2 * kPadding)) + 2 * kPadding;
    // In a 400 x 800 window the band is 400 - 40 = 360 wide, its text wraps at 360 - 32 = 328, and
    // this margin is 400 - 20 = 380. The lower edge then lies at 800 - 380 = 420, 20 below the
    // middle, and longer text grows upwards from there.
    const int bottomMargin = size.height() / 2 - kSideMargin;
    setGeometry(kSideMargin, size.height() - bottomMargin - height, width, height);
}

void ToastBand::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_background);
    // Fully rounded ends (radius 40, no more than half the height).
    const qreal r = std::min<qreal>(40, height() / 2.0);
    p.drawRoundedRect(rect(), r, r);
}

LoadingLayer::LoadingLayer(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxLoadingLayer"));
    setFocusPolicy(Qt::StrongFocus);
    m_timer = startTimer(50);
}

void LoadingLayer::timerEvent(QTimerEvent *)
{
    // Twelve steps of 30 degrees, 50 ms apart, make a full turn in about 600 ms.
    m_angle = (m_angle + 30) % 360;
    update();
}

void LoadingLayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 40));
    const QRectF ring(width() / 2.0 - 18, height() / 2.0 - 18, 36, 36);
    p.setPen(QPen(QColor(0x00, 0x9D, 0xDC), 4, Qt::SolidLine, Qt::RoundCap));
    // drawArc takes sixteenths of a degree and counts anticlockwise, so the negated angle turns
    // the 270-degree arc clockwise.
    p.drawArc(ring, -m_angle * 16, 270 * 16);
}

Overlay::LoadingHandle::LoadingHandle(LoadingLayer *layer)
    : m_layer(layer)
{}

Overlay::LoadingHandle::~LoadingHandle()
{
    // The layer may have gone with its window already; then there is nothing to undo.
    if (!m_layer) return;
    // Unregistering comes first so that input is released now, while deleteLater waits for the
    // event loop.
    if (auto *overlay = qobject_cast<Overlay *>(m_layer->parentWidget())) overlay->removeBlockingLayer(m_layer);
    m_layer->deleteLater();
}

Overlay::Overlay(QWidget *window)
    : QWidget(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("kxOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // The window's events tell the overlay about resizes and about new siblings that would cover
    // it.
    window->installEventFilter(this);
    setGeometry(window->rect());
    show();
    raise();
}

Overlay *Overlay::of(QWidget *context)
{
    if (!context) return nullptr;
    QWidget *window = context->window();
    // The window's direct children serve as the registry, so no separate table has to be kept in
    // step with closing windows.
    for (QObject *child : window->children()) {
        if (auto *o = qobject_cast<Overlay *>(child)) return o;
    }
    return new Overlay(window);
}

void Overlay::showToast(const QString &text, const QColor &background)
{
    m_queue.emplace_back(text, background);
    // A running loop reaches the new entry by itself; a second loop would show two bands at once.
    if (!m_running) runToasts();
}

void Overlay::runToasts()
{
    // Detached: the loop owns its progress and stops when the overlay goes.
    spawn(this, [](QPointer<Overlay> self) -> QCoro::Task<> {
        self->m_running = true;
        while (self && !self->m_queue.empty()) {
            auto [text, colour] = self->m_queue.front();
            self->m_queue.pop_front();
            auto *band = new ToastBand(text, colour, self);
            self->m_toast = band;
            band->place(self->size());
            band->show();
            band->raise();
            const bool passed = co_await kx::delay(std::chrono::milliseconds(kToastMs), self);
            // Leaves without touching `self` or `band`: the band is the overlay's child and is
            // destroyed with it.
            if (!passed) co_return;
            // This also clears m_toast, so currentToast() answers null once the last band is gone.
            delete band;
        }
        if (self) self->m_running = false;
    }(this));
}

void Overlay::relayout()
{
    if (!m_window) return;
    setGeometry(m_window->rect());
    if (m_toast) m_toast->place(size());
    for (const auto &layer : m_blocking)
        if (layer) layer->setGeometry(rect());
}

std::unique_ptr<Overlay::LoadingHandle> Overlay::showLoading()
{
    auto *layer = new LoadingLayer(this);
    addBlockingLayer(layer);
    return std::make_unique<LoadingHandle>(layer);
}

void Overlay::addBlockingLayer(QWidget *layer)
{
    layer->setParent(this);
    layer->setGeometry(rect());
    m_blocking.emplace_back(layer);
    // A change of parent hides a widget, so it is shown after setParent.
    layer->show();
    layer->raise();
    // A toast already on screen stays readable above the new layer.
    if (m_toast) m_toast->raise();
    layer->setFocus(Qt::OtherFocusReason);
    updateInputMode();
}

void Overlay::removeBlockingLayer(QWidget *layer)
{
    // Entries whose widget was deleted elsewhere are swept out in the same pass.
    m_blocking.erase(std::remove_if(m_blocking.begin(), m_blocking.end(),
                                    [layer](const QPointer<QWidget> &w) { return !w || w == layer; }),
                     m_blocking.end());
    if (layer) layer->hide();
    updateInputMode();
    // With A below B, removing B gives the focus to A.
    if (QWidget *top = topBlockingLayer()) top->setFocus(Qt::OtherFocusReason);
}

QWidget *Overlay::topBlockingLayer() const
{
    // The last layer added is the topmost; deleted ones are skipped.
    for (auto it = m_blocking.rbegin(); it != m_blocking.rend(); ++it)
        if (*it) return *it;
    return nullptr;
}

void Overlay::updateInputMode()
{
    const bool blocking = topBlockingLayer() != nullptr;
    // With nothing blocking, clicks must fall through the overlay to the pages below.
    setAttribute(Qt::WA_TransparentForMouseEvents, !blocking);
    // m_filtering remembers whether the filter is installed, so stacking a second layer does not
    // install it again.
    if (blocking && !m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    } else if (!blocking && m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
}

// True for input aimed at this window but outside the topmost blocking layer.
bool Overlay::blocks(QObject *receiver) const
{
    QWidget *top = topBlockingLayer();
    if (!top) return false;
    QWidget *w = nullptr;
    // A shortcut is no widget, so the widget that owns it decides whether it is blocked.
    if (receiver->isWidgetType())
        w = static_cast<QWidget *>(receiver);
    else if (auto *sc = qobject_cast<QShortcut *>(receiver))
        w = qobject_cast<QWidget *>(sc->parent());
    if (!w || w->window() != m_window) return false;
    // The top layer and its descendants get their input; lower layers are blocked like the pages.
    return w != top && !top->isAncestorOf(w);
}

bool Overlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize: relayout(); break;
        case QEvent::ChildAdded:
            // A new child is stacked on top, so the overlay raises itself again, except when the
            // child is the overlay.
            if (static_cast<QChildEvent *>(event)->child() != this) raise();
            break;
        default: break;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (blocks(watched)) return true;
        break;
    case QEvent::FocusIn:
        if (blocks(watched)) {
            // Swallowing FocusIn does not undo the focus change, so the focus has to be moved back
            // explicitly.
            if (QWidget *top = topBlockingLayer()) top->setFocus(Qt::OtherFocusReason);
            return true;
        }
        break;
    default: break;
    }
    return false;
}

} // namespace kx
