/*
 * Draws a rounded chip as a direct child of a window and keeps it in the corner as the window is
 * resized. The button only asks LiveLocation to stop; the chip goes when sharingChanged reports
 * false, so a stop from elsewhere removes it too.
 */
#include "views/widgets/map/live_location_indicator.h"

#include "locale/kx_localization.h"
#include "platform/icon_font.h"
#include "providers/live_location.h"
#include "spawn.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace kx {

LiveLocationIndicator *LiveLocationIndicator::attach(QWidget *window)
{
    // Callers must expect nullptr, both without a window and while nothing is shared.
    if (!window || !LiveLocation::instance().isSharing()) return nullptr;
    if (auto *existing = window->findChild<LiveLocationIndicator *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new LiveLocationIndicator(window);
}

LiveLocationIndicator::LiveLocationIndicator(QWidget *window)
    : QWidget(window)
{
    // setAutoRaise belongs to QToolButton, while m_stop is a QAbstractButton, hence the local
    // pointer.
    auto *stop = new QToolButton(this);
    stop->setAutoRaise(true);
    m_stop = stop;
    setObjectName(QStringLiteral("kxLiveLocationIndicator"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 4, 4);
    row->setSpacing(6);
    auto *icon = new QLabel(this);
    icon->setPixmap(IconFont::pixmap(Icons::location_on, 18, Qt::white));
    auto *text = new QLabel(KxLocalization::trans(this, QStringLiteral("Sharing live location")), this);
    text->setObjectName(QStringLiteral("kxLiveLocationText"));
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    text->setPalette(pal);
    m_stop->setObjectName(QStringLiteral("kxLiveLocationStop"));
    m_stop->setIcon(QIcon(IconFont::pixmap(Icons::close, 18, Qt::white)));
    m_stop->setToolTip(KxLocalization::trans(this, QStringLiteral("Stop sharing")));
    row->addWidget(icon);
    row->addWidget(text);
    row->addWidget(m_stop);
    connect(m_stop, &QToolButton::clicked, this,
            [] { spawn(LiveLocation::instance().switchLiveLocationTracking(false)); });
    // deleteLater waits for the event loop, as the signal could arrive while the chip's own click
    // is still being handled.
    connect(&LiveLocation::instance(), &LiveLocation::sharingChanged, this, [this](bool sharing) {
        if (!sharing) deleteLater();
    });
    // A child gets no resize event when its parent changes size, so the window's events are
    // watched.
    window->installEventFilter(this);
    place();
    show();
}

bool LiveLocationIndicator::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

void LiveLocationIndicator::place()
{
    // The size must be settled first because the position depends on the width: a window 800 wide
    // and a chip 200 wide give x = 800 - 200 - 12 = 588.
    adjustSize();
    move(parentWidget()->width() - width() - 12, 12);
    // Keeps the chip above siblings added to the window since the last placing.
    raise();
}

void LiveLocationIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x00, 0x9D, 0xDC));
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
}

} // namespace kx
