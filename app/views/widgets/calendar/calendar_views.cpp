/*
 * Draws a calendar payload as a day view or a month view and turns mouse input into signals. Each
 * view keeps the shared data pointer and the shown day, and pushes both down into its children,
 * which hold copies to paint from. Input travels the other way: strip, hour list and grid emit
 * signals, the view updates the header or its selection and passes the news to its owner. The
 * views never write to the calendar items, so after a change to them refresh() has to be called to
 * bring the display up to date.
 */
#include "views/widgets/calendar/calendar_views.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "locale/kx_localization.h"
#include "platform/clock.h"
#include "platform/icon_font.h"
#include "views/widgets/calendar/calendar_geometry.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTableView>
#include <QTextLayout>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kx {
namespace {

namespace CalGeo = CalendarGeometry;

const QColor kCalendarToday(0xD3, 0xD6, 0xE8);
const QColor kCalendarEdge(0xFA, 0xFA, 0xFA);
// Shared by the week strip and the month grid, so a drag has the same reach in both; anything
// shorter counts as a tap.
constexpr int kCalendarDragTurn = 40;   // px of horizontal drag that turn a page
constexpr int kCalendarEdgeFontPt = 16; // the day number in a range's end circles
constexpr int kCalendarStripHeight = 64;

QColor calendarBand()
{
    QColor c = AppTheme::primary;
    c.setAlphaF(0.2);
    return c;
}

QDate calendarToday() { return Clock::now().date(); }

QToolButton *calendarButton(const IconData &icon, const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(IconFont::icon(icon, AppTheme::primary, SizeConfig::icon));
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    return b;
}

// Text wrapped into `rect`, at most `lines` lines, the last one elided.
void calendarDrawTitle(QPainter &p, const QRectF &rect, const QString &text, int lines)
{
    // A box lower than one title line asks for 0 lines, so a 20 minute event (13 px) is drawn
    // without its title.
    if (lines <= 0 || text.isEmpty()) return;
    const QFontMetricsF fm(p.font());
    QTextLayout layout(text, p.font());
    layout.beginLayout();
    double y = rect.top();
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width must be set before the line's start and length are read, because setting it is
        // what breaks the text.
        line.setLineWidth(rect.width());
        const QString part = text.mid(line.textStart(), line.textLength());
        const bool lastAllowed = n == lines - 1;
        const bool more = line.textStart() + line.textLength() < text.size();
        // The last allowed line is given all the remaining text, not just its own part, so that it
        // overflows and gets the ellipsis. Earlier lines draw exactly what the layout put on them.
        const QString shown =
            lastAllowed && more ? fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, rect.width()) : part;
        // Drawing at a point places the baseline there, hence the added ascent. Trimming drops the
        // space left at a wrap.
        p.drawText(QPointF(rect.left(), y + fm.ascent()), shown.trimmed());
        y += fm.height();
    }
    layout.endLayout();
}

void calendarCircle(QPainter &p, const QRectF &cell, const QColor &fill)
{
    // The 12 px margin matches the one in bandRect, so a range's end circle is as high as its
    // band. A 50 by 40 cell gives a diameter of 28, and tiny cells give 0 rather than a negative
    // size.
    const double d = std::max(0.0, std::min(cell.width(), cell.height()) - 12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(cell.center().x() - d / 2, cell.center().y() - d / 2, d, d));
}

} // namespace

// ---- header ----

