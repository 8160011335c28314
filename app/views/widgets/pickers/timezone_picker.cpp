/*
 * Reads the bundled list of time zones, shows it in a sheet over the lower part of the window and
 * hands back the entry picked. The picker's constructor parses the list, finds the current row and
 * builds the model over that same list, so the entries have to be in place before the model is
 * made. A click on a row first announces the entry and then closes the dialog; open() keeps the
 * announced entry and returns it once the dialog is gone. The scroll to the current row waits
 * until the picker has been shown.
 */
#include "views/widgets/pickers/timezone_picker.h"
#include "views/widgets/list_view/row_list_view.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "platform/asset_bundle.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "platform/kx_exception.h"
#include "root_zone.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace kx {

namespace TimezonePlan {

// One bad entry fails the whole list: the throw drops what was gathered so far, so a caller gets
// either every entry or none.
QList<TimezoneEntry> parse(const QString &text)
{
    const Json all = json::parse(text);
    if (!all.is_array()) throw KxException(QStringLiteral("The time zones are not a list"));
    QList<TimezoneEntry> out;
    for (const Json &e : all) {
        // The size is tested before elements 1 and 2 are touched, so a short array throws here and
        // is not read past its end. Longer arrays pass, and their further elements end up in
        // `whole`.
        if (!e.is_array() || e.size() < 3 || !e[1].is_string() || !e[2].is_string())
            throw KxException(QStringLiteral("A time zone is not [id, value, label]"));
        TimezoneEntry entry;
        entry.value = QString::fromStdString(e[1].get<std::string>());
        entry.label = QString::fromStdString(e[2].get<std::string>());
        // `whole` keeps the order and number of the elements, so index 1 is still the value and
        // index 2 the label. Texts stay texts, integers become 64-bit numbers (0 when asInt gives
        // nothing), and the rest is kept as text.
        for (const Json &element : e)
            entry.whole << (element.is_string()           ? QVariant(QString::fromStdString(element.get<std::string>()))
                            : element.is_number_integer() ? QVariant(qlonglong(json::asInt(element).value_or(0)))
                                                          : QVariant(json::asText(element)));
        out << entry;
    }
    return out;
}

int currentIndex(const QList<TimezoneEntry> &entries, const QString &stored, const QString &fieldText)
{
    // Only the lengths decide which text is compared: "UTC" (3) stored beside a field text of 12
    // characters searches the labels, while equal lengths search the values. With duplicates the
    // first match wins.
    const bool byLabel = stored.size() < fieldText.size();
    for (int i = 0; i < entries.size(); ++i)
        if (byLabel ? entries[i].label == fieldText : entries[i].value == stored) return i;
    return -1;
}

} // namespace TimezonePlan

namespace {

constexpr IconData kTimezoneArrow{0xe5df, IconFamily::Material}; // arrow_right

class TimezoneRows : public QAbstractListModel {
public:
    TimezoneRows(const QList<TimezoneEntry> &entries, int current, QObject *parent)
        : QAbstractListModel(parent)
        , m_entries(entries)
        , m_current(current)
    {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_entries.size()) return {};
        const bool current = index.row() == m_current;
        switch (role) {
        case Qt::DisplayRole: return m_entries[index.row()].label;
        // The others take the sheet's text colour.
        case Qt::ForegroundRole: return current ? QVariant(AppTheme::primary) : QVariant();
        case Qt::DecorationRole: {
            // Other rows keep the arrow's room empty, so that the labels line up.
            if (current) return IconFont::icon(kTimezoneArrow, AppTheme::primary, SizeConfig::icon);
            QPixmap blank(SizeConfig::icon, SizeConfig::icon);
            blank.fill(Qt::transparent);
            return QIcon(blank);
        }
        default: return {};
        }
    }

private:
    // A reference to the picker's list, not a copy. The model sends no change signals, so the list
    // has to stay as it was when the model was made.
    const QList<TimezoneEntry> &m_entries;
    int m_current;
};

