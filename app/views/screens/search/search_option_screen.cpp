/*
 * Edits a shared SearchOption through a query line and three expandable rows for category, time
 * span and place. Each row opens a picker in a coroutine; its result goes through the matching
 * apply function of SearchOptionPlan, which changes the option and tells whether there was
 * anything to apply. Changes then go to report, which redraws the widgets from the option and
 * emits optionChanged. The option is the only source of what is shown, so it has to be changed
 * before refresh runs. The rows sit in a section that animates its height through its openness,
 * from 0 to 1.
 */
#include "views/screens/search/search_option_screen.h"

#include "config/app_theme.h"
#include "config/size_config.h"
#include "helpers/debounce_timer.h"
#include "locale/kx_localization.h"
#include "models/search_option.h"
#include "platform/icon_font.h"
#include "platform/json.h"
#include "spawn.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {
namespace {

constexpr IconData kSearchOptionDateIcon{0xe916, IconFamily::Material};  // date_range
constexpr IconData kSearchOptionArrowIcon{0xe5cc, IconFamily::Material}; // chevron_right
// Stands in for a blank address, because refresh takes an empty address to mean that the row has
// no place to show.
const QLatin1String kSearchOptionNoAddress("---");

// Alpha runs from 0 to 255, and 0.38 * 255 = 96.9, hence 97.
QColor searchOptionIconInk()
{
    // 38 % of the text colour of the theme in force.
    return AppTheme::current().dark ? QColor(255, 255, 255, 97) : QColor(0, 0, 0, 97);
}

// The button is made without an icon; paintIcons and refresh set it, since its colour depends on
// the theme.
QToolButton *searchOptionIconButton(const char *name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(SizeConfig::iconSmall, SizeConfig::iconSmall));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// --- SearchOptionPlan ---

namespace SearchOptionPlan {

// No result means the picker was left without a choice: the option stays as it was and false tells
// the caller not to report. A chosen category becomes an object with one key, the id, whose value
// is the title, and it replaces the earlier one. The other kind of result switches the category
// off.
bool applyCategory(SearchOption &option, const CategoryScreen::Result &result)
{
    if (!result) return false;
    if (const auto *entity = std::get_if<CategorySearchHierarchyEntity>(&*result)) {
        Json category = Json::object();
        category[entity->categoryID.toStdString()] = entity->categoryTitle.toStdString();
        option.category = std::move(category);
        option.switchOnCategory = true;
    } else {
        option.category = Json::object();
        option.switchOnCategory = false;
    }
    return true;
}

bool applyTimeSpan(SearchOption &option, const SearchByDateScreen::Result &result)
{
    if (!result) return false;
    option.switchOnAvailableTime = result->switchOn;
    option.startTime = result->startTime;
    option.endTime = result->endTime;
    return true;
}

// Latitude and longitude both exactly 0 stand for "no place" and remove the location and its
// address. The distance is not touched here; the picker's callback in pickLocation writes it
// directly.
bool applyPlace(SearchOption &option, const std::optional<PickedLocation> &picked)
{
    if (!picked) return false;
    if (picked->latitude == 0 && picked->longitude == 0) {
        option.location.reset();
        option.address.clear();
        return true;
    }
    option.location = GeoPoint{picked->latitude, picked->longitude};
    // An address of blanks only is treated like an empty one.
    const QString address = picked->address.trimmed();
    option.address = address.isEmpty() ? QString(kSearchOptionNoAddress) : address;
    return true;
}

// The query text and the distance do not count: the rows may fold away while a text is still being
// searched for.
bool canCollapse(const SearchOption &option)
{
    return !option.switchOnCategory && !option.switchOnAvailableTime && !option.location;
}

// Month names are English whatever the app's language, and the days are local ones. An end time of
// 23:59:59 local still falls on the last chosen day, so a span from 5 to 9 March 2024 reads "Mar
// 05, 2024 - Mar 09, 2024".
QString dateSelectedText(const SearchOption &option)
{
    if (!option.switchOnAvailableTime) return {};
    const QLocale english(QLocale::English);
    auto day = [&](qint64 ms) {
        return english.toString(QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date(),
                                QStringLiteral("MMM dd, yyyy"));
    };
    return day(option.startTime) + QStringLiteral(" - ") + day(option.endTime);
}

} // namespace SearchOptionPlan

// --- SearchOptionExpandedSection ---

SearchOptionExpandedSection::SearchOptionExpandedSection(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_animation(new QPropertyAnimation(this, "openness", this))
{
    setObjectName(QStringLiteral("kxSearchOptionSection"));
    // No layout: a layout would squeeze the rows into the height shown so far.
    child->setParent(this);
    // Lets the parent layout ask heightForWidth, through which the openness turns into a real
    // height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_animation->setDuration(kDurationMs);
    // A cubic curve through (0.4, 0) and (0.2, 1), as the bar's other motion.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.4, 0.0), QPointF(0.2, 1.0), QPointF(1.0, 1.0));
    m_animation->setEasingCurve(curve);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // Starts closed, with the rows hidden; the animation has not run yet.
    setOpenness(0);
}

// Before the first layout the width is 0 and wrapping cannot be worked out, so the child's plain
// size hint has to do.
int SearchOptionExpandedSection::fullHeight(int width) const
{
    // Wrapped row titles: the rows' height at the width they are shown at.
    if (width > 0 && m_child->hasHeightForWidth()) return m_child->heightForWidth(width);
    return m_child->sizeHint().height();
}

// Adding 0.5 rounds to the nearest pixel: 181 px at openness 0.5 is 90.5 and gives 91.
int SearchOptionExpandedSection::heightForWidth(int width) const { return int(fullHeight(width) * m_openness + 0.5); }

// The child keeps its full height and is moved up by the part not shown yet. With 200 px of rows
// and a section 80 px high, it is placed at y = -120 and its lowest 80 px are seen. The smaller of
// the two heights is used, so a section taller than its rows leaves them at y = 0.
void SearchOptionExpandedSection::placeChild()
{
    const int full = fullHeight(width());
    // Anchored at the bottom edge: the rows slide in from above.
    const int shown = std::min(height(), full);
    m_child->setGeometry(0, shown - full, width(), full);
}

// With no layout of its own, the section is told of a child's changed size hint only by this
// event, and has to announce its new height and place the child itself.
bool SearchOptionExpandedSection::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeChild();
    }
    return QWidget::event(event);
}

