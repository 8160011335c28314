// The walk through an object action picked from a list row's right-click
// menu: a chat opened from its row on home.
#include "walk_fixture.h"

#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/slidable/slide_me.h"

#include <QMenu>
#include <QTimer>

namespace kxtest {
namespace {

class ActionsWalkTest : public NewUserWalkTest {
protected:
    // Right-clicks `row` and picks `entry` in its menu; false when the menu
    // has no such entry (what it offered is kept in menuEntries).
    bool pickFromMenu(QWidget *row, const QString &entry)
    {
        if (!row) return false;
        auto *slide = qobject_cast<kx::SlideMe *>(row->parentWidget());
        QWidget *target = slide ? static_cast<QWidget *>(slide) : row;
        bool picked = false;
        menuEntries.clear();
        QTimer::singleShot(0, target, [this, &picked, entry] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction *a : menu->actions()) menuEntries << a->text();
            for (QAction *a : menu->actions())
                if (a->text() == entry) {
                    picked = true;
                    a->trigger();
                }
            menu->close();
        });
        const QPoint at = target->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QCoreApplication::sendEvent(target, &event);
        QCoreApplication::processEvents();
        return picked;
    }
    QStringList menuEntries;
};

TEST_F(ActionsWalkTest, ChatFromAChatRowMenuOpensThatChat)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    ASSERT_NO_FATAL_FAILURE(backHome());
    kx::ObjectListTile *row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = chatRow(kTeoName)) != nullptr; }));
    // The row's menu: Chat opens the chat itself, no group is made.
    ASSERT_TRUE(pickFromMenu(row, QStringLiteral("Chat"))) << menuEntries.join(QLatin1Char(',')).toStdString();
    ASSERT_TRUE(waitFor([&] { return chatScreen() != nullptr; })) << route().toStdString();
    EXPECT_EQ(route(), QStringLiteral("/chat"));
    shoot(QStringLiteral("20-chat-from-row-menu"));
}

} // namespace
} // namespace kxtest
