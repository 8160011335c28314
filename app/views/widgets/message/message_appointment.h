#pragma once
// Appointment, calendar and channel messages: read-only, they send nothing.
// What each shows and what a tap opens is decided by its plan, read from
// the raw message alone, so a painted chat row and the hosted widgets agree.
#include "models/event_model.h"
#include "models/message_model.h"
#include "platform/icon_font.h"
#include "views/widgets/message/reusable_row.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace kx {

struct RendererRequest;

namespace AppointmentMessage {

enum class Show {
    Nothing, // neither "Appointment" nor "FormValue": an empty box
    Card,
    Body, // a payload of the wrong type: the Body as text
};

struct Plan {
    Show show = Show::Nothing;
    EventModel event;
    IconData icon;
    QString title;               // "" when absent
    std::optional<QString> from; // the start as shown, none without a start
    std::optional<QString> to;
    QString description;
    bool hasPlace = false; // latitude and longitude both non-zero
    double latitude = 0;
    double longitude = 0;
    QString address;
};

inline constexpr int kIconSlot = 40;
inline constexpr int kCardLabelSlot = 50;
inline constexpr int kDetailLabelSlot = 60;
inline constexpr int kDescriptionLines = 5;

Plan plan(const MessageModel &message);
Plan planOf(const EventModel &event);
// "From: " / "To: " in the current language.
QString fromLabel(const QWidget *context);
QString toLabel(const QWidget *context);

} // namespace AppointmentMessage

// The compact card; a click anywhere opens the detail page.
class MessageAppointment : public QWidget {
    Q_OBJECT
public:
    MessageAppointment(const AppointmentMessage::Plan &plan, const QColor &textColor, QWidget *parent = nullptr);
    const AppointmentMessage::Plan &plan() const { return m_plan; }

Q_SIGNALS:
    void opened();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AppointmentMessage::Plan m_plan;
    bool m_pressed = false;
};

// Pushes the detail page of `event` on the navigator of `context`.
void openAppointmentDetail(QWidget *context, const EventModel &event);
// The place dialog: the read-only map page of the appointment's point,
// closed by its own back arrow only.
void openAppointmentPlace(QWidget *context, double latitude, double longitude);

// A calendar message: the day (no input at all) or the month (380 high).
class MessageCalendar : public QWidget, public ReusableRow {
    Q_OBJECT
public:
    static constexpr int kMonthHeight = 380;
    // Throws JsonTypeError for a calendar of the wrong shape.
    MessageCalendar(const MessageModel &message, QWidget *parent = nullptr);
    bool isDay() const { return m_day; }
    QWidget *calendar() const { return m_calendar; }
    // A month shows another month calendar; a day is made anew.
    bool reuseFor(const MessageModel &message) override;

private:
    bool m_day = false;
    QWidget *m_calendar = nullptr;
};

// The renderer family of the three kinds; nullptr shows the Body.
QWidget *appointmentFamilyMessage(const RendererRequest &request, QWidget *parent);

} // namespace kx

Q_DECLARE_METATYPE(kx::EventModel)
