#pragma once
// The in-app log viewer: a copy of the log records (and, once, the lines the
// background handlers stored), newest first, coloured by level, filtered by
// text, refreshed by a pull, deleted by a button.
#include "platform/logger.h"
#include "views/screen.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <vector>

class QListView;
class QToolButton;

namespace kx {

class FilterField;
class RefreshLoading;

// Rows of a log-record copy, newest first.
class LogListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MessageRole = Qt::UserRole + 1, LevelValueRole, TimeRole };

    explicit LogListModel(QObject *parent = nullptr);

    // Takes `records` as the rows, sorted newest first.
    void setRecords(std::vector<LogRecord> records);
    // Adds rows and sorts again.
    void append(const std::vector<LogRecord> &records);
    const std::vector<LogRecord> &records() const { return m_records; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // "<<< LEVEL >>> : <time>: <message>" ("ERROR" for level value 1000).
    static QString lineOf(const LogRecord &record);
    // The level's colour; `plain` for the levels without one.
    static QColor colourOf(int levelValue, const QColor &plain);

private:
    std::vector<LogRecord> m_records;
};

// Paints a row in its level's colour with a divider below; heights are kept
// per row and width until the rows change.
class LogRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kDivider = 16;
    explicit LogRowDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void forgetHeights() { m_heights.clear(); }

private:
    mutable QHash<QString, int> m_heights; // keyed by the line and the width
};

class LogPage : public Screen {
    Q_OBJECT
public:
    explicit LogPage(QWidget *parent = nullptr);

    LogListModel *model() const { return m_model; }
    QSortFilterProxyModel *proxy() const { return m_proxy; }
    QListView *list() const { return m_list; }
    FilterField *filterField() const { return m_filter; }
    QToolButton *deleteButton() const { return m_delete; }

    // The pull: a fresh copy of the records, whatever the filter text.
    void refresh();
    // Empties the records, the stored background lines and the list.
    void deleteAll();

private:
    QCoro::Task<> mergeBackgroundLines();
    QCoro::Task<> debounceFilter(quint64 generation);
    void handleFilter();

    LogListModel *m_model;
    QSortFilterProxyModel *m_proxy;
    LogRowDelegate *m_delegate;
    QListView *m_list;
    FilterField *m_filter;
    QToolButton *m_delete;
    RefreshLoading *m_refresh;
    QString m_filterText;
    quint64 m_filterGeneration = 0;
};

} // namespace kx