CalendarHeader::CalendarHeader(bool readOnly, bool showClear, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxCalendarHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(SizeConfig::gapSmall, SizeConfig::gapTiny, SizeConfig::gapSmall, SizeConfig::gapTiny);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("kxCalendarTitle"));
    row->addWidget(m_title);
    // Read-only headers create no buttons, so the button getters return null there and callers
    // must check. The second block below is separate only because the stretch has to come between
    // the left and right groups.
    if (!readOnly) {
        m_today = calendarButton(Icons::calendar_today, QStringLiteral("kxCalendarToday"), this);
        m_today->setToolTip(KxLocalization::trans(this, QStringLiteral("Today")));
        row->addWidget(m_today);
        connect(m_today, &QToolButton::clicked, this, &CalendarHeader::today);
        if (showClear) {
            m_clear = calendarButton(Icons::clear, QStringLiteral("kxCalendarClear"), this);
            m_clear->setToolTip(KxLocalization::trans(this, QStringLiteral("Clear")));
            row->addWidget(m_clear);
            connect(m_clear, &QToolButton::clicked, this, &CalendarHeader::clear);
        }
    }
    row->addStretch(1);
    if (!readOnly) {
        m_previous = calendarButton(Icons::navigate_before, QStringLiteral("kxCalendarPrevious"), this);
        m_next = calendarButton(IconData{0xe409, IconFamily::Material}, QStringLiteral("kxCalendarNext"), this);
        row->addWidget(m_previous);
        row->addWidget(m_next);
        connect(m_previous, &QToolButton::clicked, this, &CalendarHeader::previous);
        connect(m_next, &QToolButton::clicked, this, &CalendarHeader::next);
    }
}

void CalendarHeader::setShownDay(const QDate &day)
{
    m_title->setText(QLocale().toString(day, QStringLiteral("MMM yyyy")));
}

// ---- week strip ----

CalendarWeekStrip::CalendarWeekStrip(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("kxCalendarWeekStrip"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CalendarWeekStrip::sizeHint() const { return QSize(7 * SizeConfig::iconLarge, kCalendarStripHeight); }

// Only stores the state and repaints. As it emits nothing, a view can call it from a handler of
// the strip's own signals without starting a loop.
void CalendarWeekStrip::setState(const QDate &shown, const QDate &selected, const QDate &first, const QDate &last,
                                 bool reports)
{
    m_shown = shown;
    m_selected = selected;
    m_first = first;
    m_last = last;
    m_reports = reports;
    update();
}

// Qt numbers Monday 1 to Sunday 7, so a Wednesday goes back 2 days and a Sunday 6.
QDate CalendarWeekStrip::monday() const { return m_shown.addDays(1 - m_shown.dayOfWeek()); }

QRect CalendarWeekStrip::dayRect(const QDate &day) const
{
    const qint64 column = monday().daysTo(day);
    if (column < 0 || column > 6) return {};
    const int w = width() / 7;
    return QRect(int(column) * w, 0, w, height());
}

// Moves the shown day by whole weeks and keeps its weekday. The selection stays where it was, and
// the page may leave the range from m_first to m_last, whose outside days are then drawn grey and
// ignore taps.
void CalendarWeekStrip::turnPage(int weeks)
{
    m_shown = m_shown.addDays(7 * weeks);
    update();
    Q_EMIT pageChanged(m_shown);
}

void CalendarWeekStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    const QDate today = calendarToday();
    const QLocale locale;
    for (int i = 0; i < 7; ++i) {
        const QDate day = monday().addDays(i);
        const QRect r = dayRect(day);
        const QRect nameRect(r.left(), 0, r.width(), r.height() / 3);
        const QRectF numberCell(r.left(), r.height() / 3, r.width(), r.height() * 2 / 3);
        // Both limits are included. The colour chosen from this is only a default: the selected
        // day and today replace it below.
        const bool enabled = day >= m_first && day <= m_last;
        p.setPen(AppTheme::placeholderGrey);
        p.drawText(nameRect, Qt::AlignCenter, locale.dayName(day.dayOfWeek(), QLocale::ShortFormat));
        QColor numberInk = enabled ? ink : AppTheme::placeholderGrey;
        // Selection is tested before today, so a selected today gets the primary circle and not
        // the today one.
        if (day == m_selected) {
            calendarCircle(p, numberCell, AppTheme::primary);
            numberInk = kCalendarEdge;
        } else if (day == today) {
            calendarCircle(p, numberCell, kCalendarToday);
            numberInk = Qt::black;
        }
        p.setPen(numberInk);
        p.drawText(numberCell, Qt::AlignCenter, QString::number(day.day()));
    }
}

void CalendarWeekStrip::mousePressEvent(QMouseEvent *event) { m_pressAt = event->position().toPoint(); }

void CalendarWeekStrip::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_reports) return;
    const QPoint at = event->position().toPoint();
    // Press and release are compared only here, so nothing moves during the drag. A release 40 px
    // or more to the left shows the next week, one to the right the week before, and neither
    // selects a day.
    const int dx = at.x() - m_pressAt.x();
    if (std::abs(dx) >= kCalendarDragTurn) {
        turnPage(dx < 0 ? 1 : -1);
        return;
    }
    // The release can lie outside the widget because the press grabs the mouse, so the column is
    // clamped to 0 to 6. The lower bound on the width prevents a division by zero.
    const int column = std::clamp(at.x() * 7 / std::max(1, width()), 0, 6);
    const QDate day = monday().addDays(column);
    if (day < m_first || day > m_last) return;
    Q_EMIT daySelected(day);
}

