#pragma once
// The "Time span" page: sets, changes or clears when an object is
// available. The check button hands the result to the host through
// submitRequested (none for a side without a value; both none when
// "Available" is off) and the page stays busy until the host calls
// finishSubmit(), which closes it. Back closes it without a result. Dates
// and times are picked through DateTimePickers.
#include "views/screen.h"
#include "views/widgets/others/available_time_plan.h"

#include <QDateTime>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace kx {

class RefreshLoading;

class AvailableTimePickerWidget : public Screen {
    Q_OBJECT
public:
    AvailableTimePickerWidget(qint64 startMs, qint64 endMs, bool readOnly, QWidget *parent = nullptr);

    const AvailableTimePlan &plan() const { return m_plan; }
    bool isBusy() const { return m_busy; }
    bool isReadOnly() const { return m_readOnly; }

    QToolButton *backButton() const { return m_back; }
    QToolButton *confirmButton() const { return m_confirm; }
    QCheckBox *availableSwitch() const { return m_available; }
    QLineEdit *dateBox(AvailableTimePlan::Side side) const;
    QLineEdit *timeBox(AvailableTimePlan::Side side) const;
    QToolButton *clearButton(AvailableTimePlan::Side side) const;
    QLabel *errorText() const { return m_error; }
    RefreshLoading *loading() const { return m_loading; }

    // The host is done with the result: the page closes.
    void finishSubmit();

Q_SIGNALS:
    void submitRequested(std::optional<QDateTime> start, std::optional<QDateTime> end);
    // The page asks to be taken down (after a submit or by its back button).
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void retranslate() override;

private:
    struct Row {
        QLabel *dateLabel;
        QLabel *timeLabel;
        QLineEdit *date;
        QLineEdit *time;
        QToolButton *clear;
    };
    QWidget *makeRow(AvailableTimePlan::Side side, Row &row);
    void pickDate(AvailableTimePlan::Side side);
    void pickTime(AvailableTimePlan::Side side);
    void showPlan();
    void confirm();
    void closePage();

    AvailableTimePlan m_plan;
    bool m_readOnly;
    bool m_busy = false;
    bool m_picking = false;
    QLabel *m_title;
    QLabel *m_availableLabel = nullptr;
    QToolButton *m_back;
    QToolButton *m_confirm = nullptr;
    QCheckBox *m_available = nullptr;
    Row m_start{};
    Row m_end{};
    QLabel *m_error;
    RefreshLoading *m_loading;
};

} // namespace kx
