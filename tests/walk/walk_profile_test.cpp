// The walk to the profile and a tile's page: the newcomer opens their own
// profile from the side menu's header, then the guide shared with every
// newcomer, whose first tile opens its own page (not theirs: no entries).
#include "walk_fixture.h"

#include "models/tile_board/tile_view.h"
#include "views/screens/objects/bookmarks_page.h"
#include "views/screens/objects/object_tile_detail_screen.h"
#include "views/screens/objects/object_tile_view.h"
#include "views/screens/objects/object_view_screen.h"
#include "views/screens/profiles/object_profile_view.h"
#include "views/screens/profiles/profile_screen.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/slidable/slide_me.h"
#include "views/widgets/tile_view/tile_view_widget.h"

namespace kxtest {
namespace {

const QString kProfileWalkGuideId = QStringLiteral("6a1f0c52-4a6b-4c8d-9e0f-3c4d5e6f0001");

class ProfileWalkTest : public NewUserWalkTest {
protected:
    template <typename T>
    T *currentPageAs() const
    {
        auto *nav = kx::Registry::instance().navigator();
        auto *page = nav ? qobject_cast<T *>(nav->currentPage()) : nullptr;
        return page && page->isVisible() ? page : nullptr;
    }
};

TEST_F(ProfileWalkTest, TheDrawerHeaderOpensMyProfileAndATileOpensItsPage)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    // The side menu's header: my own profile.
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxDrawerHeader")));
    ASSERT_TRUE(waitRoute(QStringLiteral("/profile")));
    kx::ProfileScreen *profile = nullptr;
    ASSERT_TRUE(waitTicking([&] {
        profile = currentPageAs<kx::ProfileScreen>();
        return profile && profile->body() && profile->object()->objectTypeID == QString(kx::ObjectTypes::Profile);
    }));
    EXPECT_EQ(profile->object()->parentID, kx::Data::user()->objectID);
    EXPECT_NE(waitText(profile->frameOptions().title.value_or(QString()), profile->body()), nullptr);
    // My empty board and the bucket entry of the side menu.
    EXPECT_EQ(profile->body()->board()->tileView()->getTiles().size(), 0u);
    EXPECT_NE(waitText(QStringLiteral("Create bucket")), nullptr);
    shoot(QStringLiteral("40-profile"));

    // The guide from the favourites; a tap on its first tile opens the tile's page.
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Favorites", "/bookmark"));
    auto *favorites = waitNamed<kx::BookmarksPage>(QStringLiteral("kxBookmarksPage"));
    ASSERT_NE(favorites, nullptr);
    kx::SlideMe *row = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const int r = favorites->list()->model()->rowOf(kProfileWalkGuideId);
        if (r >= 0) favorites->list()->view()->scrollTo(favorites->list()->model()->index(r));
        return (row = favorites->list()->rowWidget(kProfileWalkGuideId)) != nullptr;
    }));
    click(row->findChild<kx::ObjectListTile *>());
    QWidget *tile = nullptr;
    ASSERT_TRUE(waitTicking([&] {
        auto *guide = currentPageAs<kx::ObjectViewScreen>();
        auto *tiles = guide ? qobject_cast<kx::ObjectTileView *>(guide->bodyWidget()) : nullptr;
        kx::TileViewWidget *board = tiles ? tiles->board() : nullptr;
        if (!board || guide->object()->objectID != kProfileWalkGuideId) return false;
        QWidget *area = board->boardArea();
        const QRect cell = board->cellRect(0, 0, 2, 2).translated(-area->pos());
        for (QWidget *w : area->findChildren<QWidget *>(QStringLiteral("kxTileCell")))
            if (w->isVisible() && w->geometry().contains(cell.center())) tile = w;
        return tile != nullptr;
    }));
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    ASSERT_TRUE(waitRoute(QStringLiteral("/object_tile")));
    kx::ObjectTileDetailScreen *detail = nullptr;
    ASSERT_TRUE(waitTicking([&] {
        detail = currentPageAs<kx::ObjectTileDetailScreen>();
        return detail && detail->currentTile() && detail->header()->isVisible();
    }));
    EXPECT_EQ(detail->frameOptions().title, QStringLiteral("Open the tile"));
    // Someone else's board: no entries of the owner.
    EXPECT_TRUE(detail->frameOptions().navigationItems.isEmpty());
    shoot(QStringLiteral("41-tile-detail"));
    // Back to the guide.
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(waitRoute(QStringLiteral("/object_view")));
}

} // namespace
} // namespace kxtest
