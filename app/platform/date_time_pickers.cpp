/*
 * Shows a calendar or a time editor in a small dialog and suspends the calling coroutine until the
 * dialog's finished signal, so the event loop is never nested. Both desktop pickers build their
 * editor without a parent and hand it to smallDialog(), which frames it with OK and Cancel. The
 * implementation in use sits in one static slot, created on demand; the fake answers from its
 * lists without suspending.
 */
#include "platform/date_time_pickers.h"

#include <QCalendarWidget>
#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kx {
namespace {
std::shared_ptr<DateTimePickers> &currentPickers()
{
    static std::shared_ptr<DateTimePickers> s;
    return s;
}

// A window-modal dialog holding `editor` over OK and Cancel.
QDialog *smallDialog(QWidget *parent, QWidget *editor)
{
    // The dialog belongs to the parent's top-level window, so window modality blocks that window
    // even when the parent is a nested widget.
    auto *dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(dialog);
    // From here the dialog owns the editor and deletes it along with itself.
    editor->setParent(dialog);
    column->addWidget(editor);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    return dialog;
}
} // namespace

DateTimePickers::~DateTimePickers() = default;

DateTimePickers &DateTimePickers::instance()
{
    auto &s = currentPickers();
    if (!s) s = std::make_shared<DesktopDateTimePickers>();
    return *s;
}

void DateTimePickers::setInstance(std::shared_ptr<DateTimePickers> pickers) { currentPickers() = std::move(pickers); }

void DateTimePickers::reset() { currentPickers().reset(); }

QCoro::Task<std::optional<QDate>> DesktopDateTimePickers::pickDate(QWidget *parent, DatePickRequest request)
{
    auto *calendar = new QCalendarWidget;
    calendar->setMinimumDate(request.first);
    calendar->setMaximumDate(request.last);
    // The calendar keeps its selection within the range: with 1 to 31 March offered, an initial 5
    // April starts at 31 March.
    calendar->setSelectedDate(request.initial);
    QPointer<QDialog> dialog = smallDialog(parent, calendar);
    // Double-clicking a day or pressing Enter on it accepts the dialog like OK; a single click
    // only selects.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog.data(), &QDialog::accept);
    // open() returns at once and the user's answer can only come through the event loop, so
    // waiting for finished afterwards does not miss it.
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || code != QDialog::Accepted) co_return std::nullopt;
    co_return calendar->selectedDate();
}

QCoro::Task<std::optional<QTime>> DesktopDateTimePickers::pickTime(QWidget *parent, QTime initial)
{
    auto *edit = new QTimeEdit(initial);
    // A 12-hour display: 14:05 appears as 02:05 with the afternoon mark.
    edit->setDisplayFormat(QStringLiteral("hh:mm AP"));
    QPointer<QDialog> dialog = smallDialog(parent, edit);
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || code != QDialog::Accepted) co_return std::nullopt;
    // Rebuilt from hour and minute to drop seconds that `initial` may carry: 14:05:37 accepted
    // unchanged gives 14:05:00.
    co_return QTime(edit->time().hour(), edit->time().minute());
}

QCoro::Task<std::optional<QDate>> FakeDateTimePickers::pickDate(QWidget *, DatePickRequest request)
{
    dateRequests.append(request);
    // A scripted nullopt is used up like any other answer, so a cancel can stand between two
    // picks.
    co_return dates.isEmpty() ? std::nullopt : dates.takeFirst();
}

QCoro::Task<std::optional<QTime>> FakeDateTimePickers::pickTime(QWidget *, QTime initial)
{
    timeRequests.append(initial);
    co_return times.isEmpty() ? std::nullopt : times.takeFirst();
}

} // namespace kx
