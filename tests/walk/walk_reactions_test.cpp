// The walk through an object's reactions and a group's files: the plot
// shared with every newcomer is liked from its counter in the favourites and
// commented on, and the counts follow there; a group's details show its
// photos and files.
#include "walk_fixture.h"

#include "views/lists/object_list_model.h"
#include "views/screens/conversation/chat_view_detail_screen.h"
#include "views/screens/objects/bookmarks_page.h"
#include "views/screens/objects/object_comments.h"
#include "views/screens/objects/object_file_panels.h"
#include "views/screens/objects/object_reactions.h"
#include "views/widgets/grid_view/staggered_grid_view.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/object/object_attributes_status.h"
#include "handler_util.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

namespace kxtest {
namespace {

// The demo's bookmarked plot every newcomer finds among their favourites,
// and the demo group with photos and files.
const QString kWalkPlotId = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d503");
const QString kWalkGardenClubId = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d501");

// The counts are read from two sides: counter takes them from the status line on screen,
// serverCount from the test server's own state. Comparing the two shows that a click reached the
// server and that the answer came back to the page.
class ObjectPanelsWalkTest : public NewUserWalkTest {
protected:
    // The status line of the plot's row in the favourites.
    kx::ObjectAttributesStatus *plotStatus(kx::BookmarksPage *favorites) const
    {
        // Null while the plot's row has no widget yet, so callers poll. The pointer belongs to the
        // row's current widget and is fetched again after coming back from another page.
        kx::SlideMe *row = favorites->list()->rowWidget(kWalkPlotId);
        return row ? row->findChild<kx::ObjectAttributesStatus *>() : nullptr;
    }
    static std::optional<qint64> counter(kx::ObjectAttributesStatus *status, kx::StatusCounter::Kind kind)
    {
        // An empty result means the line has no counter of this kind, which differs from a counter
        // that shows 0.
        for (const kx::StatusCounter &c : status->counters())
            if (c.kind == kind) return c.count;
        return std::nullopt;
    }
    static void clickCounter(kx::ObjectAttributesStatus *status, kx::StatusCounter::Kind kind)
    {
        // The counters are painted parts of one widget and not child widgets, so the click is
        // aimed by coordinates. Entry i of the layout is taken as the place of entry i of
        // counters(), and the loop stops at the shorter of the two.
        const auto layout = status->currentLayout();
        for (size_t i = 0; i < status->counters().size() && i < layout.counters.size(); ++i)
            if (status->counters()[i].kind == kind) {
                QTest::mouseClick(status, Qt::LeftButton, {}, layout.counters[i].center().toPoint());
                QCoreApplication::processEvents();
                return;
            }
        // ADD_FAILURE is not fatal: the test is marked as failed but runs on to its next wait,
        // even when the call is wrapped in ASSERT_NO_FATAL_FAILURE.
        ADD_FAILURE() << "no such counter";
    }
    kx::ObjectReactions *reactionsScreen() const
    {
        auto *nav = kx::Registry::instance().navigator();
        auto *screen = nav ? qobject_cast<kx::ObjectReactions *>(nav->currentPage()) : nullptr;
        return screen && screen->isVisible() ? screen : nullptr;
    }
    qint64 serverCount(const char *field) const
    {
        // Gives -1 when the plot or the field is missing, a value no real count can have. The
        // default is a qint64 so that the value is read in that type too.
        const Json *o = kx::testserver::util::findObject(server->state(), kWalkPlotId);
        return o ? o->value(field, qint64(-1)) : -1;
    }
};

TEST_F(ObjectPanelsWalkTest, ThePlotSharedWithANewcomerIsLikedAndCommentedOnFromTheFavorites)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Favorites", "/bookmark"));
    auto *favorites = waitNamed<kx::BookmarksPage>(QStringLiteral("kxBookmarksPage"));
    ASSERT_NE(favorites, nullptr);
    kx::ObjectAttributesStatus *status = nullptr;
    ASSERT_TRUE(waitTicking([&] { return (status = plotStatus(favorites)) != nullptr; }));
    // The count before the click is the base for all later checks, so the demo's number can change
    // freely: with 4 likes at the start, the server must reach 5 and the tab must read "Likes
    // (5)".
    const qint64 likesBefore = counter(status, kx::StatusCounter::Kind::Likes).value_or(-1);
    ASSERT_EQ(likesBefore, serverCount("LikeCount"));