void CalendarWeekStrip::wheelEvent(QWheelEvent *event)
{
    if (!m_reports) return;
    // Small deltas from touchpads and fine wheels add up until they reach 120, one standard notch.
    // Three deltas of -50 make -150, which turns one week forward and leaves -30 for the next
    // event.
    m_wheel += event->angleDelta().y() + event->angleDelta().x();
    while (std::abs(m_wheel) >= 120) {
        turnPage(m_wheel < 0 ? 1 : -1);
        m_wheel += m_wheel < 0 ? 120 : -120;
    }
    event->accept();
}

// ---- hour list ----

CalendarHourList::CalendarHourList(bool readOnly, QWidget *parent)
    : QWidget(parent)
    , m_readOnly(readOnly)
{
    setObjectName(QStringLiteral("kxCalendarHours"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Takes the rows from the events when read-only and from the whole day otherwise. The events are
// not filtered by the day, so the caller decides what is listed; the day itself only dates taps on
// free rows.
void CalendarHourList::setDay(const QDate &day, std::vector<CalendarDayEventPtr> events)
{
    m_day = day;
    m_events = std::move(events);
    if (!m_readOnly) {
        const auto span = CalGeo::fullDay();
        m_first = span.first, m_rows = span.rows(), m_shift = span.shift;
    } else if (auto span = CalGeo::readOnlySpan(m_events)) {
        m_first = span->first, m_rows = span->rows(), m_shift = span->shift;
    } else {
        // A read-only list without events has no rows and no height; painting and taps both depend
        // on this zero row count.
        m_first = 0, m_rows = 0, m_shift = 0;
    }
    // The fixed height, 960 px for a full day, is what makes the surrounding scroll area scroll
    // instead of squeezing the rows.
    setFixedHeight(m_rows * CalGeo::kHourRow);
    updateGeometry();
    update();
}

QSize CalendarHourList::sizeHint() const { return QSize(7 * SizeConfig::iconLarge, m_rows * CalGeo::kHourRow); }

void CalendarHourList::paintEvent(QPaintEvent *)
{
    if (m_rows <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A fixed English locale keeps the AM and PM marks the same under every system language: hour
    // 0 reads 12 AM and hour 13 reads 01 PM.
    const QLocale english(QLocale::English);
    for (int i = 0; i < m_rows; ++i) {
        const int hour = m_first + i;
        const int top = i * CalGeo::kHourRow;
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(0, top, CalGeo::kLabelWidth, CalGeo::kHourRow), Qt::AlignCenter,
                   english.toString(QTime(hour % 24, 0), QStringLiteral("hh AP")));
        p.setPen(QPen(AppTheme::placeholderGrey, 0.5));
        p.drawLine(QPointF(CalGeo::kLabelWidth, top + CalGeo::kHourRow / 2.0),
                   QPointF(width(), top + CalGeo::kHourRow / 2.0));
    }
    QColor fill = AppTheme::primary;
    fill.setAlphaF(0.3);
    // Events are painted in list order, so a later one covers an earlier one where they overlap.
    // The translucent fill lets the hour lines and lower boxes show through.
    for (const auto &event : m_events) {
        const QRectF box = CalGeo::boxRect(*event, m_shift, width());
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRect(box);
        p.setPen(palette().color(QPalette::WindowText));
        calendarDrawTitle(p, box.adjusted(SizeConfig::gapTiny, SizeConfig::gapTiny / 2.0, -SizeConfig::gapTiny, 0),
                          event->title, CalGeo::titleLines(box.height()));
    }
}

void CalendarHourList::mouseReleaseEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    // Searching backwards finds the box painted last, which is the one on top. The rectangle comes
    // from the same boxRect call as in painting, so both must use the same shift and width.
    for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
        if (CalGeo::boxRect(**it, m_shift, width()).contains(at)) {
            Q_EMIT tapped((*it)->start ? *(*it)->start : Clock::now());
            return;
        }
    }
    // With first hour 9, a tap at y = 85 falls in row 2 and reports 11:00 on the list's day.
    const int row = int(at.y()) / CalGeo::kHourRow;
    if (row < 0 || row >= m_rows) return;
    Q_EMIT tapped(QDateTime(m_day, QTime((m_first + row) % 24, 0)));
}

// ---- day view ----

CalendarDayView::CalendarDayView(std::shared_ptr<CalendarData> calendarData, bool readOnly, QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(calendarData))
    , m_readOnly(readOnly)
{
    setObjectName(QStringLiteral("kxCalendarDayView"));
    // An editable view without events keeps these dates through refresh(), so they need a valid
    // value before it runs.
    m_selected = m_shown = Clock::now().date();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new CalendarHeader(readOnly, true, this);
    m_strip = new CalendarWeekStrip(this);
    m_hours = new CalendarHourList(readOnly, this);
    column->addWidget(m_header);
    column->addWidget(m_strip);
    // Read-only, the hour list stands in the layout at its full height and no signals are
    // connected, so taps on it go nowhere. Editable, it sits in a scroll area that takes the
    // remaining height.
    if (readOnly) {
        column->addWidget(m_hours);
    } else {
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("kxCalendarHourScroll"));
        m_scroll->setWidgetResizable(true);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidget(m_hours);
        column->addWidget(m_scroll, 1);
        connect(m_header, &CalendarHeader::clear, this, &CalendarDayView::cleared);
        // Brings today's week into view but leaves the selected day and its hours as they are.
        connect(m_header, &CalendarHeader::today, this, [this] {
            m_shown = Clock::now().date();
            redraw();
        });
        connect(m_header, &CalendarHeader::previous, m_strip, [this] { m_strip->turnPage(-1); });
        connect(m_header, &CalendarHeader::next, m_strip, [this] { m_strip->turnPage(1); });
        // The strip has already moved and repainted itself when this arrives, so only the shown
        // day and the title have to follow.
        connect(m_strip, &CalendarWeekStrip::pageChanged, this, [this](const QDate &focused) {
            m_shown = focused;
            m_header->setShownDay(m_shown);
        });
        connect(m_strip, &CalendarWeekStrip::daySelected, this, [this](const QDate &day) {
            // A tap on the day already selected is dropped, so dayChanged reports real changes
            // only.
            if (day == m_selected) return;
            m_selected = day;
            m_shown = day;
            // Redrawing comes before the signal, so a listener finds the view already on the new
            // day.
            redraw();
            Q_EMIT dayChanged(day);
        });
        connect(m_hours, &CalendarHourList::tapped, this, &CalendarDayView::tapped);
    }
    // Has to come last, since it writes to the header, the strip and the hour list.
    refresh();
}

