/*
 * Lets the user choose a start and an end day on a full-window page and returns them as a time
 * span in milliseconds. A click on a row opens the date picker, whose answer goes into the span
 * object; that object keeps the two days in order, and the labels are then redrawn from it.
 * Confirming widens the span to whole days, and finish() stores the result for open() before
 * closing the dialog.
 */
#include "views/screens/search/search_by_date_screen.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/string_helper.h"
#include "locale/kx_localization.h"
#include "models/search_option.h"
#include "platform/clock.h"
#include "platform/date_time_pickers.h"
#include "platform/dialogs.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "spawn.h"
#include "views/widgets/app_bar/bar_icon_button.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr IconData kDateRangeIcon{0xe916, IconFamily::Material};
constexpr int kSearchDateYears = 10;

} // namespace

Json SearchDateTimeMode::toJson() const
{
    Json j = Json::object();
    j["switchOn"] = switchOn;
    j["startTime"] = startTime;
    j["endTime"] = endTime;
    return j;
}

// Values below 1 count as unset. With 0 for both at 14:00 on 10 May, the span runs from that
// moment to 00:00 on 11 May. Given values are taken as they are, without comparing start and end.
SearchDateSpan::SearchDateSpan(qint64 startMs, qint64 endMs)
{
    m_start = startMs >= 1 ? QDateTime::fromMSecsSinceEpoch(startMs).toLocalTime() : Clock::now().toLocalTime();
    m_end = endMs >= 1 ? QDateTime::fromMSecsSinceEpoch(endMs).toLocalTime()
                       : Clock::now().toLocalTime().date().addDays(1).startOfDay();
}

// Days, not moments: a start at any time of a day is that day.
void SearchDateSpan::chooseFrom(const QDate &day)
{
    // The end moves only when the new start day lies after it. In a span from 3 to 5 May, choosing
    // 8 May moves the end to 9 May, while choosing 5 May leaves the end on that same day.
    m_start = day.startOfDay();
    if (m_start.date() > m_end.date()) m_end = m_start.date().addDays(1).startOfDay();
}

void SearchDateSpan::chooseTo(const QDate &day)
{
    // Stricter than chooseFrom(): the chosen day must lie after the start day. With a start on 5
    // May, choosing 5 May or an earlier day gives 6 May.
    m_end = day > m_start.date() ? day.startOfDay() : m_start.date().addDays(1).startOfDay();
}

// Rounds outwards to whole local days and leaves the span itself unchanged. A span from 14:00 on 3
// May to 00:00 on 5 May becomes 3 May 00:00:00 to 5 May 23:59:59. Confirming also turns the date
// filter's switch on.
SearchDateTimeMode SearchDateSpan::confirmed() const
{
    SearchDateTimeMode mode;
    mode.startTime = m_start.date().startOfDay().toMSecsSinceEpoch();
    // 23:59:59 local; where a clock change skips that second the day's end
    // moment is the last one before the next day.
    QDateTime last(m_end.date(), QTime(23, 59, 59));
    if (!last.isValid() || last.date() != m_end.date()) last = m_end.date().addDays(1).startOfDay().addSecs(-1);
    mode.endTime = last.toMSecsSinceEpoch();
    mode.switchOn = true;
    return mode;
}

