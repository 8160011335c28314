#pragma once
// The conversation list of home: a filter field, an "All" tab and one tab
// per group of the list (bold while one of its conversations has unread
// messages), the rows of the chosen tab, pull-to-refresh (F5 or the refresh
// button) and paging. The filter text, paging, refresh and paste-done
// triggers share one 5 ms debounce: a trigger replaces a pending one.
#include "views/screens/objects/object_list_page.h"

#include <QStringList>

class QTabBar;
class QToolButton;

namespace kx {

class DebounceTimer;
class FilterField;
class ObjectPasteTarget;

class ChatListPage : public ObjectListPage {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 5;

    explicit ChatListPage(QWidget *parent = nullptr);
    ~ChatListPage() override;

    FilterField *filterField() const { return m_filter; }
    QTabBar *tabs() const { return m_tabs; }
    QToolButton *refreshButton() const { return m_refresh; }
    DebounceTimer *debounce() const { return m_debounce; }
    // The tab's label as shown, and whether it is drawn bold.
    QString tabLabel(int index) const;
    bool tabBold(int index) const;
    // The empty-list text shown now ("" while rows show).
    QString emptyText() const { return m_emptyText; }

    // The tabs for the holder's filtered items: "All" first, then each group.
    struct Tab {
        QString name;
        QList<std::shared_ptr<ObjectModel>> items;
    };
    static QList<Tab> groupsMap(const QList<std::shared_ptr<ObjectModel>> &filtered,
                                const QList<std::pair<QString, QStringList>> &groups);

    void refresh();

protected:
    void showState() override;
    void requestMore() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showTabs(const QList<Tab> &tabs);

    DebounceTimer *m_debounce;
    FilterField *m_filter;
    QToolButton *m_refresh;
    QTabBar *m_tabs;
    ObjectPasteTarget *m_paste;
    QStringList m_tabsShown; // name, count and bold mark of each tab shown
    QString m_emptyText;
    bool m_showing = false;
};

} // namespace kx