// The sheet's place: the lower part of the window; a click above it closes it.
class TimezoneSheetFrame : public QWidget {
public:
    explicit TimezoneSheetFrame(TimezonePicker *picker)
        : m_picker(picker)
    {
        setObjectName(QStringLiteral("kxTimezoneSheetFrame"));
        // The frame becomes the picker's parent and so deletes it along with itself.
        picker->setParent(this);
    }
    // Asks for all the height there is, while the minimum of zero lets the frame shrink to any
    // window.
    QSize sizeHint() const override { return {0, QWIDGETSIZE_MAX}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Whole-number arithmetic: a frame 900 high gives a sheet of 600 that starts at y = 300.
        const int h = height() * 2 / 3;
        m_picker->setGeometry(0, height() - h, width(), h);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // A press the picker leaves unhandled also arrives here, so the position is checked before
        // closing. Accepting the event in both cases keeps it from travelling on to the frame's
        // parent.
        if (!m_picker->geometry().contains(event->position().toPoint())) closeDialog(this);
        event->accept();
    }

private:
    TimezonePicker *m_picker;
};

} // namespace

TimezonePicker::TimezonePicker(QString stored, QString fieldText, QWidget *parent)
    : QWidget(parent)
    , m_view(new RowListView(this))
    , m_loading(new QLabel(this))
{
    setObjectName(QStringLiteral("kxTimezonePicker"));
    setAttribute(Qt::WA_StyledBackground, true);
    m_view->setObjectName(QStringLiteral("kxTimezoneList"));
    m_view->setUniformItemSizes(true);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    m_view->setFrameShape(QFrame::NoFrame);
    m_loading->setObjectName(QStringLiteral("kxTimezoneLoading"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setText(QStringLiteral("Loading..."));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, SizeConfig::gapSmall, 0, 0);
    column->addWidget(m_loading, 1);
    column->addWidget(m_view, 1);
    try {
        // The list is assigned only when loading and parsing both succeed. After a failure it
        // stays empty, which below shows the label in place of the view and gives a current row of
        // -1.
        m_entries = TimezonePlan::parse(AssetBundle::loadString(QString::fromLatin1(TimezonePlan::kAsset)));
    } catch (...) {
        RootZone::report(std::current_exception());
    }
    m_current = TimezonePlan::currentIndex(m_entries, stored, fieldText);
    m_jumpPending = true;
    m_view->setModel(new TimezoneRows(m_entries, m_current, m_view));
    m_loading->setVisible(m_entries.isEmpty());
    m_view->setVisible(!m_entries.isEmpty());
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_entries.size()) {
            // A copy, so that the handlers of chosen() and the closing of the dialog cannot pull
            // the entry away. The signal has to come before closeDialog, because open() returns
            // what the signal stored.
            const TimezoneEntry entry = m_entries[index.row()];
            Q_EMIT chosen(entry);
            closeDialog(this, QVariant::fromValue(entry.whole));
        }
    });
}

TimezonePicker::~TimezonePicker() = default;

void TimezonePicker::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // After the list has laid out its rows.
    QMetaObject::invokeMethod(this, &TimezonePicker::jumpOnce, Qt::QueuedConnection);
}

void TimezonePicker::jumpOnce()
{
    // An early return leaves the jump pending, so the next show tries again. Once it has been
    // done, later shows leave the user's scroll position alone.
    if (!m_jumpPending || !m_view->isVisible() || m_view->model()->rowCount() == 0) return;
    m_jumpPending = false;
    if (m_current >= 0) m_view->scrollTo(m_view->model()->index(m_current, 0), QAbstractItemView::PositionAtTop);
}

QCoro::Task<std::optional<TimezoneEntry>> TimezonePicker::open(QWidget *context, QString stored, QString fieldText)
{
    auto *picker = new TimezonePicker(std::move(stored), std::move(fieldText));
    // Shared between this coroutine and the handler, so the result does not depend on the picker
    // still existing after the dialog closes. It stays empty when no row was clicked.
    auto chosen = std::make_shared<std::optional<TimezoneEntry>>();
    connect(picker, &TimezonePicker::chosen, picker, [chosen](const TimezoneEntry &entry) { *chosen = entry; });
    DialogOptions options;
    options.routeName = QStringLiteral("timezone_picker");
    options.fullWidth = true;
    // No insets and no panel of the dialog's own: the frame has to cover the area above the sheet
    // too, or it would not get the clicks there that close it.
    options.horizontalInset = 0;
    options.verticalInset = 0;
    options.panelBackground = false;
    options.barrierColor = Qt::transparent;
    co_await showDialog(context, new TimezoneSheetFrame(picker), options);
    co_return *chosen;
}

} // namespace kx