SearchByDateScreen::SearchByDateScreen(const SearchOption &option, QWidget *parent)
    : Screen(parent)
    , m_span(option.startTime, option.endTime)
{
    setObjectName(QStringLiteral("kxSearchByDateScreen"));
    setProperty("kxScreen", true);
    // Lets the screen itself hold the focus, so that Escape and Enter reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    const PageBar bar = pageBar(this, "kxSearchDateBack", "kxSearchDateCheck");
    m_back = bar.back;
    m_title = bar.title;
    m_check = bar.check;
    connect(m_back, &QToolButton::clicked, this, [this] { finish(std::nullopt); });
    connect(m_check, &QToolButton::clicked, this, [this] { finish(m_span.confirmed()); });
    outer->addLayout(bar.row);

    m_fromRow = makeRow(true, m_fromLabel, m_fromText);
    outer->addWidget(m_fromRow);
    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("kxSearchDateDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    outer->addWidget(divider);
    m_toRow = makeRow(false, m_toLabel, m_toText);
    outer->addWidget(m_toRow);
    outer->addStretch(1);

    retranslate();
    showSpan();
}

SearchByDateScreen::~SearchByDateScreen() = default;

QSize SearchByDateScreen::sizeHint() const { return {Screen::sizeHint().width(), QWIDGETSIZE_MAX}; }

// The option is read by the constructor, before the wait, and isn't used afterwards. The result is
// read from the shared sink and not from the screen; it has no value unless finish() stored one.
QCoro::Task<SearchByDateScreen::Result> SearchByDateScreen::open(QWidget *context, const SearchOption &option)
{
    auto *screen = new SearchByDateScreen(option);
    auto sink = std::make_shared<Result>();
    screen->m_sink = sink;
    co_await showDialog(context, screen, DialogOptions::fullWindow(QStringLiteral("search_by_date")));
    co_return *sink;
}

QWidget *SearchByDateScreen::makeRow(bool from, QLabel *&label, QLabel *&text)
{
    auto *row = new QWidget(this);
    row->setObjectName(from ? QStringLiteral("kxSearchDateFrom") : QStringLiteral("kxSearchDateTo"));
    row->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so eventFilter() watches the row for mouse releases.
    // The row must also end up in m_fromRow or m_toRow, which the filter compares against.
    row->installEventFilter(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(SizeConfig::gapLarge, SizeConfig::gapMedium, SizeConfig::gapLarge, SizeConfig::gapMedium);
    line->setSpacing(SizeConfig::gapMedium);
    label = new QLabel(row);
    label->setObjectName(QStringLiteral("kxSearchDateLabel"));
    line->addWidget(label);
    text = new QLabel(row);
    text->setObjectName(QStringLiteral("kxSearchDateText"));
    text->setTextFormat(Qt::PlainText);
    line->addWidget(text, 1, Qt::AlignRight | Qt::AlignVCenter);
    auto *icon = new IconView(kDateRangeIcon, SizeConfig::icon, AppTheme::current().iconColor, row);
    followThemeIconColor(icon);
    line->addWidget(icon);
    return row;
}

void SearchByDateScreen::retranslate()
{
    m_title->setText(KxLocalization::trans(this, QStringLiteral("Time span")));
    m_fromLabel->setText(KxLocalization::trans(this, QStringLiteral("From")));
    m_toLabel->setText(KxLocalization::trans(this, QStringLiteral("To")));
}

void SearchByDateScreen::applyTheme()
{
    const QColor ink = AppTheme::current().iconColor;
    for (IconView *icon : findChildren<IconView *>()) icon->setColor(ink);
}

void SearchByDateScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        finish(m_span.confirmed());
        return;
    }
    Screen::keyPressEvent(event);
}

bool SearchByDateScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && (watched == m_fromRow || watched == m_toRow)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            spawn(this, pickDate(watched == m_fromRow));
            return true;
        }
    }
    return Screen::eventFilter(watched, event);
}

// One picker at a time: further clicks are ignored while m_picking is set. The screen may be
// destroyed during the wait, hence the check of self before any member is used again.
QCoro::Task<> SearchByDateScreen::pickDate(bool from)
{
    if (m_picking || m_finished) co_return;
    m_picking = true;
    QPointer<SearchByDateScreen> self(this);
    const int year = Clock::now().date().year();
    DatePickRequest request;
    request.initial = (from ? m_span.start() : m_span.end()).date();
    // The To picker can't go before the start day, whereas From isn't limited by the end, since
    // chooseFrom() moves the end along. If the current year is 2024, From offers 1 January 2014 to
    // 1 January 2034.
    request.first = from ? QDate(year - kSearchDateYears, 1, 1) : m_span.start().date();
    request.last = QDate(year + kSearchDateYears, 1, 1);
    const std::optional<QDate> day = co_await DateTimePickers::instance().pickDate(this, request);
    if (!self) co_return;
    // Cleared before the test for a cancelled pick; otherwise one cancelled picker would block
    // both rows from then on.
    m_picking = false;
    if (!day || !day->isValid()) co_return;
    if (from)
        m_span.chooseFrom(*day);
    else
        m_span.chooseTo(*day);
    showSpan();
}

void SearchByDateScreen::showSpan()
{
    m_fromText->setText(StringHelper::formatDate(m_span.start()));
    m_toText->setText(StringHelper::formatDate(m_span.end()));
}

// The first call wins, so a second key press or click can't replace the result. The sink is filled
// before the signal and the closing, and open() picks the value up once the dialog is gone.
void SearchByDateScreen::finish(Result result)
{
    if (m_finished) return;
    m_finished = true;
    if (m_sink) *m_sink = result;
    Q_EMIT finished(result);
    closeDialog(this);
}

} // namespace kx
