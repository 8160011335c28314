/*
 * Lets the user edit a calendar's events in place: a form shows the day or month view of a shared
 * record, and a tap in that view opens a dialog for one event. The form, its views and the dialog
 * hold the same CalendarData, and the dialog and its field hold the same event, so a change made
 * in one is seen by the others without copying back. A pick in the field writes to the event, then
 * emits a signal on which the dialog validates again. When the dialog closes, the form redraws its
 * current view from the record.
 */
#include "views/widgets/calendar/calendar_form.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/string_helper.h"
#include "locale/kx_localization.h"
#include "platform/clock.h"
#include "platform/date_time_pickers.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "spawn.h"
#include "views/widgets/calendar/calendar_views.h"
#include "views/widgets/others/kx_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

// The field's width stays between these two bounds, in pixels, whatever the dialog around it
// allows.
constexpr int kCalendarFieldMinWidth = 400;
constexpr int kCalendarFieldMaxWidth = 600;
constexpr int kCalendarPickYears = 3650;                             // days ahead a range event may be picked
constexpr IconData kCalendarClockIcon{0xe8b5, IconFamily::Material}; // schedule
constexpr IconData kCalendarDoneIcon{0xe5ca, IconFamily::Material};  // check

// Builds an input that only displays its value. Typing is off, so a value can change only through
// the picker that `filter` opens when it sees the mouse released over the input; `filter` must
// therefore compare the watched object with the returned pointer.
QLineEdit *calendarPickInput(const QString &label, const IconData &icon, QObject *filter, QWidget *parent)
{
    auto *input = new QLineEdit(parent);
    input->setReadOnly(true);
    input->setPlaceholderText(label);
    input->addAction(IconFont::icon(icon, AppTheme::placeholderGrey, SizeConfig::icon), QLineEdit::LeadingPosition);
    input->setCursor(Qt::PointingHandCursor);
    input->installEventFilter(filter);
    return input;
}

// Joins a day and a picked time, dropping seconds and milliseconds: 14:05:37 becomes 14:05:00. A
// start and an end picked in the same minute of one day therefore compare equal.
QDateTime calendarDayAt(const QDate &day, const QTime &time)
{
    return QDateTime(day, QTime(time.hour(), time.minute()));
}

QToolButton *calendarDialogButton(const IconData &icon, const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(IconFont::icon(icon, AppTheme::primary, SizeConfig::icon));
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    return b;
}

} // namespace

// ---- event field ----

CalendarEventField::CalendarEventField(CalendarDayEventPtr event, CalendarViewType viewType, QWidget *parent)
    : QWidget(parent)
    , m_event(std::move(event))
    , m_viewType(viewType)
{
    // The object name tells the two variants apart, since both are the same class and differ only
    // in `viewType`.
    setObjectName(viewType == CalendarViewType::Day ? QStringLiteral("kxAddDayEventForm")
                                                    : QStringLiteral("kxAddRangeEventForm"));
    setMinimumWidth(kCalendarFieldMinWidth);
    setMaximumWidth(kCalendarFieldMaxWidth);
    const IconData icon = viewType == CalendarViewType::Day ? kCalendarClockIcon : Icons::calendar_today;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SizeConfig::gapSmall);
    m_start = calendarPickInput(KxLocalization::trans(this, QStringLiteral("Start time")), icon, this, this);
    m_start->setObjectName(QStringLiteral("kxCalendarStart"));
    m_end = calendarPickInput(KxLocalization::trans(this, QStringLiteral("End time")), icon, this, this);
    m_end->setObjectName(QStringLiteral("kxCalendarEnd"));
    m_title = new QPlainTextEdit(this);
    m_title->setObjectName(QStringLiteral("kxCalendarTitleInput"));
    m_title->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Title")));
    m_title->setPlainText(m_event->title);
    // Room for three lines of text plus a small gap above and below. With a line height of 16 and
    // a gap of 8 that is 3 * 16 + 2 * 8 = 64 pixels.
    m_title->setFixedHeight(3 * fontMetrics().height() + 2 * SizeConfig::gapSmall);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("kxFormFieldError"));
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    column->addWidget(m_start);
    column->addWidget(m_end);
    column->addWidget(m_title);
    column->addWidget(m_error);
    // Only a day event follows its title while the user types; a month event keeps its old title
    // until save(). The connection is made after setPlainText, so filling the editor neither
    // writes to the event nor emits changed().
    if (viewType == CalendarViewType::Day) {
        connect(m_title, &QPlainTextEdit::textChanged, this, [this] {
            // The trimmed text goes to the event only, never back into the editor, so the cursor
            // doesn't jump and a space typed between two words isn't lost.
            m_event->title = m_title->toPlainText().trimmed();
            Q_EMIT changed();
        });
    }
    refreshTexts();
}

