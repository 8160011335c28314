#pragma once
// The searchable country list the phone field opens: favourites first, then
// every country by name, each with its flag and dial code.
#include "views/widgets/phone_field/country_list.h"

#include <QAbstractListModel>
#include <QSortFilterProxyModel>
#include <QWidget>

class QLineEdit;
class QListView;

namespace kx {

class CountryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { CodeRole = Qt::UserRole + 1, SearchRole, FavouriteRole };

    explicit CountryListModel(QList<Country> countries, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const Country &at(int row) const { return m_rows.at(row); }

private:
    QList<Country> m_rows;
    int m_favourites = 0;
};

// Matches the search text against name, ISO code and dial code.
class CountryFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setSearch(const QString &text);

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override;

private:
    QString m_search;
};

// The picker's content; closes its dialog with the picked ISO code.
class CountryPicker : public QWidget {
    Q_OBJECT
public:
    explicit CountryPicker(const QString &selectedCode, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    CountryFilterModel *filter() const { return m_filter; }
    // Picks the row of the filtered list.
    void pickRow(int row);

Q_SIGNALS:
    void picked(const QString &code);

private:
    QLineEdit *m_search;
    QListView *m_list;
    CountryListModel *m_model;
    CountryFilterModel *m_filter;
};

} // namespace kx
