/*
 * Shows a snapshot of the log records in a list that can be filtered, refreshed and emptied.
 * Records are copied into LogListModel, sorted there, filtered by message in a proxy and painted
 * by LogRowDelegate, which also measures the wrapped rows. Each change to the rows goes through
 * setRecords and so resets the model. Stored background lines arrive later from a coroutine and
 * stay only until the next fresh copy is taken.
 */
#include "views/screens/log_page.h"
#include "views/widgets/list_view/row_list_view.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/utils.h"
#include "platform/clock.h"
#include "platform/icon_font.h"
#include "spawn.h"
#include "views/widgets/others/filter_field.h"
#include "views/widgets/others/refresh_loading.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kx {
namespace {

// A copy, so records logged while the page is open do not alter the rows behind the model's back;
// they appear after a refresh or a filter change.
std::vector<LogRecord> copyOfRecords()
{
    const auto &records = Utils::records();
    return {records.begin(), records.end()};
}

} // namespace

// --- LogListModel ---

LogListModel::LogListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

void LogListModel::setRecords(std::vector<LogRecord> records)
{
    beginResetModel();
    m_records = std::move(records);
    // Stable, so records with the same time keep the order they came in.
    std::stable_sort(m_records.begin(), m_records.end(),
                     [](const LogRecord &a, const LogRecord &b) { return a.time > b.time; });
    endResetModel();
}

// Sorts the old and new rows together rather than adding at the end: with rows at 10:05 and 10:01,
// one from 10:03 lands between them. An empty input returns early and spares the views a reset.
void LogListModel::append(const std::vector<LogRecord> &records)
{
    if (records.empty()) return;
    std::vector<LogRecord> all = m_records;
    all.insert(all.end(), records.begin(), records.end());
    setRecords(std::move(all));
}

// The list is flat, so a valid parent, which is a row, has no children.
int LogListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_records.size()); }

QVariant LogListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const LogRecord &record = m_records[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return lineOf(record);
    case Qt::ForegroundRole: return colourOf(record.level.value, QApplication::palette().color(QPalette::Text));
    case MessageRole: return record.message;
    case LevelValueRole: return record.level.value;
    case TimeRole: return record.time;
    default: return {};
    }
}

// The month name and AM/PM stay English whatever the app's language. The time is shown in the
// local zone on a 12-hour clock, so 15:04:05 reads 03:04:05 PM.
QString LogListModel::lineOf(const LogRecord &record)
{
    const QString level = record.level.value == LogLevels::SEVERE.value ? QStringLiteral("ERROR") : record.level.name;
    const QString time =
        QLocale(QLocale::English).toString(record.time.toLocalTime(), QStringLiteral("MMM dd, yyyy hh:mm:ss AP"));
    return QStringLiteral("<<< ") + level + QStringLiteral(" >>> : ") + time + QStringLiteral(": ") + record.message;
}

// Matches exact values, not ranges: 850 gets the plain colour, not that of 800.
QColor LogListModel::colourOf(int levelValue, const QColor &plain)
{
    switch (levelValue) {
    case 1000: return Qt::red;
    case 900: return QColor(0xFF, 0x98, 0x00); // orange
    case 800: return QColor(0x4C, 0xAF, 0x50); // green
    case 300: return QColor(0x9C, 0x27, 0xB0); // purple
    case 400: return QColor(0x3F, 0x51, 0xB5); // indigo
    default: return plain;
    }
}

// --- LogRowDelegate ---

LogRowDelegate::LogRowDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{}

// Draws the whole row itself without the base class. The font, width and wrap flags must agree
// with sizeHint, or the text would not fit the height reserved for it.
void LogRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const QRect text = option.rect.adjusted(0, 0, 0, -kDivider);
    painter->setFont(option.font);
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    painter->drawText(text, Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    // The divider between two records, in the middle of its 16 points.
    if (index.row() + 1 < index.model()->rowCount()) {
        painter->setPen(QColor(0xE1, 0xE3, 0xE6));
        // For a row at 0 with 20 points of text the height is 36 and bottom() is 35, so the line
        // lies at 27, inside the gap from 20 to 35.
        const int y = option.rect.bottom() - kDivider / 2;
        painter->drawLine(option.rect.left(), y, option.rect.right(), y);
    }
    painter->restore();
}

