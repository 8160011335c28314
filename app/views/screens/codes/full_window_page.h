#pragma once
// The page a one-shot scanner shows as a dialog: it takes the whole window,
// whatever little it holds.
#include <QWidget>

namespace kx {

class CodesFullWindowPage : public QWidget {
public:
    using QWidget::QWidget;
    // The dialog layer keeps the panel within the window.
    QSize minimumSizeHint() const override { return {0, QWIDGETSIZE_MAX}; }
};

} // namespace kx
