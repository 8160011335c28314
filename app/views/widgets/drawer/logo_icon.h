#pragma once
// The app's logo as an icon (it stands for the links page): two green
// half-ovals facing each other across a slanted gap.
#include <QWidget>

namespace kx {

class LogoIcon : public QWidget {
    Q_OBJECT
public:
    explicit LogoIcon(int size = 24, QWidget *parent = nullptr);

    // Draws the logo into `box` (drawn at the box's size less 2).
    static void paint(QPainter &painter, const QRectF &box);

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_size;
};

} // namespace kx