void SearchOptionExpandedSection::resizeEvent(QResizeEvent *event)
{
    // Only a new width calls for a new height. The animation changes the height at each step, and
    // asking for another layout then would be wasted work.
    QWidget::resizeEvent(event);
    // A new width wraps the row titles anew.
    if (event->oldSize().width() != width()) updateGeometry();
    placeChild();
}

// Qt posts no layout request to a parent that is not visible, so changes made to the rows in the
// meantime are picked up here.
void SearchOptionExpandedSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateGeometry();
    placeChild();
}

// Each animation step arrives here. The child is hidden at 0, which also keeps its buttons out of
// the tab order while the section is closed. Calling it with the current openness is a way to
// measure and place the rows anew; refresh does that.
void SearchOptionExpandedSection::setOpenness(double value)
{
    m_openness = std::clamp(value, 0.0, 1.0);
    m_child->setVisible(m_openness > 0);
    updateGeometry();
    placeChild();
}

// One animation from 0 to 1 serves both ways: it is played backward to close. A call with the
// state already in force returns early, so it does not disturb a running animation.
void SearchOptionExpandedSection::setExpanded(bool expanded)
{
    if (expanded == m_expanded) return;
    m_expanded = expanded;
    m_animation->stop();
    m_animation->setDirection(expanded ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    m_animation->setCurrentTime(int(m_openness * kDurationMs));
    m_animation->start();
}

// The real width is used once there is one, since wrapped titles make the height depend on it.
QSize SearchOptionExpandedSection::sizeHint() const
{
    const int hintWidth = m_child->sizeHint().width();
    return {hintWidth, heightForWidth(width() > 0 ? width() : hintWidth)};
}

// The minimum height equals the hint, so a tight layout cannot squeeze the section below its
// present openness, while a minimum width of 0 lets the bar get narrow.
QSize SearchOptionExpandedSection::minimumSizeHint() const { return {0, sizeHint().height()}; }

// --- SearchOptionRow ---

SearchOptionRow::SearchOptionRow(const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_clear(searchOptionIconButton("kxSearchOptionRowClear", this))
    , m_arrow(new QLabel(this))
{
    setObjectName(name);
    setProperty("kxSearchOption", QStringLiteral("row"));
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(SizeConfig::gapMedium, SizeConfig::gapSmall, SizeConfig::gapSmall, SizeConfig::gapSmall);
    layout->setSpacing(SizeConfig::gapSmall);
    m_icon->setFixedSize(SizeConfig::iconSmall, SizeConfig::iconSmall);
    layout->addWidget(m_icon);
    m_title->setObjectName(QStringLiteral("kxSearchOptionRowTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    // Matches the limit in showState, which cuts the text to fit two lines.
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_clear);
    m_arrow->setFixedSize(SizeConfig::iconSmall, SizeConfig::iconSmall);
    layout->addWidget(m_arrow);
    // The button takes its own mouse clicks, so clearing a row does not also count as a tap that
    // opens its picker.
    connect(m_clear, &QToolButton::clicked, this, &SearchOptionRow::cleared);
}

// The text is measured wrapped at the title's width, with a lower bound because the title may not
// have been laid out yet. If it needs more than two lines, it is elided to the length of two lines
// less four average characters, which leaves room for the gaps that word wrap makes at line ends.
// At a width of 300 px and 7 px per character that is 600 - 28 = 572 px. The tooltip carries the
// whole title only when it was cut.
void SearchOptionRow::showState(const QString &title, bool inUse)
{
    // Two lines at most, the rest cut off with an ellipsis.
    const QFontMetrics fm = m_title->fontMetrics();
    const int width = std::max(m_title->width(), SizeConfig::dialogMinWidth);
    QString shown = title;
    if (fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, title).height() > fm.lineSpacing() * 2)
        shown = fm.elidedText(title, Qt::ElideRight, width * 2 - fm.averageCharWidth() * 4);
    m_title->setText(shown);
    m_title->setToolTip(shown == title ? QString() : title);
    m_clear->setVisible(inUse);
}

void SearchOptionRow::mousePressEvent(QMouseEvent *event)
{
    // Taken, so the release comes back to the row.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void SearchOptionRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The row keeps the mouse after a press, so the release can come from outside it; such a
    // release is no tap, and dragging off the row cancels.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
    QWidget::mouseReleaseEvent(event);
}

// --- SearchOptionScreen ---

SearchOptionScreen::SearchOptionScreen(std::shared_ptr<SearchOption> option, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_option(option ? std::move(option) : std::make_shared<SearchOption>())
    , m_debounce(new DebounceTimer(kDebounceMs, this))
    , m_bar(new QWidget(this))
    , m_searchIcon(new QLabel(m_bar))
    , m_query(new QLineEdit(m_bar))
    , m_clear(searchOptionIconButton("kxSearchOptionClear", m_bar))
    , m_arrow(searchOptionIconButton("kxSearchOptionArrow", m_bar))
    , m_category(new SearchOptionRow(QStringLiteral("kxSearchOptionCategory")))
    , m_timeSpan(new SearchOptionRow(QStringLiteral("kxSearchOptionTimeSpan")))
    , m_location(new SearchOptionRow(QStringLiteral("kxSearchOptionLocation")))
    , m_clearAll(new QToolButton)
{
    // The option is shared, not copied: edits here are seen by whoever else holds it. A null one
    // was replaced by a fresh option above, so m_option can be used without a check. The rows and
    // the clear-all button are made without a parent and get one when they are added to the layout
    // below.
    setObjectName(QStringLiteral("kxSearchOptionScreen"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(SizeConfig::gapTiny);

    m_bar->setObjectName(QStringLiteral("kxSearchOptionBar"));
    m_bar->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(m_bar);
    column->setContentsMargins(SizeConfig::gapMedium, 0, SizeConfig::gapTiny, 0);
    column->setSpacing(0);
    auto *line = new QHBoxLayout;
    line->setSpacing(SizeConfig::gapTiny);
    m_searchIcon->setFixedSize(SizeConfig::iconSmall, SizeConfig::iconSmall);
    line->addWidget(m_searchIcon);
    m_query->setObjectName(QStringLiteral("kxSearchOptionQuery"));
    m_query->setFrame(false);
    m_query->setText(m_option->query);
    line->addWidget(m_query, 1);
    line->addWidget(m_clear);
    line->addWidget(m_arrow);
    column->addLayout(line);

    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("kxSearchOptionRows"));
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, SizeConfig::gapSmall);
    rowsLayout->setSpacing(0);
    rowsLayout->addWidget(m_category);
    rowsLayout->addWidget(m_timeSpan);
    rowsLayout->addWidget(m_location);
    m_clearAll->setObjectName(QStringLiteral("kxSearchOptionClearAll"));
    m_clearAll->setAutoRaise(true);
    m_clearAll->setCursor(Qt::PointingHandCursor);
    rowsLayout->addWidget(m_clearAll, 0, Qt::AlignLeft);
    // The section becomes the parent of the rows widget and with it their owner.
    m_section = new SearchOptionExpandedSection(rows, m_bar);
    column->addWidget(m_section);

    outer->addWidget(m_bar, 1, Qt::AlignTop);
    // Adding the widget to the layout makes it a child of this screen, which then deletes it.
    if (trailing) outer->addWidget(trailing, 0, Qt::AlignTop);

    // textEdited comes only from the user's typing, not from setText or clear, so filling the line
    // from the option starts no search.
    connect(m_query, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_debounce->run([this, text] {
            m_option->query = text;
            report();
        });
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        // A query still waiting to be searched would undo the clear.
        m_debounce->dispose();
        m_option->query.clear();
        m_option->clearAll();
        report();
    });
    connect(m_arrow, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    connect(m_category, &SearchOptionRow::tapped, this, [this] { spawn(this, pickCategory()); });
    connect(m_timeSpan, &SearchOptionRow::tapped, this, [this] { spawn(this, pickTimeSpan()); });
    connect(m_location, &SearchOptionRow::tapped, this, [this] { spawn(this, pickLocation()); });
    // In each of the three clear handlers the option is changed first, because collapseCheck reads
    // it, and report comes last, so that listeners get the finished state.
    connect(m_category, &SearchOptionRow::cleared, this, [this] {
        m_option->switchOnCategory = false;
        m_option->category = Json::object();
        collapseCheck();
        report();
    });
    connect(m_timeSpan, &SearchOptionRow::cleared, this, [this] {
        m_option->switchOnAvailableTime = false;
        m_option->startTime = 0;
        m_option->endTime = 0;
        collapseCheck();
        report();
    });
    connect(m_location, &SearchOptionRow::cleared, this, [this] {
        m_option->location.reset();
        m_option->address.clear();
        m_option->distance.reset();
        collapseCheck();
        report();
    });
    connect(m_clearAll, &QToolButton::clicked, this, &SearchOptionScreen::clearAll);
    connect(&AppTheme::changes(), &ThemeChanges::themeChanged, this, [this] { paintIcons(); });

    // paintIcons ends in refresh, which uses the section and the rows, so all of them have to
    // exist by now.
    paintIcons();
    retranslate();
    refresh();
}

// A waiting query callback holds this screen; it is dropped before the members it would use are
// gone.
SearchOptionScreen::~SearchOptionScreen() { m_debounce->dispose(); }

// A null option keeps the present one. The text is set only when it differs, since setText moves
// the cursor to the end and drops the selection and undo history. Nothing is emitted: the change
// came from outside.
void SearchOptionScreen::setOption(std::shared_ptr<SearchOption> option)
{
    if (option) m_option = std::move(option);
    if (m_query->text() != m_option->query) m_query->setText(m_option->query);
    refresh();
}

// m_expanded is set before refresh, which takes the arrow's direction and the visibility of the
// clear button from it.
void SearchOptionScreen::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_section->setExpanded(expanded);
    refresh();
}

// Redraws first, so listeners find the widgets already matching the option they are given.
void SearchOptionScreen::report()
{
    refresh();
    Q_EMIT optionChanged(*m_option);
}

// Only ever closes the rows; opening them is left to the arrow button and callers of setExpanded.
void SearchOptionScreen::collapseCheck()
{
    if (SearchOptionPlan::canCollapse(*m_option)) setExpanded(false);
}

// Clearing the line does not stop a query typed just before, so the debounce is dropped too,
// before the option is emptied. Otherwise the old text would be written back when the timer ran
// out.
void SearchOptionScreen::clearAll()
{
    m_query->clear();
    m_query->clearFocus();
    m_debounce->dispose();
    m_option->query.clear();
    m_option->clearAll();
    collapseCheck();
    report();
}

// Brings the widgets in line with the option and m_expanded without changing either, so it can be
// called at any time after construction. The clear button in the bar is shown only while the rows
// are folded, as the open rows have their own clear-all button.
void SearchOptionScreen::refresh()
{
    const bool empty = m_option->isEmpty();
    m_clear->setVisible(!empty && !m_expanded);
    m_bar->setProperty("kxExpanded", m_expanded);
    // Style sheet rules that test a property are matched when a widget is polished; without this
    // pair the new kxExpanded value would not change the look.
    m_bar->style()->unpolish(m_bar);
    m_bar->style()->polish(m_bar);
    const QColor ink = AppTheme::current().iconColor;
    m_arrow->setIcon(IconFont::icon(m_expanded ? Icons::expand_less : Icons::expand_more, ink, SizeConfig::iconSmall));
    auto tr = [this](const char *text) { return KxLocalization::trans(this, QString::fromLatin1(text)); };
    const QString path = m_option->getCategoryText().value_or(QString());
    m_category->showState(m_option->switchOnCategory ? path : tr("In category"), m_option->switchOnCategory);
    m_timeSpan->showState(m_option->switchOnAvailableTime ? SearchOptionPlan::dateSelectedText(*m_option)
                                                          : tr("Time span"),
                          m_option->switchOnAvailableTime);
    // The text follows the address and the clear button follows the location, so a place with an
    // empty address shows the plain title but can still be cleared.
    m_location->showState(m_option->address.isEmpty() ? tr("At location") : m_option->address,
                          m_option->location.has_value());
    m_clearAll->setVisible(!empty);
    // The rows' height may have changed while open.
    m_section->setOpenness(m_section->openness());
}

// Covers only the fixed texts. The row titles depend on the option and are translated in refresh,
// which is why a language change calls both.
void SearchOptionScreen::retranslate()
{
    m_query->setPlaceholderText(KxLocalization::trans(this, QStringLiteral("Search")));
    m_clearAll->setText(KxLocalization::trans(this, QStringLiteral("Clear all")));
}

// Icons are drawn in a fixed colour, so a theme change has to draw them again. The call to refresh
// at the end does the same for the arrow, whose picture depends on m_expanded.
void SearchOptionScreen::paintIcons()
{
    const QColor ink = AppTheme::current().iconColor;
    const QColor rowInk = searchOptionIconInk();
    const int side = SizeConfig::iconSmall;
    m_searchIcon->setPixmap(IconFont::pixmap(Icons::search, side, ink, devicePixelRatioF()));
    m_clear->setIcon(IconFont::icon(Icons::clear, ink, side));
    m_category->iconLabel()->setPixmap(IconFont::pixmap(Icons::explore, side, rowInk, devicePixelRatioF()));
    m_timeSpan->iconLabel()->setPixmap(IconFont::pixmap(kSearchOptionDateIcon, side, rowInk, devicePixelRatioF()));
    m_location->iconLabel()->setPixmap(IconFont::pixmap(Icons::search, side, rowInk, devicePixelRatioF()));
    for (SearchOptionRow *row : {m_category, m_timeSpan, m_location}) {
        row->clearButton()->setIcon(IconFont::icon(Icons::clear, rowInk, side));
        row->arrowLabel()->setPixmap(IconFont::pixmap(kSearchOptionArrowIcon, side, rowInk, devicePixelRatioF()));
    }
    refresh();
}

void SearchOptionScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        refresh();
    }
}

