/*
 * Sets the toast colours and sends each toast one of two ways, to the window's overlay or to the
 * registry's system service.
 */
#include "platform/toasts.h"

#include "platform/overlay.h"
#include "platform/system_toast.h"
#include "registry.h"

#include <QDebug>

namespace kx {

const QColor Toasts::successColor{0x4C, 0xAF, 0x50};
const QColor Toasts::warningColor{0xFF, 0xAB, 0x40};
const QColor Toasts::errorColor{0xF0, 0x34, 0x3E};
const QColor Toasts::infoColor{0x00, 0x9D, 0xDC};

void showWindowToast(QWidget *window, const QString &text, const QColor &color, Toasts::Callback onTap)
{
    if (!window || onTap) {
        try {
            // The callback runs at once when show() answers true and is dropped when it answers
            // false. What the callback throws is caught here too.
            if (Registry::instance().systemToast().show(text, color) && onTap) onTap();
        } catch (const std::exception &e) {
            // Toasts never fail towards their callers; the loss is printed.
            qWarning().noquote() << "runZonedGuarded: Caught error in my root zone." << e.what();
        }
        return;
    }
    Overlay::of(window)->showToast(text, color);
}

} // namespace kx
