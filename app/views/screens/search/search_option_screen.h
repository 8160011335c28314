#pragma once
// The option bar of the search page: a rounded query field that unfolds into
// rows for the category, the time span and the place of the search, and a
// "Clear all" link. It edits the page's shared SearchOption in place and
// reports every change (optionChanged); the page then searches.
//
// Typing searches one second after the last key; the pickers' answers are
// applied by SearchOptionPlan, which the tests drive without a window.
#include "platform/location_picker.h"
#include "views/screens/search/category_screen.h"
#include "views/screens/search/search_by_date_screen.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPropertyAnimation;
class QToolButton;

namespace kx {

class DebounceTimer;
class SearchOption;

namespace SearchOptionPlan {

// Each returns whether the option changed, so the bar reports it.
// A chosen category replaces every other; false clears it; none keeps it.
bool applyCategory(SearchOption &option, const CategoryScreen::Result &result);
// The span and its switch as chosen; none keeps them.
bool applyTimeSpan(SearchOption &option, const SearchByDateScreen::Result &result);
// (0, 0) unsets the place; an empty address shows as "---"; none keeps it.
bool applyPlace(SearchOption &option, const std::optional<PickedLocation> &picked);
// The bar folds only when no category, time span or place is in use.
bool canCollapse(const SearchOption &option);
// "MMM dd, yyyy - MMM dd, yyyy" in local time; empty while the span is off.
QString dateSelectedText(const SearchOption &option);

} // namespace SearchOptionPlan

// The rows' part that opens and closes: its height follows `openness`.
// The rows keep their own full height at every step and are clipped,
// bottom edge first, so a half-open section never squeezes them; the
// section's height is worked out from the rows each time it is asked, so it
// follows them when a row grows (a clear icon, a wrapped title, "Clear all").
class SearchOptionExpandedSection : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double openness READ openness WRITE setOpenness)
public:
    static constexpr int kDurationMs = 500;
    explicit SearchOptionExpandedSection(QWidget *child, QWidget *parent = nullptr);

    double openness() const { return m_openness; }
    void setOpenness(double value);
    void setExpanded(bool expanded);
    QPropertyAnimation *animation() const { return m_animation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // The rows asked for a new size: the section follows.
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Rows changed while hidden could not say so.
    void showEvent(QShowEvent *event) override;

private:
    int fullHeight(int width) const;
    void placeChild();
    QWidget *m_child;
    QPropertyAnimation *m_animation;
    double m_openness = 0;
    bool m_expanded = false;
};

// One option row: leading icon, title, the clear icon while in use, an arrow.
class SearchOptionRow : public QWidget {
    Q_OBJECT
public:
    explicit SearchOptionRow(const QString &name, QWidget *parent = nullptr);
    void showState(const QString &title, bool inUse);
    QLabel *titleLabel() const { return m_title; }
    QToolButton *clearButton() const { return m_clear; }
    QLabel *iconLabel() const { return m_icon; }
    QLabel *arrowLabel() const { return m_arrow; }

Q_SIGNALS:
    void tapped();
    void cleared();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_icon;
    QLabel *m_title;
    QToolButton *m_clear;
    QLabel *m_arrow;
};

class SearchOptionScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 1000;

    // `trailing` (the page's own buttons) goes to the right of the bar.
    SearchOptionScreen(std::shared_ptr<SearchOption> option, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    ~SearchOptionScreen() override;

    // The bar shown again on `option`: the field follows its query.
    void setOption(std::shared_ptr<SearchOption> option);
    const std::shared_ptr<SearchOption> &option() const { return m_option; }

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    QLineEdit *queryField() const { return m_query; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *arrowButton() const { return m_arrow; }
    SearchOptionRow *categoryRow() const { return m_category; }
    SearchOptionRow *timeSpanRow() const { return m_timeSpan; }
    SearchOptionRow *locationRow() const { return m_location; }
    QToolButton *clearAllLink() const { return m_clearAll; }
    SearchOptionExpandedSection *section() const { return m_section; }
    DebounceTimer *debounce() const { return m_debounce; }

    // What the rows do (also reached by a tap on them).
    QCoro::Task<> pickCategory();
    QCoro::Task<> pickTimeSpan();
    QCoro::Task<> pickLocation();
    // The pickers' answers: applied, and reported when they changed the option.
    void categoryChosen(const CategoryScreen::Result &result);
    void timeSpanChosen(const SearchByDateScreen::Result &result);
    void placeChosen(const std::optional<PickedLocation> &picked);
    void clearAll();

Q_SIGNALS:
    void optionChanged(const kx::SearchOption &option);

protected:
    void changeEvent(QEvent *event) override;

private:
    void report();
    void collapseCheck();
    void refresh();
    void retranslate();
    void paintIcons();

    std::shared_ptr<SearchOption> m_option;
    DebounceTimer *m_debounce;
    bool m_expanded = false;
    bool m_picking = false;
    QWidget *m_bar;
    QLabel *m_searchIcon;
    QLineEdit *m_query;
    QToolButton *m_clear;
    QToolButton *m_arrow;
    SearchOptionRow *m_category;
    SearchOptionRow *m_timeSpan;
    SearchOptionRow *m_location;
    QToolButton *m_clearAll;
    SearchOptionExpandedSection *m_section;
};

} // namespace kx
