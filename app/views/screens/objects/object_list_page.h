#pragma once
// A home page over one named object list: the rows of its ObjectListBloc in
// a ListViewObject, more pages as the list is scrolled to its end, and every
// row action run through the holder. The loading indicator shows over the
// rows while the holder's latest event is Loading. A page that failed keeps
// the rows and offers "Retry".
#include "views/screen_id.h"
#include "views/widgets/object/object_list_tile.h"

#include <QWidget>

#include <QList>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kx {

class ObjectListBloc;
class ListViewObject;
class ObjectListModel;
class ObjectModel;
class RefreshLoading;

class ObjectListPage : public QWidget {
    Q_OBJECT
public:
    explicit ObjectListPage(SCREEN screen, QWidget *parent = nullptr);
    ~ObjectListPage() override;

    ObjectListBloc *bloc() const { return m_bloc; }
    ListViewObject *list() const { return m_list; }
    // The wrapper of the list that shows the loading indicator.
    RefreshLoading *listLoading() const { return m_loading; }
    ObjectListModel *model() const { return m_model; }
    QPushButton *retryButton() const { return m_retry; }
    QLabel *emptyLabel() const { return m_empty; }

protected:
    // `options`: the rows' options (none: the screen's defaults). Without
    // `start` the page neither starts the holder nor marks the list synced:
    // the subclass starts it.
    ObjectListPage(SCREEN screen, std::optional<ObjectListTileOptions> options, bool start, QWidget *parent);
    // Shows the holder's rows; a page that shows a part of them says which.
    virtual void showState();
    void showRows(const QList<std::shared_ptr<ObjectModel>> &objects, const QString &emptyText);
    // The list's end was reached.
    virtual void requestMore();
    // The wrapper offers its refresh button, F5 (while the focus is on the
    // page) and a pull past the list's top (listLoading()->refreshRequested);
    // its ring turns until the list has come back.
    void setRefreshable();
    QVBoxLayout *pageLayout() const { return m_layout; }

private:
    ObjectListBloc *m_bloc;
    ObjectListModel *m_model;
    ListViewObject *m_list = nullptr;
    RefreshLoading *m_loading = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_retry;
    QVBoxLayout *m_layout;
};

} // namespace kx
