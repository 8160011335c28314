#pragma once
// The two faces of a calendar payload: a week strip over the hour list of one
// day, and a month grid with a band over the days of every event. Editable,
// they report taps and page turns to the calendar editor, which changes the
// record and calls refresh(); read-only, they show a calendar message.
#include "models/form/calendar_data.h"

#include <QCalendarWidget>
#include <QDate>
#include <QDateTime>
#include <QWidget>
#include <memory>

class QLabel;
class QScrollArea;
class QToolButton;

namespace kx {

// The views' own header: month and year; editable, also today, clear,
// previous and next.
class CalendarHeader : public QWidget {
    Q_OBJECT
public:
    CalendarHeader(bool readOnly, bool showClear, QWidget *parent = nullptr);
    void setShownDay(const QDate &day);
    QLabel *title() const { return m_title; }
    QToolButton *todayButton() const { return m_today; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }

Q_SIGNALS:
    void previous();
    void next();
    void today();
    void clear();

private:
    QLabel *m_title;
    QToolButton *m_today = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
};

// Seven days from Monday: the week of the shown day. Pages turn by the
// header's buttons, the wheel and a horizontal drag.
class CalendarWeekStrip : public QWidget {
    Q_OBJECT
public:
    explicit CalendarWeekStrip(QWidget *parent = nullptr);
    void setState(const QDate &shown, const QDate &selected, const QDate &first, const QDate &last, bool reports);
    QDate shownDay() const { return m_shown; }
    QRect dayRect(const QDate &day) const; // empty when not in the shown week
    void turnPage(int weeks);

    QSize sizeHint() const override;

Q_SIGNALS:
    void pageChanged(const QDate &focused);
    void daySelected(const QDate &day);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QDate monday() const;
    QDate m_shown, m_selected, m_first, m_last;
    bool m_reports = true;
    QPoint m_pressAt;
    int m_wheel = 0;
};

// The hour rows of one day with a box per event.
class CalendarHourList : public QWidget {
    Q_OBJECT
public:
    CalendarHourList(bool readOnly, QWidget *parent = nullptr);
    void setDay(const QDate &day, std::vector<CalendarDayEventPtr> events);
    int shift() const { return m_shift; }
    int firstHour() const { return m_first; }
    int rowCount() const { return m_rows; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void tapped(const QDateTime &at);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_readOnly;
    QDate m_day;
    std::vector<CalendarDayEventPtr> m_events;
    int m_first = 0, m_rows = 24, m_shift = 0;
};

class CalendarDayView : public QWidget {
    Q_OBJECT
public:
    CalendarDayView(std::shared_ptr<CalendarData> calendarData, bool readOnly, QWidget *parent = nullptr);
    // The calendar changed: re-read it (the first event's start becomes the
    // selected and shown day).
    void refresh();

    QDate selectedDay() const { return m_selected; }
    QDate shownDay() const { return m_shown; }
    CalendarHeader *header() const { return m_header; }
    CalendarWeekStrip *strip() const { return m_strip; }
    CalendarHourList *hours() const { return m_hours; }

Q_SIGNALS:
    void tapped(const QDateTime &at);
    void cleared();
    void dayChanged(const QDate &day);

private:
    void redraw();

    std::shared_ptr<CalendarData> m_data;
    bool m_readOnly;
    QDate m_selected, m_shown;
    CalendarHeader *m_header;
    CalendarWeekStrip *m_strip;
    CalendarHourList *m_hours;
    QScrollArea *m_scroll = nullptr;
};

// The month grid: the toolkit's calendar with our own cells.
class CalendarMonthGrid : public QCalendarWidget {
    Q_OBJECT
public:
    explicit CalendarMonthGrid(QWidget *parent = nullptr);
    void setMarks(std::vector<CalendarDayEvent::Range> ranges, bool markToday);
    const std::vector<CalendarDayEvent::Range> &ranges() const { return m_ranges; }
    // The cell of `date` in the grid's own coordinates; empty when not shown.
    QRect cellRect(const QDate &date) const;
    QWidget *cellArea() const;
    void turnPage(int months);
    // Forgets a wheel turn or drag under way.
    void dropGesture();

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::vector<CalendarDayEvent::Range> m_ranges;
    bool m_markToday = true;
    QPoint m_pressAt;
    bool m_dragged = false;
    int m_wheel = 0;
};

class CalendarMonthView : public QWidget {
    Q_OBJECT
public:
    CalendarMonthView(std::shared_ptr<CalendarData> calendarData, bool readOnly, QWidget *parent = nullptr);
    void refresh(); // the calendar changed: its ranges are read again
    // Shows another calendar from the current month, as a view made for it.
    void setCalendar(std::shared_ptr<CalendarData> calendarData);

    QDate shownDay() const { return m_shown; }
    CalendarHeader *header() const { return m_header; }
    CalendarMonthGrid *grid() const { return m_grid; }
    // The title of the event a tap on `day` shows (read-only), "" when none.
    QString tooltipFor(const QDate &day) const;

Q_SIGNALS:
    void rangesChanged();
    void rangeStart(const QDate &day);

private:
    void onClicked(const QDate &day);

    std::shared_ptr<CalendarData> m_data;
    bool m_readOnly;
    QDate m_shown;
    CalendarHeader *m_header;
    CalendarMonthGrid *m_grid;
};

} // namespace kx