// Measuring wrapped text is slow for long lists, so each height is kept under width and text, and
// equal lines share one entry. The width is held at 1 or more, and the very tall rectangle leaves
// the text free to wrap downwards.
QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = std::max(1, option.rect.width());
    const QString line = index.data().toString();
    const QString key = QString::number(width) + QLatin1Char('|') + line;
    auto it = m_heights.constFind(key);
    if (it == m_heights.constEnd()) {
        const QRect bounds =
            option.fontMetrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWrapAnywhere | Qt::AlignLeft, line);
        it = m_heights.insert(key, bounds.height() + kDivider);
    }
    return {width, *it};
}

// --- LogPage ---

LogPage::LogPage(QWidget *parent)
    : Screen(parent)
{
    setObjectName(QStringLiteral("kxLogPage"));
    m_model = new LogListModel(this);
    m_model->setRecords(copyOfRecords());
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    // Only the message is searched: typing "error" does not find a row merely because its level is
    // shown as ERROR.
    m_proxy->setFilterRole(LogListModel::MessageRole);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, SizeConfig::gapMedium, 0, SizeConfig::gapMedium);
    row->setSpacing(SizeConfig::gapTiny);
    m_filter = new FilterField(false, 0, this);
    row->addWidget(m_filter, 1);
    m_delete = new QToolButton(this);
    m_delete->setObjectName(QStringLiteral("kxLogDelete"));
    m_delete->setIcon(IconFont::icon(IconsOutlined::delete_, AppTheme::current().iconColor, SizeConfig::icon));
    m_delete->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    row->addWidget(m_delete);
    column->addLayout(row);

    m_list = new RowListView(this);
    m_list->setObjectName(QStringLiteral("kxLogList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setResizeMode(QListView::Adjust);
    // Rows laid out in batches: a full ring does not hold up the window.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    m_delegate = new LogRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_proxy);
    m_refresh = new RefreshLoading(m_list, false, Qt::AlignTop | Qt::AlignHCenter, this);
    column->addWidget(m_refresh, 1);

    connect(m_filter, &FilterField::filterChanged, this, [this](const QString &text) {
        // Text of blanks alone becomes empty, which lets every row through. The number is raised
        // on each edit, so waiting filter runs can tell that they are out of date.
        m_filterText = text.trimmed();
        spawn(this, debounceFilter(++m_filterGeneration));
    });
    connect(m_delete, &QToolButton::clicked, this, &LogPage::deleteAll);
    connect(m_refresh, &RefreshLoading::refreshRequested, this, &LogPage::refresh);
    // Heights are stored by text, so without this the entries of rows that are gone would pile up.
    connect(m_model, &QAbstractItemModel::modelReset, m_delegate, &LogRowDelegate::forgetHeights);

    // Started last, since it appends to the model made above.
    spawn(this, mergeBackgroundLines());
}

QCoro::Task<> LogPage::mergeBackgroundLines()
{
    // The page may be destroyed during the wait, so after it members are reached only through this
    // guarded pointer, not through this.
    QPointer<LogPage> self(this);
    std::optional<QStringList> lines;
    try {
        lines = co_await Utils::getBgLogDebug();
    } catch (...) {
        co_return; // the list stays as it is
    }
    if (!self || !lines) co_return;
    std::vector<LogRecord> added;
    added.reserve(size_t(lines->size()));
    // One time for the whole batch: with equal times the stable sort keeps the lines in their
    // stored order, above the records that are older.
    const QDateTime now = Clock::now();
    for (const QString &line : *lines)
        added.push_back(LogRecord{LogLevels::WARNING, QStringLiteral("[BGLog].") + line, now});
    self->m_model->append(added);
}

QCoro::Task<> LogPage::debounceFilter(quint64 generation)
{
    QPointer<LogPage> self(this);
    const bool passed = co_await delay(std::chrono::milliseconds(1), self);
    if (!passed) co_return;
    // Two quick edits start runs 1 and 2; run 1 wakes, finds the number at 2 and stops, so only
    // the latest text is applied.
    if (generation != self->m_filterGeneration) co_return;
    self->handleFilter();
}

void LogPage::handleFilter()
{
    // Rebuilt from the in-memory records alone: merged background lines go.
    m_model->setRecords(copyOfRecords());
    // Taken literally, so a dot or bracket in the text matches only itself.
    m_proxy->setFilterFixedString(m_filterText);
}

// Clears the filter in the proxy only; m_filterText keeps its value. Like a filter run, the fresh
// copy leaves out the merged background lines.
void LogPage::refresh()
{
    m_proxy->setFilterFixedString(QString());
    m_model->setRecords(copyOfRecords());
}

void LogPage::deleteAll()
{
    Utils::clearRecords();
    spawn(this, Utils::clearBgLogDebug());
    // The rows go at once, without waiting for the stored background lines to be cleared.
    m_model->setRecords({});
}

} // namespace kx