void CalendarDayView::refresh()
{
    if (!m_data->items.empty()) {
        // The first item in list order counts, not the earliest one; if it has no start, today is
        // taken. An empty editable calendar matches neither branch, so the user stays on the day
        // they were on.
        const auto &first = m_data->items.front();
        m_selected = m_shown = (first->start ? *first->start : Clock::now()).date();
    } else if (m_readOnly) {
        m_selected = m_shown = Clock::now().date();
    }
    redraw();
}

void CalendarDayView::redraw()
{
    m_header->setShownDay(m_shown);
    const QDate today = calendarToday();
    // The two dates limit which days look enabled. Read-only, these are the selected day and the
    // next, and the strip ignores input; editable, a day from today to 365 days on can be chosen.
    if (m_readOnly)
        m_strip->setState(m_shown, m_selected, m_selected, m_selected.addDays(1), false);
    else
        m_strip->setState(m_shown, m_selected, today, today.addDays(365), true);
    m_hours->setDay(m_selected, m_data->items);
}

// ---- month grid ----

CalendarMonthGrid::CalendarMonthGrid(QWidget *parent)
    : QCalendarWidget(parent)
{
    setObjectName(QStringLiteral("kxCalendarMonthGrid"));
    setFirstDayOfWeek(Qt::Monday);
    setNavigationBarVisible(false);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    setGridVisible(false);
    // Mouse and wheel events arrive at the table's viewport, so the filter is needed there as well
    // as on the table. It sees them before the table does and can hold them back.
    if (QWidget *area = cellArea()) {
        area->installEventFilter(this);
        if (auto *view = qobject_cast<QAbstractItemView *>(area)) view->viewport()->installEventFilter(this);
    }
}

