// The walk through a busy chat: answers and reactions keep coming while the
// user reads at the bottom; the chat keeps following them.
#include "walk_fixture.h"

#include <QScrollBar>

namespace kxtest {
namespace {

TEST_F(NewUserWalkTest, AChatAtItsBottomFollowsReactionsAndAnswers)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    // Each message gets Teo's reaction (its row grows) and his answer (a row arrives).
    peer->setEnabled(true);
    for (int i = 1; i <= 8; ++i) {
        const QString text = QStringLiteral("Line %1 of the walk").arg(i);
        ASSERT_NO_FATAL_FAILURE(typeAndSend(text));
        const QString answer = kx::testserver::DemoPeer::answerTo(text, i - 1);
        ASSERT_TRUE(waitFor([&] { return hasMessage(answer) && reacted(text); })) << text.toStdString();
    }
    QAbstractItemView *list = messageList();
    ASSERT_NE(list, nullptr);
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_TRUE(waitFor([&] { return bar->maximum() > 0; })); // more than a screenful
    // Still at the bottom: the newest row whole in view, no button over it.
    const auto atBottom = [&] {
        QCoreApplication::processEvents();
        const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
        return bar->value() == bar->maximum() && list->viewport()->rect().contains(list->visualRect(last));
    };
    EXPECT_TRUE(waitFor(atBottom)) << bar->value() << " of " << bar->maximum();
    shoot(QStringLiteral("12-following"));
    // The button, whenever it shows, sits where no row is drawn.
    const auto coversNoRow = [&](QWidget *button) {
        const QRect rows(list->viewport()->mapTo(window.get(), QPoint()), list->viewport()->size());
        return !QRect(button->mapTo(window.get(), QPoint()), button->size()).intersects(rows);
    };
    if (QWidget *shown = named(QStringLiteral("kxChatScrollDown"))) {
        EXPECT_TRUE(coversNoRow(shown));
    }

    // Scrolled up, the button shows and never covers a bubble's text; a click
    // brings the newest row back.
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    QWidget *down = waitNamed(QStringLiteral("kxChatScrollDown"));
    ASSERT_NE(down, nullptr);
    EXPECT_TRUE(coversNoRow(down));
    shoot(QStringLiteral("13-scroll-down-button"));
    click(down);
    EXPECT_TRUE(waitFor(atBottom));
}

} // namespace
} // namespace kxtest
