#pragma once
// An on/off switch: a rounded track with a round thumb at its end, checkable
// like any button (click, Space, toggled()). On, the thumb takes the active
// ink of the theme in force and the track the same ink at half opacity; off,
// both are greys that read on either page colour.
#include <QAbstractButton>

namespace kx {

class KxSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit KxSwitch(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

} // namespace kx
