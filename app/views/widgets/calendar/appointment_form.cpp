/*
 * Edits an appointment as wall-clock times in a chosen time zone and turns them back into instants
 * for saving. AppointmentPlan holds the values and their rules, while the form's widgets show and
 * change it: a picker answers, a setter adjusts the plan, and a callback refreshes the form. Wall
 * times carry a UTC spec, so moving to and from instants is plain adding or subtracting of the
 * zone's offset, done on loading and in formValue(). The setters keep start and end in order by
 * moving the one the user did not touch.
 */
#include "views/widgets/calendar/appointment_form.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/alert_helper.h"
#include "helpers/string_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/event_model.h"
#include "platform/clock.h"
#include "platform/date_time_pickers.h"
#include "platform/exception_text.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "platform/location_picker.h"
#include "spawn.h"
#include "views/widgets/form/form_field.h"
#include "views/widgets/others/kx_switch.h"
#include "views/widgets/pickers/timezone_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr IconData kAppointmentForward{0xe5cc, IconFamily::Material}; // chevron_right
constexpr int kAppointmentDescriptionLines = 4;

// The offset from UTC in seconds, positive where the wall clock is ahead of UTC.
qint64 appointmentZoneSeconds(const QString &zone) { return StringHelper::parseTimeZoneToDuration(zone).count(); }

// Wall-clock values carry no zone of their own: UTC spec, so that no
// daylight-saving gap of the device moves them.
QDateTime appointmentWall(const QDate &day, const QTime &time) { return QDateTime(day, time, Qt::UTC); }

