#pragma once
// The calendar editor: a "Day view" switch over the day or month view of the
// record it edits in place, and the dialog that adds, edits or deletes one
// event with its field (a time range inside a day, or whole days).
#include "models/form/calendar_data.h"

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace kx {

class CalendarDayView;
class CalendarMonthView;
class KxSwitch;

// The start and end inputs of an event and its title; changes the event in
// place (a range field takes its title only when the dialog saves).
class CalendarEventField : public QWidget {
    Q_OBJECT
public:
    CalendarEventField(CalendarDayEventPtr event, CalendarViewType viewType, QWidget *parent = nullptr);
    QLineEdit *startInput() const { return m_start; }
    QLineEdit *endInput() const { return m_end; }
    QPlainTextEdit *titleInput() const { return m_title; }
    QLabel *errorLabel() const { return m_error; }
    void setError(const QString &message);
    void save(); // the range field takes its title
    void refreshTexts();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pickStart();
    void pickEnd();

    CalendarDayEventPtr m_event;
    CalendarViewType m_viewType;
    QLineEdit *m_start;
    QLineEdit *m_end;
    QPlainTextEdit *m_title;
    QLabel *m_error;
};

using AddDayEventForm = CalendarEventField;
using AddRangeEventForm = CalendarEventField;

// The dialog of one event: close, "Event", delete (events of the list), done.
class CalendarEventDialog : public QWidget {
    Q_OBJECT
public:
    CalendarEventDialog(std::shared_ptr<CalendarData> data, CalendarDayEventPtr event, CalendarViewType viewType,
                        QWidget *parent = nullptr);
    CalendarEventField *field() const { return m_field; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *deleteButton() const { return m_delete; }
    QToolButton *doneButton() const { return m_done; }
    // The message the field shows now, "" when valid.
    QString validate();

private:
    void done();
    void remove();

    std::shared_ptr<CalendarData> m_data;
    CalendarDayEventPtr m_event;
    CalendarViewType m_viewType;
    CalendarEventField *m_field;
    QToolButton *m_close;
    QToolButton *m_delete = nullptr;
    QToolButton *m_done;
};

class CalendarForm : public QWidget {
    Q_OBJECT
public:
    // `calendarData` is edited in place; none starts a new calendar.
    CalendarForm(std::shared_ptr<CalendarData> calendarData, CalendarViewType viewType, QWidget *parent = nullptr);

    // False, with the toast "Please specify valid dates", for a calendar without events.
    bool validate();
    // The payload (the date of the first event added, the current view type).
    Json formValue();

    const std::shared_ptr<CalendarData> &calendarData() const { return m_data; }
    CalendarViewType viewType() const { return m_viewType; }
    KxSwitch *dayViewSwitch() const { return m_daySwitch; }
    CalendarDayView *dayView() const { return m_dayView; }
    CalendarMonthView *monthView() const { return m_monthView; }
    // Opens the dialog of the event at `t` (the one covering it, else a new one).
    void openEventAt(const QDateTime &t);

Q_SIGNALS:
    void dialogClosed();

private:
    void buildView();
    void redraw();

    std::shared_ptr<CalendarData> m_data;
    CalendarViewType m_viewType;
    KxSwitch *m_daySwitch;
    QWidget *m_viewSlot;
    CalendarDayView *m_dayView = nullptr;
    CalendarMonthView *m_monthView = nullptr;
};

} // namespace kx
