// The walk through object actions picked from a list row's right-click
// menu: a chat opened from its row on home; in the advanced mode, the plot
// in the favourites shared with a contact and copied.
#include "walk_fixture.h"

#include "models/data.h"
#include "models/user_setting.h"
#include "share_chooser.h"
#include "views/screens/objects/bookmarks_page.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "views/widgets/list_view/list_view_object.h"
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

TEST_F(ActionsWalkTest, TheAdvancedModeSharesAndCopiesThePlotFromTheFavorites)
{
    const QString plot = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d503");
    ASSERT_NO_FATAL_FAILURE(signUp());
    // Appearance: the advanced mode, and the server turns the object actions on.
    auto *menu = named(QStringLiteral("kxAppDrawer"));
    ASSERT_NE(menu, nullptr);
    QWidget *appearance = nullptr;
    ASSERT_TRUE(waitFor([&] { return (appearance = withText(QStringLiteral("Appearance"), menu)) != nullptr; }));
    click(appearance);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    QWidget *advanced = waitNamed(QStringLiteral("kxAccountModeAdvanced"), dialog());
    ASSERT_NE(advanced, nullptr);
    // On the radio's mark: the row is wider than what it takes clicks on.
    QTest::mouseClick(advanced, Qt::LeftButton, {}, QPoint(8, advanced->height() / 2));
    click(named(QStringLiteral("kxDialogConfirm"), dialog()));
    ASSERT_TRUE(waitFor([] {
        const auto settings = kx::Data::userSettings();
        return settings && settings->accountFunctions.objectShare && settings->accountFunctions.objectCopy;
    }));
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));

    // The plot's row in the favourites: Share, to Zoë.
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Favorites", "/bookmark"));
    auto *favorites = waitNamed<kx::BookmarksPage>(QStringLiteral("kxBookmarksPage"));
    ASSERT_NE(favorites, nullptr);
    kx::SlideMe *row = nullptr;
    ASSERT_TRUE(waitTicking([&] { return (row = favorites->list()->rowWidget(plot)) != nullptr; }));
    ASSERT_TRUE(pickFromMenu(row, QStringLiteral("Share"))) << menuEntries.join(QLatin1Char(',')).toStdString();
    kx::ObjectShareScreen *chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = openChooser(window.get())) != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return tapChooserRow(chooser, kZoeName); }));
    confirmChooser(chooser);
    ASSERT_TRUE(waitFor([&] { return toast() == QLatin1String("Shared success"); })) << toast().toStdString();
    shoot(QStringLiteral("21-shared-from-favorites"));

    // Copy: the paste panel opens over the list.
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Favorites", "/bookmark"));
    favorites = waitNamed<kx::BookmarksPage>(QStringLiteral("kxBookmarksPage"));
    ASSERT_NE(favorites, nullptr);
    ASSERT_TRUE(waitTicking([&] { return (row = favorites->list()->rowWidget(plot)) != nullptr; }));
    ASSERT_TRUE(pickFromMenu(row, QStringLiteral("Copy"))) << menuEntries.join(QLatin1Char(',')).toStdString();
    ASSERT_TRUE(waitFor([] { return kx::DialogCopyPaste::current() != nullptr; }));
    shoot(QStringLiteral("22-copied-in-favorites"));
    kx::DialogCopyPaste::current()->dismiss();
}

} // namespace
} // namespace kxtest