// Copies the event's start and end into the inputs. It emits nothing, so a caller that changed the
// event must emit changed() itself, as the pickers do.
void CalendarEventField::refreshTexts()
{
    if (m_viewType == CalendarViewType::Day) {
        m_start->setText(StringHelper::formatTime(m_event->start));
        m_end->setText(StringHelper::formatTime(m_event->end));
    } else {
        // An unset start or end gives an empty text, which lets the placeholder label show; the
        // check must come before the optional is dereferenced.
        m_start->setText(m_event->start ? StringHelper::formatDate(*m_event->start) : QString());
        m_end->setText(m_event->end ? StringHelper::formatDate(*m_event->end) : QString());
    }
}

void CalendarEventField::setError(const QString &message)
{
    // The message arrives untranslated and is translated here. An empty one clears the label
    // without being looked up.
    m_error->setText(message.isEmpty() ? QString() : KxLocalization::trans(this, message));
}

void CalendarEventField::save()
{
    // A day event needs nothing here, because its title was already written on each text change.
    if (m_viewType == CalendarViewType::Month) m_event->title = m_title->toPlainText().trimmed();
}

bool CalendarEventField::eventFilter(QObject *watched, QEvent *event)
{
    // Reacts to the release of any mouse button, over either input.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_start) pickStart();
        if (watched == m_end) pickEnd();
    }
    // The base filter returns false, so the input still handles the release itself.
    return QWidget::eventFilter(watched, event);
}

void CalendarEventField::pickStart()
{
    const QDate today = Clock::now().date();
    if (m_viewType == CalendarViewType::Day) {
        // The picker opens at the event's own time, or at the current time if no start is set.
        const QTime initial = (m_event->start ? *m_event->start : Clock::now()).time();
        spawn(this, DateTimePickers::instance().pickTime(this, initial), [this](std::optional<QTime> picked) {
            // A cancelled picker gives no value; the event stays as it was and no validation is
            // triggered.
            if (!picked) return;
            // Only the time of day changes. The date is kept from the old start, or is today's
            // when there was none.
            m_event->start = calendarDayAt(m_event->start ? m_event->start->date() : Clock::now().date(), *picked);
            refreshTexts();
            Q_EMIT changed();
        });
        return;
    }
    const QDate last = today.addDays(kCalendarPickYears);
    // The picker's initial day must lie within its range. A start ten days in the past opens the
    // picker on today, and the event keeps its old date unless a day is picked.
    const QDate initial = std::clamp(m_event->start ? m_event->start->date() : today, today, last);
    spawn(this, DateTimePickers::instance().pickDate(this, {initial, today, last}), [this](std::optional<QDate> day) {
        if (!day) return;
        // Whole-day events start at midnight, so a one-day event on 5 May runs from 00:00 to 23:00
        // of that day.
        m_event->start = QDateTime(*day, QTime(0, 0));
        refreshTexts();
        Q_EMIT changed();
    });
}