// The table is an inner child of the Qt calendar, found by its type. The result may be null, so
// callers test it.
QWidget *CalendarMonthGrid::cellArea() const { return findChild<QTableView *>(); }

void CalendarMonthGrid::setMarks(std::vector<CalendarDayEvent::Range> ranges, bool markToday)
{
    m_ranges = std::move(ranges);
    m_markToday = markToday;
    // Cells are painted on the viewport, so that is the widget to update.
    if (auto *view = findChild<QTableView *>()) view->viewport()->update();
}

QRect CalendarMonthGrid::cellRect(const QDate &date) const
{
    auto *view = findChild<QTableView *>();
    if (!view || !view->model()) return {};
    auto *model = view->model();
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex index = model->index(r, c);
            // Weekday names in the header row convert to 0, which is no day number, so that row
            // never matches.
            if (model->data(index, Qt::DisplayRole).toInt() != date.day()) continue;
            // Day numbers repeat for the neighbouring months' days; those lie in the first and last rows.
            const bool early = date.day() > 20 && r <= 2;
            const bool late = date.day() < 15 && r >= 4;
            const bool sameMonth = date.month() == monthShown() && date.year() == yearShown();
            // Keeps a cell only if it and the date agree on belonging to the shown month. If the
            // number 30 stands in row 1 and again in row 5, the shown month's 30th skips row 1,
            // while the previous month's 30th takes it.
            if (sameMonth == (early || late)) continue;
            // The table gives the rectangle in viewport coordinates; mapping its corner makes it
            // fit the grid, which is what the tooltip position is computed from.
            const QRect inView = view->visualRect(index);
            return QRect(view->viewport()->mapTo(this, inView.topLeft()), inView.size());
        }
    return {};
}

// Goes month by month through Qt's own paging, which emits currentPageChanged and so keeps the
// view's header in step. Zero does nothing.
void CalendarMonthGrid::turnPage(int months)
{
    if (months > 0)
        for (int i = 0; i < months; ++i) showNextMonth();
    else
        for (int i = 0; i < -months; ++i) showPreviousMonth();
}

