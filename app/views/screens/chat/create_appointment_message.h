#pragma once
// The page in which an appointment message is composed: all day, from, to,
// place, time zone, title and description. It closes with the appointment
// map (EventModel's keys) or with none; it sends nothing itself.
#include "platform/json_fwd.h"
#include "views/widgets/calendar/appointment_form.h"

#include <QCoroTask>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kx {

class KxSwitch;
struct IconData;

// A flat icon button of a message editor's bar.
QToolButton *messageEditorBarButton(const QString &name, const IconData &icon, const QColor &color);

class CreateAppointmentMessage : public QWidget {
    Q_OBJECT
public:
    explicit CreateAppointmentMessage(QWidget *parent = nullptr);

    // The page over `context`'s window; the appointment, or none when left.
    static QCoro::Task<std::optional<Json>> open(QWidget *context);

    // The check button: "Title cannot be empty" keeps the page; else it
    // closes with formValue().
    bool submit();
    // The appointment as it would be saved; no place picked gives null
    // coordinates.
    Json formValue() const;

    const AppointmentPlan &plan() const { return m_plan; }
    bool placePicked() const { return m_placePicked; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *checkButton() const { return m_check; }
    KxSwitch *allDaySwitch() const { return m_allDay; }
    QPushButton *startDateButton() const { return m_rows.startDate; }
    QPushButton *startTimeButton() const { return m_rows.startTime; }
    QPushButton *endDateButton() const { return m_rows.endDate; }
    QPushButton *endTimeButton() const { return m_rows.endTime; }
    QPushButton *locationRow() const { return m_location; }
    QPushButton *timezoneRow() const { return m_timezone; }
    QLabel *locationText() const { return m_rows.locationText; }
    QLabel *timezoneText() const { return m_rows.timezoneText; }
    QLineEdit *titleInput() const { return m_title; }
    QPlainTextEdit *descriptionInput() const { return m_description; }

Q_SIGNALS:
    void submitted(const QString &mapText); // the saved map as JSON text

public:
    // As tall as the window allows: a page over the whole window.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh() { m_rows.show(m_plan); }
    QCoro::Task<> pickLocation();
    void leave();

    AppointmentPlan m_plan;
    bool m_placePicked = false;
    QToolButton *m_close;
    QToolButton *m_check;
    KxSwitch *m_allDay;
    AppointmentRows m_rows;
    QPushButton *m_location;
    QPushButton *m_timezone;
    QLineEdit *m_title;
    QPlainTextEdit *m_description;
};

} // namespace kx
