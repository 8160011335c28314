/*
 * Builds a page with one row of boxes for the start and one for the end, and keeps the values in a
 * plan object rather than in the widgets. A click on a box reaches the event filter, which runs an
 * asynchronous picker; the answer goes into the plan, and showPlan() copies the plan back to the
 * boxes and the switch. One flag lets a single picker run at a time, another holds from a confirm
 * to finishSubmit(). A read-only page has no switch or clear buttons, so those pointers stay null.
 */
#include "views/widgets/others/available_time_picker.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/routes.h"
#include "locale/kx_localization.h"
#include "platform/clock.h"
#include "platform/date_time_pickers.h"
#include "platform/icon_font.h"
#include "platform/navigator.h"
#include "registry.h"
#include "spawn.h"
#include "views/widgets/app_bar/bar_icon_button.h"
#include "views/widgets/others/refresh_loading.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {
using Side = AvailableTimePlan::Side;

QToolButton *iconButton(const IconData &icon, const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    setThemedIcon(b, icon, SizeConfig::icon);
    b->setIconSize(QSize(SizeConfig::icon, SizeConfig::icon));
    return b;
}

// The parameters are taken by value because the coroutine can outlive the call: references to the
// caller's locals would dangle once it suspends.
QCoro::Task<std::optional<QDate>> askDate(QPointer<QWidget> parent, DatePickRequest request)
{
    co_return co_await DateTimePickers::instance().pickDate(parent, request);
}

QCoro::Task<std::optional<QTime>> askTime(QPointer<QWidget> parent, QTime initial)
{
    co_return co_await DateTimePickers::instance().pickTime(parent, initial);
}
} // namespace

AvailableTimePickerWidget::AvailableTimePickerWidget(qint64 startMs, qint64 endMs, bool readOnly, QWidget *parent)
    : Screen(parent)
    , m_plan(startMs, endMs)
    , m_readOnly(readOnly)
{
    setObjectName(QStringLiteral("kxAvailableTimePicker"));
    setProperty("kxScreen", true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    const PageBar bar = pageBar(this, "kxTimeSpanBack", readOnly ? nullptr : "kxTimeSpanConfirm");
    m_back = bar.back;
    m_title = bar.title;
    m_confirm = bar.check;
    connect(m_back, &QToolButton::clicked, this, &AvailableTimePickerWidget::closePage);
    if (m_confirm) connect(m_confirm, &QToolButton::clicked, this, &AvailableTimePickerWidget::confirm);
    outer->addLayout(bar.row);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapSmall, SizeConfig::gapLarge, SizeConfig::gapSmall);
    column->setSpacing(SizeConfig::gapMedium);
    if (!readOnly) {
        auto *row = new QHBoxLayout;
        m_availableLabel = new QLabel(body);
        row->addWidget(m_availableLabel, 1);
        m_available = new QCheckBox(body);
        m_available->setObjectName(QStringLiteral("kxAvailableSwitch"));
        m_available->setProperty("kxStyle", QStringLiteral("switch"));
        // The switch changes only the flag.
        connect(m_available, &QCheckBox::toggled, this, [this](bool on) { m_plan.setAvailable(on); });
        row->addWidget(m_available);
        column->addLayout(row);
    }
    column->addWidget(makeRow(Side::Start, m_start));
    column->addWidget(makeRow(Side::End, m_end));
    m_error = new QLabel(body);
    m_error->setObjectName(QStringLiteral("kxTimeSpanError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->hide();
    column->addWidget(m_error);
    column->addStretch(1);
    m_loading = new RefreshLoading(body, false, Qt::AlignTop | Qt::AlignHCenter, this);
    outer->addWidget(m_loading, 1);
    // These two come last because they write to the title, labels and boxes without null checks,
    // so all of those must exist by now.
    retranslate();
    showPlan();
}

// Leaves the side's widgets in `row`, where the accessors and retranslate() find them later.
// Labels sit in grid row 0 and boxes in row 1, so the icon and the clear button, also in row 1,
// line up with the boxes.
QWidget *AvailableTimePickerWidget::makeRow(Side side, Row &row)
{
    const char *tag = side == Side::Start ? "Start" : "End";
    auto *w = new QWidget;
    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(SizeConfig::gapMedium);
    grid->setVerticalSpacing(0);
    auto *icon = new IconView(Icons::calendar_today, SizeConfig::icon, AppTheme::current().iconColor, w);
    followThemeIconColor(icon);
    grid->addWidget(icon, 1, 0);
    row.dateLabel = new QLabel(w);
    row.dateLabel->setObjectName(QStringLiteral("kxFieldLabel"));
    row.timeLabel = new QLabel(w);
    row.timeLabel->setObjectName(QStringLiteral("kxFieldLabel"));
    row.date = new QLineEdit(w);
    row.date->setObjectName(QStringLiteral("kx%1Date").arg(QLatin1String(tag)));
    row.time = new QLineEdit(w);
    row.time->setObjectName(QStringLiteral("kx%1Time").arg(QLatin1String(tag)));
    for (QLineEdit *box : {row.date, row.time}) {
        // Neither box takes typed input; a click opens the picker.
        box->setReadOnly(true);
        box->setFocusPolicy(Qt::NoFocus);
        // A QLineEdit has no click signal, so the page watches its mouse events in eventFilter().
        box->installEventFilter(this);
    }
    grid->addWidget(row.dateLabel, 0, 1);
    grid->addWidget(row.timeLabel, 0, 2);
    grid->addWidget(row.date, 1, 1);
    grid->addWidget(row.time, 1, 2);
    // The date box is twice as wide as the time box.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    row.clear = nullptr;
    if (!m_readOnly) {
        row.clear = iconButton(Icons::clear, side == Side::Start ? "kxClearStart" : "kxClearEnd", w);
        connect(row.clear, &QToolButton::clicked, this, [this, side] {
            // The other side keeps its value, so the switch goes off here only when that side is
            // empty too.
            m_plan.clear(side);
            showPlan();
        });
        grid->addWidget(row.clear, 1, 3);
    }
    return w;
}

void AvailableTimePickerWidget::retranslate()
{
    auto tr = [this](const char *key) { return KxLocalization::trans(this, QString::fromLatin1(key)); };
    m_title->setText(tr("Time span"));
    if (m_availableLabel) m_availableLabel->setText(tr("Available"));
    m_start.dateLabel->setText(tr("Start date"));
    m_start.timeLabel->setText(tr("Start time"));
    m_end.dateLabel->setText(tr("End date"));
    m_end.timeLabel->setText(tr("End time"));
    m_error->setText(tr("End time must be after Start time"));
}

QLineEdit *AvailableTimePickerWidget::dateBox(Side side) const
{
    return side == Side::Start ? m_start.date : m_end.date;
}

QLineEdit *AvailableTimePickerWidget::timeBox(Side side) const
{
    return side == Side::Start ? m_start.time : m_end.time;
}

// Null on a read-only page.
QToolButton *AvailableTimePickerWidget::clearButton(Side side) const
{
    return side == Side::Start ? m_start.clear : m_end.clear;
}

void AvailableTimePickerWidget::showPlan()
{
    for (Side side : {Side::Start, Side::End}) {
        dateBox(side)->setText(m_plan.dateText(side));
        timeBox(side)->setText(m_plan.timeText(side));
    }
    if (m_available) {
        // Without the blocker, setChecked() would emit toggled and send the plan's own value back
        // into setAvailable().
        const QSignalBlocker block(m_available);
        m_available->setChecked(m_plan.isAvailable());
    }
}

// Acts on the release of the left button over one of the four boxes and consumes it; other events
// return false and go on to their widget.
bool AvailableTimePickerWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease || m_readOnly) return false;
    if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) return false;
    for (Side side : {Side::Start, Side::End}) {
        if (watched == dateBox(side)) {
            pickDate(side);
            return true;
        }
        if (watched == timeBox(side)) {
            pickTime(side);
            return true;
        }
    }
    return false;
}

