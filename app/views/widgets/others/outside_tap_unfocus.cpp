/*
 * Filters the application's events for mouse presses under the root widget and clears the focus of
 * a field there when the press is not itself in a field, returning false on every path so that the
 * press still reaches its widget.
 */
#include "views/widgets/others/outside_tap_unfocus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace kx {

OutsideTapUnfocus::OutsideTapUnfocus(QWidget *root)
    : QObject(root)
    , m_root(root)
{
    // Presses go to the widget under the pointer, whichever it is: the
    // application sees them all first.
    qApp->installEventFilter(this);
}

OutsideTapUnfocus *OutsideTapUnfocus::install(QWidget *root) { return root ? new OutsideTapUnfocus(root) : nullptr; }

bool OutsideTapUnfocus::isField(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
            || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w))
            return true;
        // parentWidget() leads on past a window, so without this stop a dialog whose parent is a
        // field would count as part of it.
        if (w->isWindow()) break;
    }
    return false;
}

bool OutsideTapUnfocus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    auto *pressed = static_cast<QWidget *>(watched);
    // isAncestorOf() is false for the root itself and for widgets in another window, such as a
    // dialog over the screen.
    if (pressed != m_root && !m_root->isAncestorOf(pressed)) return false;
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !m_root->isAncestorOf(focused) || !isField(focused) || isField(pressed)) return false;
    focused->clearFocus();
    return false;
}

} // namespace kx