QCoro::Task<> SearchOptionScreen::pickCategory()
{
    // One flag serves all three pickers, so a second tap, on this row or another, is ignored while
    // a picker is open.
    if (m_picking) co_return;
    m_picking = true;
    QPointer<SearchOptionScreen> self(this);
    CategoryScreen::Options options;
    options.searchOption = m_option;
    options.showSwitch = false;
    const CategoryScreen::Result result = co_await CategoryScreen::open(this, options);
    // The screen may have been destroyed while the picker was open; no member, not even m_picking,
    // may be touched before this check.
    if (!self) co_return;
    m_picking = false;
    categoryChosen(result);
}

QCoro::Task<> SearchOptionScreen::pickTimeSpan()
{
    if (m_picking) co_return;
    m_picking = true;
    QPointer<SearchOptionScreen> self(this);
    // A picker closed without a choice gives an empty result, which applyTimeSpan turns down, so
    // nothing is reported then.
    const SearchByDateScreen::Result result = co_await SearchByDateScreen::open(this, *m_option);
    if (!self) co_return;
    m_picking = false;
    timeSpanChosen(result);
}

QCoro::Task<> SearchOptionScreen::pickLocation()
{
    if (m_picking) co_return;
    m_picking = true;
    QPointer<SearchOptionScreen> self(this);
    LocationPickOptions options;
    options.title = KxLocalization::trans(this, QStringLiteral("Search by location"));
    options.showDistance = true;
    options.initialDistance = m_option->distance;
    // Every distance is kept at once, also when no place is chosen after it.
    std::weak_ptr<SearchOption> target = m_option;
    // The weak pointer keeps the callback from prolonging the option's life. It also ties the
    // distance to the option that was in force when the picker opened, even if setOption puts in
    // another one meanwhile.
    options.distanceChosen = [target](double km) {
        if (auto option = target.lock()) option->distance = km;
    };
    // The picker starts at the present place, given without its address; with no place set it gets
    // no start.
    std::optional<PickedLocation> start;
    if (m_option->location) start = PickedLocation{m_option->location->latitude, m_option->location->longitude, {}};
    const std::optional<PickedLocation> picked =
        co_await LocationPicker::instance().pickLocation(this, start, std::move(options));
    if (!self) co_return;
    m_picking = false;
    placeChosen(picked);
}

// Only a category that was switched off can leave the option with nothing set, so the rows are
// folded just in that case. The check comes before report, so that listeners see the final state.
void SearchOptionScreen::categoryChosen(const CategoryScreen::Result &result)
{
    if (!SearchOptionPlan::applyCategory(*m_option, result)) return;
    if (!m_option->switchOnCategory) collapseCheck();
    report();
}

void SearchOptionScreen::timeSpanChosen(const SearchByDateScreen::Result &result)
{
    if (SearchOptionPlan::applyTimeSpan(*m_option, result)) report();
}

// Choosing a place, or removing it through the picker, leaves the rows open; only the row's own
// clear button goes through collapseCheck.
void SearchOptionScreen::placeChosen(const std::optional<PickedLocation> &picked)
{
    if (SearchOptionPlan::applyPlace(*m_option, picked)) report();
}

} // namespace kx
