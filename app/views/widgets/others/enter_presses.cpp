/*
 * Filters key presses that reach a root widget and, for Enter, clicks the focused button or opens
 * the focused dropdown below it.
 */
#include "views/widgets/others/enter_presses.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QWidget>

namespace kx {

EnterPresses *EnterPresses::install(QWidget *root) { return new EnterPresses(root); }

EnterPresses::EnterPresses(QWidget *root)
    : QObject(root)
    , m_root(root)
{
    root->installEventFilter(this);
}

bool EnterPresses::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_root || event->type() != QEvent::KeyPress) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Auto-repeat is ignored, so holding the key down clicks once.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat()) return false;
    // The key came up from the control that has the focus.
    QWidget *focused = m_root->window()->focusWidget();
    // isAncestorOf is false for the root itself, so only focused descendants are handled.
    if (!focused || !focused->isEnabled() || !m_root->isAncestorOf(focused)) return false;
    if (auto *button = qobject_cast<QAbstractButton *>(focused)) {
        button->click();
        return true;
    }
    // An editable box is left out because its Enter belongs to the text being typed.
    if (auto *box = qobject_cast<QComboBox *>(focused); box && !box->isEditable()) {
        box->showPopup();
        return true;
    }
    return false;
}

} // namespace kx