    // The likes counter opens the screen on its Likes tab and likes the plot once.
    ASSERT_NO_FATAL_FAILURE(clickCounter(status, kx::StatusCounter::Kind::Likes));
    // This route has no leading slash, unlike "/bookmark", and the comparison needs it exactly so.
    ASSERT_TRUE(waitRoute(QStringLiteral("reaction")));
    kx::ObjectReactions *screen = nullptr;
    ASSERT_TRUE(waitFor([&] { return (screen = reactionsScreen()) != nullptr; }));
    EXPECT_EQ(screen->tabs()->currentIndex(), int(kx::ObjectReactionsPlan::LikesTab));
    // The server's count is awaited first and the tab's label after it, so a failure tells whether
    // the like was never stored or the screen didn't follow.
    ASSERT_TRUE(waitFor([&] { return serverCount("LikeCount") == likesBefore + 1; }));
    const QString likesLabel = QStringLiteral("Likes (%1)").arg(likesBefore + 1);
    ASSERT_TRUE(waitFor([&] { return screen->tabs()->tabText(kx::ObjectReactionsPlan::LikesTab) == likesLabel; }));
    // The newcomer is listed among those who liked it.
    ASSERT_TRUE(waitFor([&] {
        // The list is looked up by the user id in lower case. The loading check makes sure the row
        // is found in a finished list and not in one about to be replaced.
        kx::ObjectReactors *likes = screen->reactors(kx::ObjectReactionsPlan::LikesTab);
        return likes && likes->model()->rowOf(kx::Data::authInfo()->uid.toLower()) >= 0 && !likes->state()->isLoading();
    }));
    // Not the owner: tabs and buttons, no switch.
    EXPECT_FALSE(screen->feedbackRow()->isVisible());
    ASSERT_NE(screen->likeButton(), nullptr);
    EXPECT_TRUE(screen->likeButton()->isVisible());
    shoot(QStringLiteral("20-reactions-liked"));

    // A comment: its tab, the composer, and the count follows.
    QTest::mouseClick(screen->tabs(), Qt::LeftButton, {},
                      screen->tabs()->tabRect(kx::ObjectReactionsPlan::CommentsTab).center());
    // The comments view can still be null just after the click on its tab, so it is tested before
    // its visibility.
    ASSERT_TRUE(waitFor([&] { return screen->comments() && screen->comments()->isVisible(); }));
    qint64 commentsBefore = -1;
    // The base is taken only once label and object agree. The lower bound of 12 keeps out a count
    // that isn't loaded yet: "Comments (0)" beside a count of 0 would agree as well. With 12 the
    // label awaited after sending is "Comments (13)".
    ASSERT_TRUE(waitFor([&] {
        const QString label = screen->tabs()->tabText(kx::ObjectReactionsPlan::CommentsTab);
        commentsBefore = screen->object()->commentCount;
        return label == QStringLiteral("Comments (%1)").arg(commentsBefore) && commentsBefore >= 12;
    }));
    // The search is limited to this screen, so a composer on another page can't be picked up.
    QWidget *field = waitNamed(QStringLiteral("kxComposerField"), screen);
    ASSERT_NE(field, nullptr);
    click(field);
    QTest::keyClicks(field, QStringLiteral("Lovely pond"));
    QTest::keyClick(field, Qt::Key_Return);
    const QString commentsLabel = QStringLiteral("Comments (%1)").arg(commentsBefore + 1);
    ASSERT_TRUE(
        waitFor([&] { return screen->tabs()->tabText(kx::ObjectReactionsPlan::CommentsTab) == commentsLabel; }));
    // The plot's comments are looked for among the messages of this conversation. The state is
    // read once, without a wait, so this has to come after the label has shown the new count.
    bool stored = false;
    for (const Json &m : server->state().messages.value("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5c3", Json::array()))
        stored = stored || kx::json::readString(m, "Body") == QLatin1String("Lovely pond");
    EXPECT_TRUE(stored);
    shoot(QStringLiteral("21-reactions-commented"));

