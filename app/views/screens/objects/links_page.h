#pragma once
// The links home page: a filter row, a row of tabs (contact groups, then the
// named lists) and the chosen tab's objects, all driven by a LinksBloc. The
// shared lists with several sub-tabs show choice chips above their rows; the
// contact tabs may be shown on a map. Tabs change by a click or Ctrl+Tab,
// each change told to the holder once.
#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <map>
#include <memory>

class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace kx {

class FileListWidget;
class FilterField;
class LinksBloc;
class ListViewObject;
class ObjectListModel;
class ObjectMapBody;
class ObjectModel;
class RefreshLoading;
struct ObjectListState;

class LinksPage : public QWidget {
    Q_OBJECT
public:
    explicit LinksPage(QWidget *parent = nullptr);
    ~LinksPage() override;

    LinksBloc *bloc() const { return m_bloc.get(); }
    QTabBar *tabs() const { return m_tabs; }
    FilterField *filterField() const { return m_filter; }
    QToolButton *mapToggle() const { return m_mapToggle; }
    RefreshLoading *refreshLoading() const { return m_refresh; }
    QLabel *emptyLabel() const { return m_empty; }
    ObjectMapBody *mapBody() const { return m_map; }
    // The list and model of the rows shown now.
    ListViewObject *list() const;
    ObjectListModel *model() const;
    // The sub-tab chips shown now ("All" first); none on a plain list.
    QList<QToolButton *> chips() const;
    int selectedSubTab() const { return m_subTab; }
    // The "Files" tab's list, once that tab was shown.
    FileListWidget *fileList() const { return m_files; }

    // The "Create group" dialog; a group made shows the groups tab.
    QCoro::Task<> createGroup();

Q_SIGNALS:
    // A tab chosen through the tab bar (or after a group was made).
    void tabChanged(int index, bool contactsTab);

private:
    enum class RowKind { Contacts, SharedWithMe, Plain };
    struct Rows {
        ObjectListModel *model = nullptr;
        ListViewObject *list = nullptr;
    };
    Rows makeRows(RowKind kind);
    void showState(const ObjectListState &state);
    void fillTabs();
    void paintTabIcons();
    void showCurrent();
    void showChips(const QStringList &names);
    void tabChosen(int index);
    void changeTab(int index);
    QString currentLabel() const;

    std::unique_ptr<LinksBloc> m_bloc;
    FilterField *m_filter;
    QToolButton *m_mapToggle;
    QTabBar *m_tabs;
    QStackedWidget *m_body;
    RefreshLoading *m_refresh;
    QWidget *m_listPage;
    QWidget *m_chipRow;
    QStackedWidget *m_lists;
    std::map<RowKind, Rows> m_rows;
    QLabel *m_empty;
    ObjectMapBody *m_map = nullptr;
    FileListWidget *m_files = nullptr;
    std::map<QString, QList<std::shared_ptr<ObjectModel>>> m_tabLists;
    QStringList m_chipNames;
    int m_subTab = 0;
    bool m_loading = false;
    bool m_filling = false;
};

} // namespace kx
