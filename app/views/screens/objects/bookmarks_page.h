#pragma once
// The favourites home page: the bookmarked objects, a filter with tags, and
// an "All" tab before one tab per group of the list. Filter text and
// pull-to-refresh each have their own short debounce, so neither drops the
// other.
#include "views/screens/objects/object_list_page.h"

#include <QStringList>

class QTabBar;
class QToolButton;

namespace kx {

class DebounceTimer;
class FilterField;

class BookmarksPage : public ObjectListPage {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 2;

    explicit BookmarksPage(QWidget *parent = nullptr);
    ~BookmarksPage() override;

    FilterField *filterField() const { return m_filter; }
    QTabBar *tabs() const { return m_tabs; }
    QToolButton *refreshButton() const { return m_refresh; }
    // The empty-list text shown now ("" while rows show).
    QString emptyText() const { return m_emptyText; }

    struct Tab {
        QString label;
        QList<std::shared_ptr<ObjectModel>> objects;
    };
    // "All", then each group in the map's order; a repeated label replaces
    // the earlier tab in place.
    static QList<Tab> tabsOf(const QList<std::shared_ptr<ObjectModel>> &filtered,
                             const QList<std::pair<QString, QStringList>> &groups);

    void refresh();

protected:
    void showState() override;
    // The bookmark list comes in one page.
    void requestMore() override {}
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showTabs(const QStringList &labels);

    DebounceTimer *m_filterDebounce;
    DebounceTimer *m_refreshDebounce;
    FilterField *m_filter;
    QToolButton *m_refresh;
    QTabBar *m_tabs;
    QStringList m_labels;
    QString m_emptyText;
    bool m_showing = false;
};

} // namespace kx