    // The header's own back arrow returns to the favourites, whose row shows the new counts.
    QToolButton *back = screen->backButton();
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isVisible());
    click(back);
    ASSERT_TRUE(waitRoute(QStringLiteral("/bookmark")));
    // In the failure text -2 means the row had no status line and -1 that the line lacked the
    // counter. The last number is the comment count before the new one.
    ASSERT_TRUE(waitTicking([&] {
        // The status line is fetched again on each try, as the row may have got a new widget since
        // the favourites were left. A missing counter is an empty optional, which equals no
        // number, so the wait simply goes on.
        status = plotStatus(favorites);
        return status && counter(status, kx::StatusCounter::Kind::Likes) == likesBefore + 1
               && counter(status, kx::StatusCounter::Kind::Comments) == commentsBefore + 1;
    })) << (status ? counter(status, kx::StatusCounter::Kind::Likes).value_or(-1) : -2)
        << " " << (status ? counter(status, kx::StatusCounter::Kind::Comments).value_or(-1) : -2) << " "
        << commentsBefore;
    shoot(QStringLiteral("22-favorites-counts"));
}

TEST_F(ObjectPanelsWalkTest, AGroupsDetailsShowItsPhotosAndFiles)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    const Json *club = kx::testserver::util::findConversation(server->state(), kWalkGardenClubId);
    ASSERT_NE(club, nullptr);
    // A newcomer joins the demo group at sign-up.
    ASSERT_TRUE(kx::testserver::util::isMember(*club, kx::Data::authInfo()->uid.toLower()));

    // From home: the group's row, its title, then its details.
    ASSERT_TRUE(waitFor([&] { return chatRow(QStringLiteral("Garden club")) != nullptr; }));
    click(chatRow(QStringLiteral("Garden club")));
    ASSERT_TRUE(waitFor([&] { return chatScreen() != nullptr; }));
    QWidget *title = waitNamed(QStringLiteral("kxChatTitle"), chatScreen());
    ASSERT_NE(title, nullptr);
    // The click goes to the widget around the title, which is what opens the details, and not to
    // the label itself.
    click(title->parentWidget());
    kx::ChatViewDetailScreen *details = nullptr;
    ASSERT_TRUE(waitFor([&] {
        auto *nav = kx::Registry::instance().navigator();
        details = nav ? qobject_cast<kx::ChatViewDetailScreen *>(nav->currentPage()) : nullptr;
        return details && details->isVisible();
    }));

    // The tabs are made again as the details load: the one asked for is
    // clicked once it is there.
    auto clickTab = [&](const QString &text) {
        // The lambda returns a bool, so it can't use ASSERT itself. It records the failure, and
        // the caller's ASSERT_TRUE ends the test.
        QTabBar *tabs = details->tabs();
        int at = -1;
        if (!waitFor([&] {
                // Tabs are found by their text on each try, since their number and order can
                // change while the details load. The index is used right after the wait, before it
                // can go stale.
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->tabText(i) == text) at = i;
                return at >= 0;
            })) {
            // The tabs that are there go into the message, so a renamed tab can be told from one
            // that never came.
            QStringList shown;
            for (int i = 0; i < tabs->count(); ++i) shown << tabs->tabText(i);
            ADD_FAILURE() << "tabs: " << shown.join(QLatin1Char('|')).toStdString();
            return false;
        }
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(at).center());
        QCoreApplication::processEvents();
        return true;
    };
    ASSERT_TRUE(clickTab(QStringLiteral("Photos")));
    // The order of the checks matters: the panel may be null before its tab is opened, and its
    // count means something only once loading is over.
    ASSERT_TRUE(waitFor([&] {
        kx::ObjectPhotos *photos = details->photos();
        return photos && photos->isVisible() && !photos->isLoading() && photos->photos().size() == 3;
    }));
    shoot(QStringLiteral("23-group-photos"));

    ASSERT_TRUE(clickTab(QStringLiteral("Files")));
    ASSERT_TRUE(waitFor([&] {
        kx::ObjectFiles *files = details->files();
        return files && files->isVisible() && !files->isLoading() && files->model()->rowCount() == 5;
    }));
    QStringList names;
    // data() without a role gives the display text, which is the file name shown in the row. The
    // wait above has fixed the count at five, so the loop reads a full list.
    for (int r = 0; r < details->files()->model()->rowCount(); ++r)
        names << details->files()->model()->index(r).data().toString();
    EXPECT_TRUE(names.contains(QStringLiteral("notes.docx"))) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("clip.mov")));
    shoot(QStringLiteral("24-group-files"));
}

} // namespace
} // namespace kxtest