void CalendarEventField::pickEnd()
{
    const QDate today = Clock::now().date();
    if (m_viewType == CalendarViewType::Day) {
        const QTime initial = (m_event->end ? *m_event->end : Clock::now()).time();
        spawn(this, DateTimePickers::instance().pickTime(this, initial), [this](std::optional<QTime> picked) {
            if (!picked) return;
            // The end keeps its own date if it has one, else takes the start's, else today's. For
            // an end of 6 May 10:00, picking 14:30 gives 6 May 14:30.
            const QDate day = m_event->end     ? m_event->end->date()
                              : m_event->start ? m_event->start->date()
                                               : Clock::now().date();
            m_event->end = calendarDayAt(day, *picked);
            refreshTexts();
            Q_EMIT changed();
        });
        return;
    }
    // The end can't be picked before the start's day, which may itself lie in the past.
    const QDate first = m_event->start ? m_event->start->date() : today;
    // A start further ahead than the usual limit would put `first` after `last`, and std::clamp
    // requires the opposite order. For a start 4000 days ahead both bounds become that day, the
    // only one on offer.
    const QDate last = std::max(first, today.addDays(kCalendarPickYears));
    const QDate wanted = m_event->end ? m_event->end->date() : m_event->start ? m_event->start->date() : today;
    // An end before the start is moved up: with a start of 10 March and an end of 8 March the
    // picker opens on 10 March.
    const QDate initial = std::clamp(wanted, first, last);
    spawn(this, DateTimePickers::instance().pickDate(this, {initial, first, last}), [this](std::optional<QDate> day) {
        if (!day) return;
        // Whole-day events end at 23:00 of their last day.
        m_event->end = QDateTime(*day, QTime(23, 0));
        refreshTexts();
        Q_EMIT changed();
    });
}

// ---- event dialog ----

CalendarEventDialog::CalendarEventDialog(std::shared_ptr<CalendarData> data, CalendarDayEventPtr event,
                                         CalendarViewType viewType, QWidget *parent)
    : QWidget(parent)
    , m_data(std::move(data))
    , m_event(std::move(event))
    , m_viewType(viewType)
{
    setObjectName(QStringLiteral("kxCalendarEventDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapLarge);
    auto *titleRow = new QHBoxLayout;
    m_close = calendarDialogButton(Icons::close, QStringLiteral("kxCalendarEventClose"), this);
    auto *title = new QLabel(KxLocalization::trans(this, QStringLiteral("Event")), this);
    title->setObjectName(QStringLiteral("kxDialogTitle"));
    titleRow->addWidget(m_close);
    titleRow->addWidget(title, 1);
    // Compares pointers, not contents: an event not yet in the list gets no delete button, and
    // m_delete stays null even if an equal event is listed.
    const bool inList = std::find(m_data->items.begin(), m_data->items.end(), m_event) != m_data->items.end();
    if (inList) {
        m_delete = calendarDialogButton(Icons::delete_, QStringLiteral("kxCalendarEventDelete"), this);
        titleRow->addWidget(m_delete);
        connect(m_delete, &QToolButton::clicked, this, &CalendarEventDialog::remove);
    }
    m_done = calendarDialogButton(kCalendarDoneIcon, QStringLiteral("kxCalendarEventDone"), this);
    titleRow->addWidget(m_done);
    column->addLayout(titleRow);
    m_field = new CalendarEventField(m_event, viewType, this);
    column->addWidget(m_field);
    connect(m_close, &QToolButton::clicked, this, [this] { closeDialog(this); });
    connect(m_done, &QToolButton::clicked, this, &CalendarEventDialog::done);
    // Connected once the field is complete, so a newly opened dialog shows no error until the
    // first change or a press on done.
    connect(m_field, &CalendarEventField::changed, this, &CalendarEventDialog::validate);
}

QString CalendarEventDialog::validate()
{
    // The same message is shown and returned, so done() can decide on exactly what the user sees.
    // An empty message also clears an earlier error.
    const QString message = CalendarPlan::validateEvent(*m_data, m_event, m_viewType);
    m_field->setError(message);
    return message;
}

void CalendarEventDialog::done()
{
    // An invalid event keeps the dialog open with its message. The order after this matters: the
    // field hands over its title before the event is stored in the calendar.
    if (!validate().isEmpty()) return;
    m_field->save();
    CalendarPlan::save(*m_data, m_event);
    closeDialog(this, true);
}

void CalendarEventDialog::remove()
{
    CalendarPlan::remove(*m_data, m_event);
    closeDialog(this, true);
}

// ---- editor ----

CalendarForm::CalendarForm(std::shared_ptr<CalendarData> calendarData, CalendarViewType viewType, QWidget *parent)
    : QWidget(parent)
    , m_data(calendarData ? std::move(calendarData) : std::make_shared<CalendarData>(CalendarData::create()))
    , m_viewType(viewType)
{
    setObjectName(QStringLiteral("kxCalendarForm"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SizeConfig::gapSmall);
    auto *switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, 0);
    auto *label = new QLabel(KxLocalization::trans(this, QStringLiteral("Day view")), this);
    m_daySwitch = new KxSwitch(this);
    m_daySwitch->setObjectName(QStringLiteral("kxCalendarDaySwitch"));
    // Set before the toggled signal is connected, so the view isn't built here; the call at the
    // end of the constructor builds it once.
    m_daySwitch->setChecked(viewType == CalendarViewType::Day);
    switchRow->addWidget(label, 1);
    switchRow->addWidget(m_daySwitch);
    column->addLayout(switchRow);
    m_viewSlot = new QWidget(this);
    new QVBoxLayout(m_viewSlot);
    m_viewSlot->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_viewSlot, 1);
    connect(m_daySwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_viewType = on ? CalendarViewType::Day : CalendarViewType::Month;
        buildView();
    });
    buildView();
}