void CalendarMonthGrid::dropGesture()
{
    m_pressAt = QPoint();
    m_dragged = false;
    m_wheel = 0;
}

void CalendarMonthGrid::paintCell(QPainter *painter, const QRect &rect, QDate date) const
{
    QPainter &p = *painter;
    // The painter is shared by all cells, so the pen, brush and font changed here must be restored
    // at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The base calendar's painting is replaced completely. The background comes first because the
    // band is translucent, then band, circle and number, each on top of the one before.
    p.fillRect(rect, palette().color(QPalette::Base));
    const QRectF cell(rect);
    const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
    const bool enabled = date >= minimumDate() && date <= maximumDate();
    QColor ink = palette().color(QPalette::Text);
    if (!inMonth || !enabled) ink = AppTheme::placeholderGrey;
    const int index = CalendarGeometry::dayInRange(m_ranges, date);
    if (index >= 0) {
        const auto &range = m_ranges[size_t(index)];
        // For a range from 5 to 8 March, the 5th has a circle and a band from its middle to the
        // right edge, the 6th and 7th a full band, and the 8th a band up to its middle and a
        // circle.
        const bool first = date == range.first.date();
        const bool last = date == range.second.date();
        p.fillRect(CalendarGeometry::bandRect(cell, first, last), calendarBand());
        if (first || last) {
            calendarCircle(p, cell, AppTheme::primary);
            QFont f = p.font();
            f.setPointSize(kCalendarEdgeFontPt);
            p.setFont(f);
            ink = kCalendarEdge;
        }
    } else if (m_markToday && date == calendarToday()) {
        calendarCircle(p, cell, kCalendarToday);
        ink = Qt::black;
    }
    p.setPen(ink);
    p.drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    p.restore();
}

bool CalendarMonthGrid::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        m_wheel += wheel->angleDelta().y() + wheel->angleDelta().x();
        while (std::abs(m_wheel) >= 120) {
            turnPage(m_wheel < 0 ? 1 : -1);
            m_wheel += m_wheel < 0 ? 120 : -120;
        }
        // Consuming each wheel event, even one too small to turn a page, keeps the Qt calendar
        // from turning the month as well.
        return true;
    }
    case QEvent::MouseButtonPress:
        m_pressAt = static_cast<QMouseEvent *>(event)->position().toPoint();
        m_dragged = false;
        break;
    case QEvent::MouseMove:
        // Once past the limit the drag stays a drag, even if the pointer comes back. From then on
        // moves are held back, so the table does not change its selection under the pointer.
        if (std::abs(static_cast<QMouseEvent *>(event)->position().toPoint().x() - m_pressAt.x()) >= kCalendarDragTurn)
            m_dragged = true;
        return m_dragged;
    case QEvent::MouseButtonRelease:
        if (m_dragged) {
            const int dx = static_cast<QMouseEvent *>(event)->position().toPoint().x() - m_pressAt.x();
            turnPage(dx < 0 ? 1 : -1);
            m_dragged = false;
            // Swallowing this release means the calendar emits no click, so a drag neither starts
            // a range nor opens a tooltip.
            return true;
        }
        break;
    default: break;
    }
    // Qt's calendar has an event filter of its own, so everything not consumed above has to be
    // passed on to it.
    return QCalendarWidget::eventFilter(watched, event);
}

// ---- month view ----

