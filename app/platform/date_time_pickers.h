#pragma once
// The system's date and time pickers behind one interface: the desktop
// implementation (small window-modal Qt dialogs, awaited without a nested
// event loop) and a scripted fake for tests. Screens never show a picker of
// their own.
#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QTime>
#include <memory>
#include <optional>

class QWidget;

namespace kx {

struct DatePickRequest {
    QDate initial;
    QDate first; // earliest date offered
    QDate last;  // latest date offered
};

class DateTimePickers {
public:
    virtual ~DateTimePickers();
    // The picked date, none when cancelled.
    virtual QCoro::Task<std::optional<QDate>> pickDate(QWidget *parent, DatePickRequest request) = 0;
    // The picked hour and minute, none when cancelled.
    virtual QCoro::Task<std::optional<QTime>> pickTime(QWidget *parent, QTime initial) = 0;

    static DateTimePickers &instance();
    static void setInstance(std::shared_ptr<DateTimePickers> pickers);
    static void reset(); // back to the desktop implementation
};

class DesktopDateTimePickers : public DateTimePickers {
public:
    QCoro::Task<std::optional<QDate>> pickDate(QWidget *parent, DatePickRequest request) override;
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *parent, QTime initial) override;
};

// Answers each call with the next scripted answer (none, as a cancel, when
// no answer is left) and records what it was asked.
class FakeDateTimePickers : public DateTimePickers {
public:
    QList<std::optional<QDate>> dates;
    QList<std::optional<QTime>> times;
    QList<DatePickRequest> dateRequests;
    QList<QTime> timeRequests;

    QCoro::Task<std::optional<QDate>> pickDate(QWidget *parent, DatePickRequest request) override;
    QCoro::Task<std::optional<QTime>> pickTime(QWidget *parent, QTime initial) override;
};

} // namespace kx
