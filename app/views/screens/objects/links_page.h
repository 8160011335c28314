#pragma once
// The links home page: a row of tabs (contact groups, then the named lists)
// over one object list, all driven by a LinksBloc.
#include <QWidget>
#include <memory>

class QTabBar;
class QLabel;

namespace kx {

class LinksBloc;
class ListViewObject;
class ObjectListModel;
struct ObjectListState;

class LinksPage : public QWidget {
    Q_OBJECT
public:
    explicit LinksPage(QWidget *parent = nullptr);
    ~LinksPage() override;

    LinksBloc *bloc() const { return m_bloc.get(); }
    QTabBar *tabs() const { return m_tabs; }
    ObjectListModel *model() const { return m_model; }
    ListViewObject *list() const { return m_list; }

private:
    void showState(const ObjectListState &state);
    void fillTabs();

    std::unique_ptr<LinksBloc> m_bloc;
    QTabBar *m_tabs;
    ObjectListModel *m_model;
    ListViewObject *m_list;
    QLabel *m_empty;
    bool m_filling = false;
};

} // namespace kx