CalendarMonthView::CalendarMonthView(std::shared_ptr<CalendarData> calendarData, bool readOnly, QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(calendarData))
    , m_readOnly(readOnly)
{
    setObjectName(QStringLiteral("kxCalendarMonthView"));
    m_shown = Clock::now().date();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new CalendarHeader(readOnly, true, this);
    m_grid = new CalendarMonthGrid(this);
    column->addWidget(m_header);
    column->addWidget(m_grid, 1);
    connect(m_grid, &QCalendarWidget::currentPageChanged, this, [this](int year, int month) {
        // The header follows the grid in both modes, so a read-only view
        // names the month its events are shown on.
        m_shown = QDate(year, month, 1);
        m_header->setShownDay(m_shown);
    });
    connect(m_grid, &QCalendarWidget::clicked, this, &CalendarMonthView::onClicked);
    if (!readOnly) {
        connect(m_header, &CalendarHeader::clear, this, [this] {
            // Takes the bands off the grid at once; the calendar data is not touched here, only
            // reported on by the signal that follows.
            m_grid->setMarks({}, true);
            Q_EMIT rangesChanged();
        });
        connect(m_header, &CalendarHeader::today, this, [this] {
            const QDate today = Clock::now().date();
            m_grid->setCurrentPage(today.year(), today.month());
        });
        connect(m_header, &CalendarHeader::previous, m_grid, [this] { m_grid->turnPage(-1); });
        connect(m_header, &CalendarHeader::next, m_grid, [this] { m_grid->turnPage(1); });
    }
    const QDate today = Clock::now().date();
    refresh();
    // The first refresh may have moved the page when it set the date range, so the grid is put on
    // today's month afterwards.
    m_grid->setCurrentPage(today.year(), today.month());
    // The page signal fires only when the month really changes, so a grid already on this month
    // would leave the title blank without this call.
    m_header->setShownDay(m_shown);
}

void CalendarMonthView::refresh()
{
    auto ranges = CalendarGeometry::ranges(m_data->items);
    const auto [first, last] = CalendarGeometry::monthReach(ranges, Clock::now().date(), m_readOnly);
    // Setting the date range can move the grid to another month, so the page is noted before and
    // restored after. A refresh therefore leaves the user on the month they were looking at.
    const int year = m_grid->yearShown();
    const int month = m_grid->monthShown();
    m_grid->setDateRange(first, last);
    m_grid->setCurrentPage(year, month);
    // The ranges are moved away here, so monthReach must have read them before. Today is marked
    // only in an editable view.
    m_grid->setMarks(std::move(ranges), !m_readOnly);
}

void CalendarMonthView::setCalendar(std::shared_ptr<CalendarData> calendarData)
{
    m_data = std::move(calendarData);
    // Drops a partial wheel turn left from the previous calendar, so it does not count towards a
    // page turn in the new one.
    m_grid->dropGesture();
    m_grid->setSelectedDate(QDate::currentDate());
    const QDate today = Clock::now().date();
    m_shown = today;
    refresh();
    // refresh() keeps the page the previous calendar was on, so the jump to the current month has
    // to follow it.
    m_grid->setCurrentPage(today.year(), today.month());
    m_header->setShownDay(m_shown);
}

QString CalendarMonthView::tooltipFor(const QDate &day) const
{
    const auto &ranges = m_grid->ranges();
    const int index = CalendarGeometry::dayInRange(ranges, day);
    if (index < 0) return {};
    // The event is looked up by the start of the range, not by the day: for a range from 5 to 8
    // March, a tap on the 7th searches with the start on the 5th. No result gives an empty title.
    auto event = m_data->getDayEventInRanges(ranges[size_t(index)].first);
    return event ? event->title : QString();
}

void CalendarMonthView::onClicked(const QDate &day)
{
    // Read-only, a day inside a range shows its title over the middle of the cell and other days
    // do nothing. Editable, the day is only reported and the marks stay unchanged.
    if (m_readOnly) {
        const QRect cell = m_grid->cellRect(day);
        if (CalendarGeometry::dayInRange(m_grid->ranges(), day) >= 0)
            QToolTip::showText(m_grid->mapToGlobal(cell.center()), tooltipFor(day), m_grid);
        return;
    }
    Q_EMIT rangeStart(day);
}

} // namespace kx
