#pragma once
// Right-clicks and the menus they open: a menu runs its own event loop, so
// it is answered from inside that loop.
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kxtest {

// Right-clicks `widget` at `at`; `answer` gets the menu once it shows.
inline void rightClickAndAnswer(QWidget *widget, QPoint at, const std::function<void(QMenu *)> &answer)
{
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) return;
        poll.stop();
        answer(menu);
    });
    poll.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace kxtest
