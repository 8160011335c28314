/*
 * Filters rows by a trimmed search text and orders them with naturalCompare. A new text re-runs
 * filterAcceptsRow over the rows through invalidateFilter, while sorting asks lessThan, which
 * sends texts to naturalCompare and leaves other values to Qt's own comparison.
 */
#include "views/lists/object_filter_model.h"

namespace kx {
namespace {

// Texts as people read them: runs of digits by their value, the rest
// without regard to case ("b9" < "B10").
int naturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            const qsizetype si = i, sj = j;
            while (i < a.size() && a[i].isDigit()) ++i;
            while (j < b.size() && b[j].isDigit()) ++j;
            // Leading zeros go but one digit stays, so "007" becomes "7" and "000" becomes "0".
            QStringView x = QStringView(a).mid(si, i - si), y = QStringView(b).mid(sj, j - sj);
            while (x.size() > 1 && x.front() == QLatin1Char('0')) x = x.mid(1);
            while (y.size() > 1 && y.front() == QLatin1Char('0')) y = y.mid(1);
            // Without leading zeros the longer run is the larger number: "10" beats "9" by 2
            // digits to 1. Nothing is converted to an integer, so long runs cannot overflow.
            if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0) return c;
            continue;
        }
        // If only one side stands at a digit, its run here is empty and sorts first: "9" comes
        // before "a".
        const qsizetype si = i, sj = j;
        while (i < a.size() && !a[i].isDigit()) ++i;
        while (j < b.size() && !b[j].isDigit()) ++j;
        const int c = QStringView(a).mid(si, i - si).compare(QStringView(b).mid(sj, j - sj), Qt::CaseInsensitive);
        if (c != 0) return c;
    }
    // One text has run out: "B" sorts before "B9", while "b07" and "B7" both end and count as
    // equal.
    return (a.size() - i) < (b.size() - j) ? -1 : ((a.size() - i) > (b.size() - j) ? 1 : 0);
}

} // namespace

ObjectFilterModel::ObjectFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(true);
}

void ObjectFilterModel::setFilterText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_text) return;
    m_text = trimmed;
    invalidateFilter();
}

bool ObjectFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_text.isEmpty()) return true;
    const QModelIndex row = sourceModel()->index(sourceRow, filterKeyColumn(), sourceParent);
    return row.data(filterRole()).toString().contains(m_text, Qt::CaseInsensitive);
}

bool ObjectFilterModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    // One text side is enough for the text comparison; the other is converted with toString.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return naturalCompare(a.toString(), b.toString()) < 0;
    return QSortFilterProxyModel::lessThan(left, right);
}

} // namespace kx
