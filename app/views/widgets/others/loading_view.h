#pragma once
// Busy indicators: the circular spinner (LoadingView), the cover of a busy
// page (LoadingCover), three pulsing dots
// (DotsIndicator) and the three jumping dots of the typing line
// (JumpingDotsSpinner). Each animates for as long as it lives.
#include <QColor>
#include <QWidget>
#include <array>

class QVariantAnimation;

namespace kx {

// A circle of `diameter`: white with a soft grey shadow of `blur` when blur
// is above 0, else transparent; inside it, inset by `inset`, a turning ring
// of stroke 1.3.
class LoadingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 1000;
    LoadingView(int diameter, int inset, int blur, QWidget *parent = nullptr);
    int diameter() const { return m_diameter; }
    int blur() const { return m_blur; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_diameter;
    int m_inset;
    int m_blur;
    QVariantAnimation *m_turn;
};

// The half-opaque cover with a turning ring that a page lays over itself
// while it works: it follows the page's size, stays above its other
// children and takes the input meant for them. Hidden until covering.
class LoadingCover : public QWidget {
    Q_OBJECT
public:
    explicit LoadingCover(QWidget *page);
    void setCovering(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void timerEvent(QTimerEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    int m_timer = 0;
    int m_angle = 0;
};

// Three dots of diameter size/4 with gaps of size/8, each swelling and
// shrinking in turn (scale |sin(t - 0.5 i)|, t running -pi..pi per period).
class DotsIndicator : public QWidget {
    Q_OBJECT
public:
    DotsIndicator(int size, const QColor &fill, const QColor &border, int periodMs = 2000, QWidget *parent = nullptr);
    // The scale of dot `i` now.
    qreal dotScale(int i) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_size;
    QColor m_fill;
    QColor m_border;
    QVariantAnimation *m_phase;
};

// Dots that jump 8 high one after the other, 250 ms up and 250 ms down, the
// next rising as one reaches the top; a cycle is 1 s.
class JumpingDotsSpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDots = 3;
    static constexpr int kJumpHeight = 8;
    static constexpr int kStepMs = 250;
    static constexpr int kDotFont = 20;
    static constexpr int kRowHeight = 30;

    explicit JumpingDotsSpinner(QWidget *parent = nullptr);
    qreal offset(int dot) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void rise(int dot);
    std::array<QVariantAnimation *, kDots> m_jumps{};
};

} // namespace kx
