#pragma once
// Turns a small widget (the anchor) into a button that opens a pop-over
// above it: a panel laid over the whole window, right-aligned to the
// window's edge, with a small black pointer under it pointing down at the
// anchor. A click that no control of the panel takes closes it, as does
// closeOverlay() and the container's end.
//
//   auto *reactions = new OverlayContainer(chip, window()->width() - 40, 90);
//   connect(reactions, &OverlayContainer::populate, this, [=](QWidget *panel) {
//       panel->layout()->addWidget(new ReactionBar(...)); // may call reactions->closeOverlay()
//   });
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace kx {

enum class OverlayPosition { TOP };
QString toString(OverlayPosition position); // "OverlayPosition.TOP"

// Where the parts of an open pop-over stand, in the coordinates of the layer
// over the window.
struct OverlayGeometry {
    static constexpr int kPointerBox = 10;

    QRect panel;    // top left; its width is the most the content may take
    QPoint pointer; // top left of the pointer's 10 x 10 box
    QPoint pointerTip;

    // `anchor` in the layer's coordinates; `contentHeight` the panel's own height.
    static OverlayGeometry compute(const QRect &anchor, int windowWidth, int panelWidth, int height, int contentHeight);
};

class OverlayContainer : public QWidget {
    Q_OBJECT
public:
    OverlayContainer(QWidget *anchor, int panelWidth, int height, OverlayPosition position = OverlayPosition::TOP,
                     QWidget *parent = nullptr);
    ~OverlayContainer() override;

    bool isOpen() const { return m_layer; }
    // The open panel (with a vertical layout), or nullptr.
    QWidget *panel() const;
    QWidget *pointer() const;
    void setPanelWidth(int width) { m_panelWidth = width; }
    void setPanelHeight(int height) { m_height = height; }

public Q_SLOTS:
    void openOverlay();
    void closeOverlay();

Q_SIGNALS:
    // The panel was made and is about to show: fill its layout.
    void populate(QWidget *panel);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *m_anchor;
    int m_panelWidth;
    int m_height;
    OverlayPosition m_position;
    QPointer<QWidget> m_layer;
};

} // namespace kx