void CalendarForm::buildView()
{
    // At most one view exists at a time. Deleting a widget also takes it out of its layout, and
    // deleting null on the first call does nothing. The pointers are reset because redraw() uses
    // them to tell which view is present.
    delete m_dayView;
    delete m_monthView;
    m_dayView = nullptr;
    m_monthView = nullptr;
    if (m_viewType == CalendarViewType::Day) {
        m_dayView = new CalendarDayView(m_data, false, m_viewSlot);
        m_viewSlot->layout()->addWidget(m_dayView);
        connect(m_dayView, &CalendarDayView::tapped, this, &CalendarForm::openEventAt);
        connect(m_dayView, &CalendarDayView::cleared, this, [this] {
            m_data->items.clear();
            redraw();
        });
        // The record is changed first, then the view is refreshed from it.
        connect(m_dayView, &CalendarDayView::dayChanged, this, [this](const QDate &day) {
            CalendarPlan::moveToDay(*m_data, day);
            redraw();
        });
    } else {
        m_monthView = new CalendarMonthView(m_data, false, m_viewSlot);
        m_viewSlot->layout()->addWidget(m_monthView);
        // A month cell carries only a day, so the event is looked up, or begun, at midnight of
        // that day.
        connect(m_monthView, &CalendarMonthView::rangeStart, this,
                [this](const QDate &day) { openEventAt(QDateTime(day, QTime(0, 0))); });
        connect(m_monthView, &CalendarMonthView::rangesChanged, this, [this] {
            // The grid's ranges replace the whole list. The events are new objects, so a pointer
            // kept to an earlier event no longer matches anything in it.
            m_data->items.clear();
            for (const auto &range : m_monthView->grid()->ranges())
                m_data->items.push_back(std::make_shared<CalendarDayEvent>(CalendarDayEvent::fromDateTimeRange(range)));
            redraw();
        });
    }
}

void CalendarForm::redraw()
{
    if (m_dayView) m_dayView->refresh();
    if (m_monthView) m_monthView->refresh();
}

void CalendarForm::openEventAt(const QDateTime &t)
{
    auto event = CalendarPlan::eventAt(*m_data, t);
    auto *dialog = new CalendarEventDialog(m_data, event, m_viewType);
    DialogOptions options;
    options.routeName = QStringLiteral("calendar_event");
    // The dialog's result is ignored and the view is redrawn on every close, because the field
    // writes picks straight into the shared event, even when the user leaves through the close
    // button.
    spawn(this, showDialog(this, dialog, options), [this](const QVariant &) {
        redraw();
        Q_EMIT dialogClosed();
    });
}

bool CalendarForm::validate()
{
    if (!m_data->items.empty()) return true;
    AlertHelper::showError(QStringLiteral("Please specify valid dates"));
    return false;
}

// Uses the view type the switch has selected at the time of the call, not the one given to the
// constructor.
Json CalendarForm::formValue() { return CalendarPlan::formValue(*m_data, m_viewType); }

} // namespace kx
