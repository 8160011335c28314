#pragma once
// A transparent layer over the whole root window, above the pages: toast
// bands, loading covers and dialog layers live here. One per top-level window,
// made on first use:
//
//   Overlay::of(this)->showToast(text, QColor("#F0343E"));
//   auto busy = Overlay::of(this)->showLoading();   // gone when `busy` is
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <deque>
#include <memory>
#include <vector>

class QLabel;

namespace kx {

// One toast band: white text on a coloured, fully rounded band floating just
// below the middle of the window. It takes no input.
class ToastBand : public QWidget {
    Q_OBJECT
public:
    ToastBand(const QString &text, const QColor &background, QWidget *parent = nullptr);
    QString text() const;
    QColor background() const { return m_background; }
    // Places itself inside a window area of `size`.
    void place(const QSize &size);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_label;
    QColor m_background;
};

// Covers the window and swallows input while shown; draws a spinning ring.
class LoadingLayer : public QWidget {
    Q_OBJECT
public:
    explicit LoadingLayer(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;

private:
    int m_angle = 0;
    int m_timer = 0;
};

class Overlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToastMs = 1000;

    // The overlay of `context`'s window; nullptr for a null context.
    static Overlay *of(QWidget *context);

    // Queues a band; bands show one after another, each for kToastMs (kx::Clock).
    void showToast(const QString &text, const QColor &background);
    ToastBand *currentToast() const { return m_toast; }
    int pendingToasts() const { return int(m_queue.size()); }

    class LoadingHandle {
    public:
        explicit LoadingHandle(LoadingLayer *layer);
        ~LoadingHandle();
        LoadingHandle(const LoadingHandle &) = delete;
        LoadingHandle &operator=(const LoadingHandle &) = delete;

    private:
        QPointer<LoadingLayer> m_layer;
    };
    std::unique_ptr<LoadingHandle> showLoading();

    // Layers that take all input of the window while they are the topmost one
    // (dialogs, loading covers). The overlay owns them.
    void addBlockingLayer(QWidget *layer);
    void removeBlockingLayer(QWidget *layer);
    QWidget *topBlockingLayer() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit Overlay(QWidget *window);
    void runToasts();
    void relayout();
    void updateInputMode();
    bool blocks(QObject *receiver) const;

    QPointer<QWidget> m_window;
    std::deque<std::pair<QString, QColor>> m_queue;
    QPointer<ToastBand> m_toast;
    bool m_running = false;
    std::vector<QPointer<QWidget>> m_blocking;
    bool m_filtering = false;
};

} // namespace kx
