#pragma once
// Wraps a list. When refreshable, a refresh is asked for by F5, by the
// refresh button, by pulling the list down 60 points while it is at the top
// (a mouse drag), or by wheeling on past its top; the pull ring shows until
// the host calls finishRefresh(), and no second refresh starts meanwhile.
// While `loading` is set a LoadingView (40, inset 10, blur 6) shows 50 points
// below the top, top centre unless aligned otherwise.
#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QShortcut;
class QToolButton;

namespace kx {

class LoadingView;

class RefreshLoading : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPullDistance = 60;
    static constexpr int kLoadingTop = 50;
    static constexpr int kWheelOverscroll = 240; // two notches past the top

    explicit RefreshLoading(QWidget *child, bool loading = false,
                            Qt::Alignment alignment = Qt::AlignTop | Qt::AlignHCenter, QWidget *parent = nullptr);

    // The list inside the child that is pulled and wheeled past its top,
    // for a child that holds its list rather than being one.
    void setScrollArea(QAbstractScrollArea *scroll);
    // Without a refresh action nothing asks for a refresh.
    void setRefreshable(bool refreshable);
    // F5 is taken while the focus is in `scope` (default: this wrapper),
    // for a host whose page around the list can hold the focus.
    void setKeyScope(QWidget *scope);
    bool isRefreshable() const { return m_refreshable; }
    bool isRefreshing() const { return m_refreshing; }
    void finishRefresh();

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    LoadingView *loadingView() const { return m_loadingView; }
    QWidget *pullIndicator() const { return m_pull; }
    QToolButton *refreshButton() const { return m_button; }

Q_SIGNALS:
    void refreshRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;

private:
    bool atTop() const;
    void place();
    void requestRefresh();

    QWidget *m_child;
    QAbstractScrollArea *m_scroll = nullptr;
    bool m_loading = false;
    bool m_refreshable = false;
    bool m_refreshing = false;
    Qt::Alignment m_alignment;
    LoadingView *m_loadingView;
    QWidget *m_pull;
    QToolButton *m_button;
    QPointer<QWidget> m_keyScope;
    QPointer<QShortcut> m_f5;
    bool m_pulling = false;
    qreal m_pullStart = 0;
    int m_overscroll = 0;
};

} // namespace kx
