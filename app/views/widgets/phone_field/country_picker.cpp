/*
 * Shows the countries in a list that narrows as the user types and hands back the code of the
 * chosen one. Rows pass from the source model through the filter to the view, and the models speak
 * to the rest through roles: one carries the code, one the text to search, one marks the
 * favourites. A pick is made by filtered row, announced by signal and then given to the dialog as
 * its result.
 */
#include "views/widgets/phone_field/country_picker.h"
#include "views/widgets/list_view/row_list_view.h"

#include "locale/kx_localization.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr int kFlagPixels = 24; // an emoji of this size is about 32 wide
constexpr int kIconSize = 24;
constexpr int kListMinHeight = 360;

} // namespace

CountryListModel::CountryListModel(QList<Country> countries, QObject *parent)
    : QAbstractListModel(parent)
{
    // Favourites go in first, in the order of favourites(), and are repeated at their place in the
    // full list, so "CH" gets two rows. m_favourites must be counted before the full list is
    // appended, because data() takes each row below that number for a favourite.
    for (const QString &code : CountryList::favourites())
        for (const Country &c : countries)
            if (c.code == code) m_rows.append(c);
    m_favourites = int(m_rows.size());
    m_rows.append(countries);
}

int CountryListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant CountryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Country &c = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return c.dialCode.isEmpty() ? c.flag + QStringLiteral("  ") + c.name
                                    : c.flag + QStringLiteral("  ") + c.name + QStringLiteral("  ") + c.dialCode;
    case Qt::ToolTipRole: return c.name;
    case CodeRole: return c.code;
    // The newlines keep the end of one field from running into the next: in "Switzerland", "CH",
    // "+41" a search for "landch" finds nothing.
    case SearchRole: return c.name + QLatin1Char('\n') + c.code + QLatin1Char('\n') + c.dialCode;
    case FavouriteRole: return index.row() < m_favourites;
    default: return {};
    }
}

void CountryFilterModel::setSearch(const QString &text)
{
    // Trimming makes a search of blanks count as empty, so the favourites stay in view.
    m_search = text.trimmed();
    invalidateFilter();
}

bool CountryFilterModel::filterAcceptsRow(int row, const QModelIndex &parent) const
{
    if (m_search.isEmpty()) return true;
    const QModelIndex i = sourceModel()->index(row, 0, parent);
    // Favourites are the list's head; a search looks through the list itself.
    if (i.data(CountryListModel::FavouriteRole).toBool()) return false;
    return i.data(CountryListModel::SearchRole).toString().contains(m_search, Qt::CaseInsensitive);
}

CountryPicker::CountryPicker(const QString &selectedCode, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxCountryPicker"));
    auto *column = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("kxCountrySearch"));
    m_search->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Search")));
    m_search->setMaxLength(64);
    head->addWidget(m_search, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("kxCountryClose"));
    close->setAutoRaise(true);
    close->setIcon(IconFont::icon(Icons::close, palette().color(QPalette::ButtonText), kIconSize));
    connect(close, &QToolButton::clicked, this, [this] { closeDialog(this); });
    head->addWidget(close);
    column->addLayout(head);

    m_model = new CountryListModel(CountryList::all(), this);
    m_filter = new CountryFilterModel(this);
    m_filter->setSourceModel(m_model);
    m_list = new RowListView(this);
    m_list->setObjectName(QStringLiteral("kxCountryList"));
    m_list->setModel(m_filter);
    m_list->setUniformItemSizes(true);
    m_list->setMinimumHeight(kListMinHeight);
    QFont f = m_list->font();
    // pixelSize() is -1 for a font sized in points, so such a font becomes 24 * 2 / 3 = 16 pixels;
    // a larger pixel size is kept.
    f.setPixelSize(std::max(f.pixelSize(), kFlagPixels * 2 / 3));
    m_list->setFont(f);
    column->addWidget(m_list, 1);

    connect(m_search, &QLineEdit::textChanged, m_filter, &CountryFilterModel::setSearch);
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &i) { pickRow(i.row()); });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &i) { pickRow(i.row()); });

    // Start at the selected country (after the favourites).
    for (int r = m_filter->rowCount() - 1; r >= 0; --r) {
        // Going upwards from the last row meets a favourite's place in the full list before its
        // copy at the top. An empty selectedCode matches no row, and the list then starts without
        // a current one.
        const QModelIndex i = m_filter->index(r, 0);
        if (i.data(CountryListModel::CodeRole).toString().compare(selectedCode, Qt::CaseInsensitive) == 0) {
            m_list->setCurrentIndex(i);
            m_list->scrollTo(i, QAbstractItemView::PositionAtCenter);
            break;
        }
    }
    m_search->setFocus();
}

void CountryPicker::pickRow(int row)
{
    // The row counts filtered rows, so it is checked against m_filter and the code is read through
    // it; the same number in m_model can be another country.
    if (row < 0 || row >= m_filter->rowCount()) return;
    const QString code = m_filter->index(row, 0).data(CountryListModel::CodeRole).toString();
    Q_EMIT picked(code);
    closeDialog(this, code);
}

} // namespace kx
