// Slide rows: how a pane lays out its actions (a table), then the widget:
// a drag opens a pane, a right click gives the same actions as a menu,
// Escape closes, More opens the sheet of both panes, rows of one group
// close each other.
#include "rows_fixture.h"
#include "context_menus.h"
#include "../views/ui_fixture.h"

#include "views/widgets/slidable/slide_me.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <functional>

namespace kxtest {
namespace {

using kx::ActionType;
using kx::SlideAction;
using kx::SlideCell;
using kx::SlideMe;
using kx::SlidePane;

// Tests slide rows at two levels. The layout tests call SlideLayout directly with a size and a
// font and need no widget; the row tests build real rows on the navigator's page and drive them
// with drags, clicks, keys and menus. Signal spies record what a row reports, while openPane() and
// the x position of its content show the state it is left in. Positions for clicks come from
// visibleCells(), which has to be read while the pane is open.
SlideAction action(ActionType type, bool closeOnTap = false)
{
    SlideAction a;
    a.icon = kx::ActionTypeHelper().getIconData(type);
    a.actionType = type;
    a.closeOnTap = closeOnTap;
    return a;
}

std::vector<SlideAction> actions(std::initializer_list<ActionType> types)
{
    std::vector<SlideAction> out;
    for (ActionType t : types) out.push_back(action(t));
    return out;
}

// Reduces the cells to their action indexes, so a whole pane can be compared with one vector; the
// More cell appears as -1.
std::vector<int> shown(const std::vector<SlideCell> &cells)
{
    std::vector<int> out;
    for (const SlideCell &c : cells) out.push_back(c.action);
    return out;
}

TEST(SlideLayout, PanesShowEveryActionBelowFourElseTwoAndMore)
{
    const auto three = actions({ActionType::Edit, ActionType::Share, ActionType::Delete});
    const auto four = actions({ActionType::Edit, ActionType::Share, ActionType::Delete, ActionType::Lock});
    const struct {
        const char *name;
        // A reference, so the vectors must outlive the table. three and four are locals declared
        // above it, and the empty list of the last case lives as long as the table because
        // aggregate initialization extends it.
        const std::vector<SlideAction> &actions;
        SlidePane pane;
        std::vector<int> cells; // -1: More
    } cases[] = {
        {"three in the end pane", three, SlidePane::End, {0, 1, 2}},
        {"four in the end pane: More last", four, SlidePane::End, {0, 1, -1}},
        {"four in the start pane: More first", four, SlidePane::Start, {-1, 0, 1}},
        {"none", {}, SlidePane::End, {}},
    };
    const QFont font;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto cells = kx::SlideLayout::layoutActions(c.actions, c.pane, QSizeF(240, 64), font, {});
        EXPECT_EQ(shown(cells), c.cells);
        // The cells share the pane evenly: three of them get 240 / 3 = 80 each. With no actions
        // the loop has nothing to visit, so the division by zero is never reached.
        for (const SlideCell &cell : cells) EXPECT_DOUBLE_EQ(cell.rect.width(), 240.0 / double(cells.size()));
    }
    const auto cells = kx::SlideLayout::layoutActions(four, SlidePane::End, QSizeF(240, 64), font, {});
    EXPECT_EQ(cells.back().label, QStringLiteral("More"));
}

TEST(SlideLayout, LabelsShrinkUpToSixteenCharactersElseGetAnEllipsis)
{
    const QFont font;
    // The two longer keys sit around the limit: "Disable feedback" has 16 characters and still
    // shrinks at width 30, while "Remove the favorite" has 19 and is cut at the same width.
    const struct {
        const char *key;
        qreal width;
        SlideCell::Label fit;
        bool scaled; // shrunk below full size
    } cases[] = {
        {"Edit", 80, SlideCell::Label::Shrink, false},
        {"Disable feedback", 160, SlideCell::Label::Shrink, false},
        {"Disable feedback", 30, SlideCell::Label::Shrink, true},
        {"Remove the favorite", 30, SlideCell::Label::Ellipsis, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        SlideCell cell;
        cell.rect = QRectF(0, 0, c.width, 64);
        const QString key = QString::fromLatin1(c.key);
        kx::SlideLayout::fitLabel(cell, key, key, font);
        EXPECT_EQ(cell.labelFit, c.fit);
        EXPECT_EQ(cell.labelScale < 1.0, c.scaled);
        if (c.fit == SlideCell::Label::Ellipsis) {
            EXPECT_TRUE(cell.label.endsWith(QChar(0x2026))) << cell.label.toStdString();
        } else {
            EXPECT_EQ(cell.label, key);
        }
    }
    // Twenty characters fit in 80 only when a shrinking label is allowed to shrink.
    SlideCell wide;
    wide.rect = QRectF(0, 0, 80, 64);
    // The two strings differ here, 16 characters against 28. In the table the cut label keeps its
    // full scale, so a scale below 1 shows that shrinking was chosen.
    kx::SlideLayout::fitLabel(wide, QStringLiteral("Disable feedback"), QStringLiteral("Disable the feedback of this"),
                              font);
    EXPECT_LT(wide.labelScale, 1.0);
    EXPECT_EQ(kx::SlideLayout::sheetTitle(1), QStringLiteral(" 1 selected"));
}

class SlideRowTest : public UiTest {
protected:
    // Creates a row 400 by 64 as a child of the current page, with fixed geometry and no layout,
    // so the pane sizes in the tests follow from the width of 400.
    SlideMe *makeRow(const QString &name, std::vector<SlideAction> start, std::vector<SlideAction> end)
    {
        auto *content = new QLabel(name);
        content->setObjectName(name);
        content->setMinimumHeight(64);
        auto *row = new SlideMe(content, navigator->currentPage());
        row->setStartActions(std::move(start));
        row->setEndActions(std::move(end));
        // The new row is already among the page's children, hence the - 1: the first row lands at
        // y 0, the second at 70 and the third at 140.
        row->setGeometry(0, 70 * int(navigator->currentPage()->findChildren<SlideMe *>().size() - 1), 400, 64);
        row->show();
        return row;
    }

    static void drag(kx::SlideMe *row, int dx) { dragRow(row, dx, 32); }

    // Right-clicks the row; `answer` gets its menu once shown. The menu runs
    // its own loop, so it is answered from inside that loop.
    static void rightClickAndAnswer(SlideMe *row, const std::function<void(QMenu *)> &answer)
    {
        // The namespace is required, because inside the class the plain name finds this method,
        // which takes other arguments, and hides the free function.
        kxtest::rightClickAndAnswer(row->child(), QPoint(10, 10), answer);
    }
};

TEST_F(SlideRowTest, DragOpensAPaneWhoseCellsRunTheirActions)
{
    SlideMe *row = makeRow(QStringLiteral("content"), {}, {action(ActionType::Edit), action(ActionType::Delete, true)});
    QSignalSpy panes(row, &SlideMe::actionPaneChanged);
    QSignalSpy triggered(row, &SlideMe::actionTriggered);

    drag(row, 150); // towards the start pane, which this row has not
    EXPECT_EQ(row->openPane(), SlidePane::None);
    EXPECT_EQ(row->child()->x(), 0);

    drag(row, -150);
    ASSERT_EQ(row->openPane(), SlidePane::End);
    // One signal after two drags: the first, towards a side without actions, must not have
    // reported anything.
    EXPECT_EQ(panes.size(), 1);
    // The drag covered only 150 of the 160, so on release the row moves on to the full width of
    // the pane.
    EXPECT_EQ(row->child()->x(), -160); // 0.4 of the width
    const auto cells = row->visibleCells();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_TRUE(row->paneRect(SlidePane::End).contains(cells[0].rect));

    // Edit stays open; Delete closes the row after reporting.
    QTest::mouseClick(row, Qt::LeftButton, {}, cells[0].rect.center().toPoint());
    ASSERT_EQ(triggered.size(), 1);
    EXPECT_EQ(triggered.at(0).at(0).value<SlideAction>().actionType, ActionType::Edit);
    EXPECT_EQ(row->openPane(), SlidePane::End);
    QTest::mouseClick(row, Qt::LeftButton, {}, cells[1].rect.center().toPoint());
    ASSERT_EQ(triggered.size(), 2);
    EXPECT_EQ(triggered.at(1).at(0).value<SlideAction>().actionType, ActionType::Delete);
    EXPECT_EQ(row->openPane(), SlidePane::None);
    EXPECT_EQ(row->child()->x(), 0);

    // Escape closes an open pane.
    drag(row, -150);
    ASSERT_EQ(row->openPane(), SlidePane::End);
    QTest::keyClick(row, Qt::Key_Escape);
    EXPECT_EQ(row->openPane(), SlidePane::None);
    EXPECT_EQ(panes.last().at(0).value<SlidePane>(), SlidePane::None);

    // A short drag springs back.
    drag(row, -40);
    // 40 is a quarter of the 160 wide pane and is not enough to keep it open, whereas 150 is.
    EXPECT_EQ(row->openPane(), SlidePane::None);
    EXPECT_EQ(row->child()->x(), 0);
}

TEST_F(SlideRowTest, RightClickOffersTheSameActionsAsAMenu)
{
    SlideMe *row = makeRow(QStringLiteral("content"), {action(ActionType::Chat)},
                           {action(ActionType::Edit), action(ActionType::Delete)});
    QSignalSpy triggered(row, &SlideMe::actionTriggered);
    QStringList offered;
    rightClickAndAnswer(row, [&](QMenu *menu) {
        for (QAction *a : menu->actions()) offered << a->text();
        // Index 2 is Delete, the second end action after the single start action. The size check
        // turns a menu that is too short into failed expectations instead of an index out of
        // range.
        if (menu->actions().size() > 2) menu->actions().at(2)->trigger();
        // Triggering an action from code does not close the menu, so this is what ends the menu's
        // loop and lets the test go on.
        menu->close();
    });
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Chat"), QStringLiteral("Edit"), QStringLiteral("Delete")}));
    ASSERT_EQ(triggered.size(), 1);
    EXPECT_EQ(triggered.at(0).at(0).value<SlideAction>().actionType, ActionType::Delete);
}

TEST_F(SlideRowTest, ARowGoneWhileItsMenuIsOpenTakesTheMenuWithIt)
{
    QPointer<SlideMe> row = makeRow(QStringLiteral("content"), {action(ActionType::Chat)}, {action(ActionType::Edit)});
    QSignalSpy triggered(row.data(), &SlideMe::actionTriggered);
    QPointer<QMenu> shown;
    // The row's list lets it go while the menu runs its own loop.
    rightClickAndAnswer(row, [&](QMenu *menu) {
        shown = menu;
        // The row dies inside the menu's loop, while its own handler is still waiting further up
        // the stack. After the loop ends that handler must not touch the row any more, and the
        // menu must be gone too.
        delete row.data();
    });
    EXPECT_TRUE(row.isNull());
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(triggered.isEmpty());
}

TEST_F(SlideRowTest, MoreOpensTheSheetOfBothPanes)
{
    SlideMe *row = makeRow(QStringLiteral("content"), {action(ActionType::Chat)},
                           actions({ActionType::Edit, ActionType::Share, ActionType::Delete, ActionType::Lock}));
    QSignalSpy triggered(row, &SlideMe::actionTriggered);
    row->open(SlidePane::End);
    const auto cells = row->visibleCells();
    ASSERT_EQ(cells.size(), 3u);
    ASSERT_EQ(cells.back().action, -1);
    // More is not an action of its own, so this click reports nothing and opens the sheet.
    QTest::mouseClick(row, Qt::LeftButton, {}, cells.back().rect.center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog() != nullptr; }, 2000));
    auto *title = inDialog<QLabel>("sheetTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral(" 1 selected"));
    // Start pane first: Chat, then the four of the end pane.
    EXPECT_NE(inDialog("sheetEntry4"), nullptr);
    EXPECT_EQ(inDialog("sheetEntry5"), nullptr);
    click(inDialog("sheetEntry0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return triggered.size() == 1; }, 2000));
    EXPECT_EQ(triggered.at(0).at(0).value<SlideAction>().actionType, ActionType::Chat);
    EXPECT_EQ(row->openPane(), SlidePane::End); // More leaves the row open
}

TEST_F(SlideRowTest, RowsOfOneGroupCloseEachOther)
{
    SlideMe *a = makeRow(QStringLiteral("a"), {}, actions({ActionType::Edit}));
    SlideMe *b = makeRow(QStringLiteral("b"), {}, actions({ActionType::Edit}));
    SlideMe *c = makeRow(QStringLiteral("c"), {}, actions({ActionType::Edit}));
    a->setGroupTag(QStringLiteral("list"));
    b->setGroupTag(QStringLiteral("list"));
    a->open(SlidePane::End);
    c->open(SlidePane::End);
    // b is opened by a drag and c further down by open(), so both ways of opening are checked for
    // closing the rest of the group.
    drag(b, -150);
    EXPECT_EQ(b->openPane(), SlidePane::End);
    EXPECT_EQ(a->openPane(), SlidePane::None);
    EXPECT_EQ(c->openPane(), SlidePane::End); // another group
    // A deleted row must leave its group, or the next opening in the group would reach a dead
    // pointer.
    delete a;
    c->setGroupTag(QStringLiteral("list"));
    // c has been open since before it joined the group, so open() is called on a pane that is
    // already showing, and b must still end up closed.
    c->open(SlidePane::End);
    EXPECT_EQ(b->openPane(), SlidePane::None);
}

} // namespace
} // namespace kxtest