// Both parts are padded to two digits, so five past nine reads "09 : 05".
QString appointmentTimeText(const QDateTime &t)
{
    return QStringLiteral("%1 : %2")
        .arg(t.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(t.time().minute(), 2, 10, QLatin1Char('0'));
}

QPushButton *appointmentPickButton(const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Builds a row that is one large button with a caption, a value and an arrow inside. Labels let
// mouse presses through to their parent, so a click anywhere in the row counts. The value label is
// handed back through the reference for later updates, and the caption becomes a child of the
// button, which then owns it.
QPushButton *appointmentSelectRow(QWidget *caption, const QString &name, QLabel *&value, const QColor &arrow,
                                  QWidget *body, QBoxLayout *column)
{
    auto *button = appointmentPickButton(name, body);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(0, 0, 0, 0);
    caption->setParent(button);
    row->addWidget(caption);
    value = new QLabel(button);
    value->setObjectName(QStringLiteral("kxAppointmentValue"));
    // The value may be an address or a zone name from elsewhere; plain text shows any markup in it
    // literally.
    value->setTextFormat(Qt::PlainText);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label's own width is ignored, so a long address cannot widen the form. The stretch below
    // gives it the space that is left.
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(value, 1);
    auto *mark = new QLabel(button);
    mark->setPixmap(
        IconFont::icon(kAppointmentForward, arrow, SizeConfig::icon).pixmap(SizeConfig::icon, SizeConfig::icon));
    row->addWidget(mark);
    // A push button takes its size from its own text, not from a layout placed inside it, so the
    // height is set by hand.
    button->setMinimumHeight(SizeConfig::iconLarge);
    column->addWidget(button);
    return button;
}

// ---- plan ----

QString AppointmentPlan::defaultTimeZoneText()
{
    // The sign is taken from the seconds, as the division works on the absolute value. An offset
    // of -12600 seconds gives 210 minutes, hence 3 and 30, and the text "GMT-03:30".
    const qint64 seconds = StringHelper::deviceTimeZoneOffset(Clock::now()).count();
    const qint64 minutes = std::abs(seconds) / 60;
    return QStringLiteral("GMT%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The result is marked as UTC but its date and time read as the clock in the zone does: instant 0
// with an offset of +07:00 becomes 07:00 on 1 January 1970. It must not be taken for an instant
// again without instantOf().
QDateTime AppointmentPlan::convertTimeWithTZ(qint64 ms, const QString &zone)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).addSecs(appointmentZoneSeconds(zone));
}

// The inverse of convertTimeWithTZ(). For 07:00 on 1 January 1970 at +07:00 it takes 25200000 ms
// from 25200000 ms and returns 0. Rebuilding the value as UTC first makes only its date and time
// of day count, whatever spec it came with.
qint64 AppointmentPlan::instantOf(const QDateTime &wall, const QString &zone)
{
    return appointmentWall(wall.date(), wall.time()).toMSecsSinceEpoch() - appointmentZoneSeconds(zone) * 1000;
}

AppointmentPlan AppointmentPlan::initialize(const std::optional<Json> &appointment)
{
    AppointmentPlan plan;
    std::optional<EventModel> stored;
    if (appointment) {
        // An unreadable appointment is logged and leaves stored empty, so the form opens as for a
        // new one instead of failing.
        try {
            stored = EventModel::fromJson(*appointment);
        } catch (const std::exception &error) {
            Utils::logError(LogMessage(QStringLiteral("AppointmentForm: unreadable appointment: ")
                                       + QString::fromUtf8(error.what())));
        }
    }
    if (!stored) {
        // The zone comes first because the conversion of the start time reads it. A new
        // appointment runs from now to 23:59 today.
        plan.zoneValue = defaultTimeZoneText();
        plan.startTime = convertTimeWithTZ(Clock::nowMs(), plan.zoneValue);
        plan.endTime = appointmentWall(Clock::now().date(), QTime(23, 59));
    } else {
        plan.allDay = int(stored->allDay.value_or(0));
        // Here too the zone is needed before the times are converted. A missing start or end
        // counts as instant 0, and missing texts become empty ones.
        plan.zoneValue = stored->timezone.value_or(defaultTimeZoneText());
        plan.startTime = convertTimeWithTZ(stored->start.value_or(0), plan.zoneValue);
        plan.endTime = convertTimeWithTZ(stored->end.value_or(0), plan.zoneValue);
        plan.address = stored->address.value_or(QString());
        plan.title = stored->title.value_or(QString());
        plan.description = stored->description.value_or(QString());
        plan.latitude = stored->latitude.value_or(0);
        plan.longitude = stored->longitude.value_or(0);
    }
    // The two fields start out equal and part when a zone is picked: zoneValue is what offsets are
    // worked out from, timezoneText is what the row shows.
    plan.timezoneText = plan.zoneValue;
    return plan;
}

// Called after the start has moved. If it passed the end, the end goes to 23:59 of the start's
// day: a start at 15:00 on the 6th with an end at 12:00 that day gives an end at 23:59 on the 6th.
// Equal times are left alone.
void AppointmentPlan::endAfterStart()
{
    if (startTime > endTime) endTime = appointmentWall(startTime.date(), QTime(23, 59));
}

// Called after the end has moved. If it fell before the start, the start goes to one hour before
// the end, across midnight if need be: an end at 00:30 on the 5th puts the start at 23:30 on the
// 4th.
void AppointmentPlan::startBeforeEnd()
{
    if (startTime > endTime) {
        const QDateTime hourBefore = endTime.addSecs(-3600);
        startTime = appointmentWall(hourBefore.date(), QTime(hourBefore.time().hour(), endTime.time().minute()));
    }
}

void AppointmentPlan::setStartDate(const QDate &day)
{
    // Keeps the time of day but drops its seconds, which a new appointment has from the current
    // time. The other setters cut to whole minutes in the same way.
    startTime = appointmentWall(day, QTime(startTime.time().hour(), startTime.time().minute()));
    endAfterStart();
}

void AppointmentPlan::setStartTime(const QTime &time)
{
    startTime = appointmentWall(startTime.date(), QTime(time.hour(), time.minute()));
    endAfterStart();
}

void AppointmentPlan::setEndDate(const QDate &day)
{
    // The end has its new value before the start is checked against it; the reverse order would
    // compare with the old end.
    endTime = appointmentWall(day, QTime(endTime.time().hour(), endTime.time().minute()));
    startBeforeEnd();
}

void AppointmentPlan::setEndTime(const QTime &time)
{
    endTime = appointmentWall(endTime.date(), QTime(time.hour(), time.minute()));
    startBeforeEnd();
}

QString AppointmentPlan::startDateText() const { return StringHelper::formatDate(startTime); }
QString AppointmentPlan::startTimeText() const { return appointmentTimeText(startTime); }
QString AppointmentPlan::endDateText() const { return StringHelper::formatDate(endTime); }
QString AppointmentPlan::endTimeText() const { return appointmentTimeText(endTime); }

// Gives the appointment as JSON, with the wall times turned into instants of the chosen zone.
Json AppointmentPlan::formValue() const
{
    // Works on copies, so the plan keeps its times of day and shows them again when "All day" is
    // switched off.
    QDateTime s = startTime;
    QDateTime e = endTime;
    // An all-day appointment covers 00:00 to 23:59 on the zone's clock, not on that of UTC. At
    // +07:00 its start is therefore 17:00 UTC of the day before.
    if (allDay == 1) {
        s = appointmentWall(s.date(), QTime(0, 0));
        e = appointmentWall(e.date(), QTime(23, 59));
    }
    EventModel event;
    event.allDay = allDay;
    event.start = instantOf(s, zoneValue);
    event.end = instantOf(e, zoneValue);
    event.latitude = latitude;
    event.longitude = longitude;
    event.timezone = timezoneText;
    event.address = address;
    event.title = title;
    event.description = description;
    return event.toJson();
}

// Copies the plan into the labels and buttons. The times are hidden for an all-day appointment,
// though their texts are still set and so are right when they reappear.
void AppointmentRows::show(const AppointmentPlan &plan) const
{
    startDate->setText(plan.startDateText());
    endDate->setText(plan.endDateText());
    startTime->setText(plan.startTimeText());
    endTime->setText(plan.endTimeText());
    startTime->setVisible(plan.allDay != 1);
    endTime->setVisible(plan.allDay != 1);
    locationText->setText(plan.address);
    timezoneText->setText(plan.timezoneText);
}

// From the start's day to the first of January ten years on.
void pickAppointmentDate(QWidget *owner, AppointmentPlan &plan, bool start, std::function<void()> changed)
{
    const QDate first = plan.startTime.date();
    // A start more than ten years ahead would lie past that January; taking the later day keeps
    // the range valid, as std::clamp needs its lower bound not to exceed the upper.
    const QDate last = std::max(first, QDate(Clock::now().date().year() + 10, 1, 1));
    // A stored end may lie outside the range, for instance before the start's day, so the picker
    // opens on the nearest day allowed.
    const QDate initial = std::clamp(start ? plan.startTime.date() : plan.endTime.date(), first, last);
    // The callback holds the plan by reference, so the plan must live for as long as an answer can
    // come. The form meets this by passing its own member with itself as the owner. A picker left
    // without a choice changes nothing.
    spawn(owner, DateTimePickers::instance().pickDate(owner, {initial, first, last}),
          [&plan, start, changed = std::move(changed)](std::optional<QDate> day) {
              if (!day) return;
              start ? plan.setStartDate(*day) : plan.setEndDate(*day);
              changed();
          });
}

void pickAppointmentTime(QWidget *owner, AppointmentPlan &plan, bool start, std::function<void()> changed)
{
    // Hours and minutes are enough, as the setters drop the seconds anyway.
    const QTime initial = (start ? plan.startTime : plan.endTime).time();
    spawn(owner, DateTimePickers::instance().pickTime(owner, QTime(initial.hour(), initial.minute())),
          [&plan, start, changed = std::move(changed)](std::optional<QTime> time) {
              if (!time) return;
              start ? plan.setStartTime(*time) : plan.setEndTime(*time);
              changed();
          });
}

void pickAppointmentTimezone(QWidget *owner, AppointmentPlan &plan, std::function<void()> changed)
{
    spawn(owner, TimezonePicker::open(owner, plan.zoneValue, plan.timezoneText),
          [&plan, changed = std::move(changed)](std::optional<TimezoneEntry> entry) {
              if (!entry) return;
              // The wall times stay as they are and the instants move: 09:00 at +07:00 is 02:00
              // UTC, but after a change to +00:00 the same 09:00 is saved as 09:00 UTC.
              plan.zoneValue = entry->value;
              plan.timezoneText = entry->label;
              changed();
          });
}

// ---- editor ----

AppointmentForm::AppointmentForm(std::optional<Json> appointment, QWidget *parent)
    : QWidget(parent)
    , m_plan(AppointmentPlan::initialize(appointment))
{
    setObjectName(QStringLiteral("kxAppointmentForm"));
    QVBoxLayout *column = formEditorColumn(this, QStringLiteral("kxAppointmentBody"));
    // The widget that the column lays out; it is made the parent of the inputs rather than the
    // form itself.
    QWidget *body = column->parentWidget();

    auto label = [this, body](const char *key) {
        auto *l = new QLabel(KxLocalization::trans(this, QString::fromLatin1(key)), body);
        l->setObjectName(QStringLiteral("kxAppointmentLabel"));
        return l;
    };
    auto *allDayRow = new QHBoxLayout;
    allDayRow->addWidget(label("All day"), 1);
    m_allDay = new KxSwitch(body);
    m_allDay->setObjectName(QStringLiteral("kxAppointmentAllDay"));
    m_allDay->setChecked(m_plan.allDay == 1);
    allDayRow->addWidget(m_allDay);
    column->addLayout(allDayRow);

    m_rows.startDate = appointmentPickButton(QStringLiteral("kxAppointmentStartDate"), body);
    m_rows.startTime = appointmentPickButton(QStringLiteral("kxAppointmentStartTime"), body);
    m_rows.endDate = appointmentPickButton(QStringLiteral("kxAppointmentEndDate"), body);
    m_rows.endTime = appointmentPickButton(QStringLiteral("kxAppointmentEndTime"), body);
    // Each pass lays out a caption with its date and time buttons, first for the start, then for
    // the end.
    for (auto [key, date, time] :
         {std::tuple{"From", m_rows.startDate, m_rows.startTime}, std::tuple{"To", m_rows.endDate, m_rows.endTime}}) {
        auto *row = new QHBoxLayout;
        row->addWidget(label(key), 1);
        row->addWidget(date);
        row->addWidget(time);
        column->addLayout(row);
    }

    // Captures by reference, which is fine as it is called only within this constructor. The last
    // argument fills the label pointer in m_rows that show() writes to.
    auto placeRow = [&](const char *key, const QString &name, QLabel *&text) {
        return appointmentSelectRow(label(key), name, text, AppTheme::placeholderGrey, body, column);
    };
    m_location = placeRow("Location", QStringLiteral("kxAppointmentLocation"), m_rows.locationText);
    m_timezone = placeRow("Time zone", QStringLiteral("kxAppointmentTimezone"), m_rows.timezoneText);

    m_title = new QLineEdit(m_plan.title, body);
    m_title->setObjectName(QStringLiteral("kxAppointmentTitle"));
    m_title->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Title")));
    column->addWidget(m_title);
    m_description = new QPlainTextEdit(m_plan.description, body);
    m_description->setObjectName(QStringLiteral("kxAppointmentDescription"));
    m_description->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Description")));
    // Room for four lines of text with a small gap above and below; longer text scrolls inside.
    m_description->setFixedHeight(kAppointmentDescriptionLines * fontMetrics().lineSpacing()
                                  + 2 * SizeConfig::gapSmall);
    column->addWidget(m_description);
    column->addStretch(1);

    // Signals are connected after the widgets have taken the plan's values, so filling them
    // neither writes back to the plan nor refreshes rows that are not there yet.
    connect(m_allDay, &QAbstractButton::toggled, this, [this](bool on) {
        m_plan.allDay = on ? 1 : 0;
        refresh();
    });
    const auto changed = [this] { refresh(); };
    // One pass wires the start's buttons and one the end's; start is captured by value, so each
    // handler keeps its own side.
    for (const bool start : {true, false}) {
        connect(start ? m_rows.startDate : m_rows.endDate, &QPushButton::clicked, this,
                [this, start, changed] { pickAppointmentDate(this, m_plan, start, changed); });
        connect(start ? m_rows.startTime : m_rows.endTime, &QPushButton::clicked, this,
                [this, start, changed] { pickAppointmentTime(this, m_plan, start, changed); });
    }
    connect(m_location, &QPushButton::clicked, this, &AppointmentForm::pickLocation);
    connect(m_timezone, &QPushButton::clicked, this,
            [this, changed] { pickAppointmentTimezone(this, m_plan, changed); });
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString &text) { m_plan.title = text; });
    // Unlike the line edit's signal, this one carries no text, so it is read from the widget.
    connect(m_description, &QPlainTextEdit::textChanged, this,
            [this] { m_plan.description = m_description->toPlainText(); });
    refresh();
}

