#pragma once
// Shows a child as its parent shows, or hides it. A child of a window not on
// screen yet shows with that window without being asked: showing it by hand
// styles it and lays it out at once, and again at the window's real size.
#include <QWidget>

namespace kx {

inline void setShownWithParent(QWidget *widget, bool shown)
{
    if (!shown)
        widget->hide();
    else if (widget->isHidden())
        widget->show();
}

} // namespace kx
