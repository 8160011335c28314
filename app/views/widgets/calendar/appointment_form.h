#pragma once
// The appointment editor: all day, from, to, place, time zone, title and
// description. It shows wall-clock times of the appointment's own zone and
// writes instants back through EventModel.
#include "platform/json_fwd.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kx {

class KxSwitch;

// What the editor holds, apart from its widgets.
struct AppointmentPlan {
    QDateTime startTime; // wall clock of the appointment's zone, as a local date-time
    QDateTime endTime;
    int allDay = 0;
    QString zoneValue; // what the conversion reads the zone offset from
    double latitude = 0;
    double longitude = 0;
    QString address;
    QString title;
    QString description;
    QString timezoneText; // shown and written as "Timezone"

    // A new appointment (none) or the stored map; a map of unexpected types
    // starts as a new appointment.
    static AppointmentPlan initialize(const std::optional<Json> &appointment);
    // "GMT+hh:mm" of the device's own offset now.
    static QString defaultTimeZoneText();
    // The wall clock of zone `zone` at the instant `ms`.
    static QDateTime convertTimeWithTZ(qint64 ms, const QString &zone);
    // The instant at which zone `zone`'s wall clock reads `wall`.
    static qint64 instantOf(const QDateTime &wall, const QString &zone);

    void setStartDate(const QDate &day);
    void setStartTime(const QTime &time);
    void setEndDate(const QDate &day);
    void setEndTime(const QTime &time);

    QString startDateText() const;
    QString startTimeText() const;
    QString endDateText() const;
    QString endTimeText() const;

    Json formValue() const; // EventModel's nine keys

private:
    void endAfterStart();
    void startBeforeEnd();
};

// A full-width row of an appointment editor: its caption, the chosen value
// right-aligned into `value`, and an arrow; added to `column`.
QPushButton *appointmentSelectRow(QWidget *caption, const QString &name, QLabel *&value, const QColor &arrow,
                                  QWidget *body, QBoxLayout *column);

// The rows an appointment editor shows its plan in.
struct AppointmentRows {
    QPushButton *startDate = nullptr, *startTime = nullptr, *endDate = nullptr, *endTime = nullptr;
    QLabel *locationText = nullptr, *timezoneText = nullptr;

    void show(const AppointmentPlan &plan) const;
};

// An appointment editor's pickers: each changes `plan` and calls `changed`
// when something was picked, while `owner` (which holds the plan) lives.
void pickAppointmentDate(QWidget *owner, AppointmentPlan &plan, bool start, std::function<void()> changed);
void pickAppointmentTime(QWidget *owner, AppointmentPlan &plan, bool start, std::function<void()> changed);
void pickAppointmentTimezone(QWidget *owner, AppointmentPlan &plan, std::function<void()> changed);

class AppointmentForm : public QWidget {
    Q_OBJECT
public:
    explicit AppointmentForm(std::optional<Json> appointment, QWidget *parent = nullptr);

    // False, with the toast "Title cannot be empty", for an empty title.
    bool validate();
    Json formValue() const { return m_plan.formValue(); }
    const AppointmentPlan &plan() const { return m_plan; }

    KxSwitch *allDaySwitch() const { return m_allDay; }
    QPushButton *startDateButton() const { return m_rows.startDate; }
    QPushButton *startTimeButton() const { return m_rows.startTime; }
    QPushButton *endDateButton() const { return m_rows.endDate; }
    QPushButton *endTimeButton() const { return m_rows.endTime; }
    QPushButton *locationRow() const { return m_location; }
    QPushButton *timezoneRow() const { return m_timezone; }
    QLineEdit *titleInput() const { return m_title; }
    QPlainTextEdit *descriptionInput() const { return m_description; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh() { m_rows.show(m_plan); }
    void pickLocation();

    AppointmentPlan m_plan;
    KxSwitch *m_allDay;
    AppointmentRows m_rows;
    QPushButton *m_location;
    QPushButton *m_timezone;
    QLineEdit *m_title;
    QPlainTextEdit *m_description;
};

} // namespace kx
