#pragma once
// The sign that the live position is being shared: a chip in the window's
// top right corner with a button that stops the sharing. It goes when the
// sharing stops.
#include <QWidget>

class QAbstractButton;

namespace kx {

class LiveLocationIndicator : public QWidget {
    Q_OBJECT
public:
    // Shows the chip over `window` while sharing runs (one per window).
    static LiveLocationIndicator *attach(QWidget *window);
    QAbstractButton *stopButton() const { return m_stop; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    explicit LiveLocationIndicator(QWidget *window);
    void place();
    QAbstractButton *m_stop = nullptr;
};

} // namespace kx