// Checks the title alone and shows the reason when it is empty. The order of start and end is
// already looked after by the plan's setters.
bool AppointmentForm::validate()
{
    if (!m_plan.title.isEmpty()) return true;
    AlertHelper::showError(KxLocalization::trans(this, QStringLiteral("Title cannot be empty")));
    return false;
}

void AppointmentForm::mousePressEvent(QMouseEvent *event)
{
    // A click beside the inputs takes the keyboard away from them.
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    QWidget::mousePressEvent(event);
}

void AppointmentForm::pickLocation()
{
    LocationPickOptions options;
    options.showSwitch = true;
    // A coroutine without captures: the guarded pointer and the options are parameters and so live
    // in its frame across the wait.
    auto task = [](QPointer<AppointmentForm> self, LocationPickOptions o) -> QCoro::Task<> {
        std::optional<PickedLocation> picked;
        try {
            picked = co_await LocationPicker::instance().pickLocation(self, std::nullopt, o);
        } catch (const std::exception &error) {
            // A failed picker is logged and ends here, with the location in the plan unchanged.
            Utils::logError(
                LogMessage(QStringLiteral("AppointmentView._onPressedLocation(): ") + QString::fromUtf8(error.what())));
            co_return;
        }
        // The form may have been closed during the wait, and the picker may have been left without
        // a choice.
        if (!self || !picked) co_return;
        // Coordinates and address are replaced together, so that they keep describing the same
        // place.
        self->m_plan.latitude = picked->latitude;
        self->m_plan.longitude = picked->longitude;
        self->m_plan.address = picked->address;
        self->refresh();
    };
    spawn(this, task(this, options));
}

} // namespace kx