void AvailableTimePickerWidget::pickDate(Side side)
{
    // The flag is shared with pickTime(), so a click on any of the boxes does nothing while either
    // picker is open.
    if (m_picking) return;
    m_picking = true;
    // One reading of the clock serves the opening date and both limits, so they agree even around
    // midnight.
    const QDateTime now = Clock::now();
    const DatePickRequest request{m_plan.dateToOpen(side, now), AvailableTimePlan::firstDate(now),
                                  AvailableTimePlan::lastDate(now)};
    spawn(this, askDate(this, request), [this, side](std::optional<QDate> date) {
        // Released before the answer is looked at, so a pick that ends without a date does not
        // block the next one.
        m_picking = false;
        if (!date) return;
        m_plan.pickDate(side, *date);
        showPlan();
    });
}

void AvailableTimePickerWidget::pickTime(Side side)
{
    if (m_picking) return;
    m_picking = true;
    spawn(this, askTime(this, m_plan.timeToOpen(side, Clock::now())), [this, side](std::optional<QTime> time) {
        m_picking = false;
        if (!time) return;
        // The clock is read again here, so an empty side gets the day on which the answer came:
        // opened at 23:59 and answered at 00:01, it takes the new day.
        m_plan.pickTime(side, *time, Clock::now().date());
        showPlan();
    });
}

void AvailableTimePickerWidget::confirm()
{
    if (m_busy) return;
    // Set before the signal goes out: a host that calls finishSubmit() straight from its slot
    // would otherwise find the page not busy, and the call would be ignored.
    m_busy = true;
    m_loading->setLoading(true);
    if (m_plan.isAvailable()) {
        // A start of 10:00 with an end of 09:30 on the same day shows the error and ends the busy
        // state, so the user can correct it and confirm again. One side alone passes.
        const bool failed = m_plan.endBeforeStart();
        m_error->setVisible(failed);
        if (failed) {
            m_busy = false;
            m_loading->setLoading(false);
            return;
        }
        Q_EMIT submitRequested(m_plan.value(Side::Start), m_plan.value(Side::End));
    } else {
        // Switching "Available" off does not erase the plan's dates, so two empty values are sent
        // in their place.
        Q_EMIT submitRequested(std::nullopt, std::nullopt);
    }
}

void AvailableTimePickerWidget::finishSubmit()
{
    // Ignored without a pending confirm, so a repeated call does not close the page twice.
    if (!m_busy) return;
    m_busy = false;
    m_loading->setLoading(false);
    closePage();
}

// The signal goes out first and is all that happens when there is no navigator. Otherwise the
// route whose widget is this page or contains it is finished with an empty result.
void AvailableTimePickerWidget::closePage()
{
    Q_EMIT closeRequested();
    Navigator *navigator = Registry::instance().navigatorOf(this);
    if (!navigator) return;
    for (const RoutePtr &route : navigator->routes()) {
        QWidget *w = route->widget();
        if (w && (w == this || w->isAncestorOf(this))) {
            Navigator::finishRoute(navigator, route, {});
            return;
        }
    }
}

} // namespace kx
