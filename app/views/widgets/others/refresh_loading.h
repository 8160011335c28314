#pragma once
// Wraps a list: pulling the list down by 60 points while it is scrolled to
// the top asks for a refresh; while `loading` is set a loading ring shows 50
// points below the top (top centre unless aligned).
#include <QWidget>

class QAbstractScrollArea;

namespace kx {

class RefreshLoading : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPullDistance = 60;
    static constexpr int kLoadingTop = 50;

    explicit RefreshLoading(QWidget *child, bool loading = false,
                            Qt::Alignment alignment = Qt::AlignTop | Qt::AlignHCenter, QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    QWidget *loadingView() const { return m_ring; }

Q_SIGNALS:
    void refreshRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    bool atTop() const;
    void placeRing();

    QWidget *m_child;
    QAbstractScrollArea *m_scroll = nullptr;
    bool m_loading = false;
    Qt::Alignment m_alignment;
    QWidget *m_ring;
    bool m_pulling = false;
    qreal m_pullStart = 0;
};

} // namespace kx
