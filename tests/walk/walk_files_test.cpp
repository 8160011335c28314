// The walk to the user's stored files: the links page's Files tab lists
// them, a row opens the preview, which pages with the keys and closes with
// Escape.
#include "walk_fixture.h"

#include "endpoint_handlers.h"
#include "models/data.h"
#include "views/screens/file/file_preview_screen.h"
#include "views/screens/objects/links_page.h"
#include "views/lists/object_list_model.h"
#include "views/widgets/file/file_list_widget.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/object/object_list_tile.h"

#include <QTabBar>

namespace kxtest {
namespace {

class FilesWalkTest : public NewUserWalkTest {};

TEST_F(FilesWalkTest, TheFilesTabListsTheStoredFilesAndOpensTheirPreview)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    // Files the new account has on the server, as if uploaded before.
    kx::testserver::addDemoStoredFiles(kx::testserver::endpointState(*server), kx::Data::user()->objectID, 12);

    ASSERT_NO_FATAL_FAILURE(openFromMenu("Links", "/links"));
    auto *links = waitNamed<kx::LinksPage>(QStringLiteral("kxLinksPage"));
    ASSERT_NE(links, nullptr);
    QTabBar *tabs = links->tabs();
    int files = -1;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabData(i).toString() == QLatin1String("Files")) files = i;
    ASSERT_GE(files, 0);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(files).center());
    ASSERT_TRUE(waitTicking([&] { return links->fileList() && links->fileList()->model()->rowCount() == 12; }));
    shoot(QStringLiteral("files-tab"));

    // The third row opens the preview at 3/12.
    const kx::ObjectModelPtr third = links->fileList()->model()->objectAt(2);
    kx::SlideMe *row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = links->fileList()->list()->rowWidget(third->objectID)) != nullptr; }));
    auto *tile = row->findChild<kx::ObjectListTile *>();
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(40, tile->height() / 2));
    ASSERT_TRUE(waitRoute(QString::fromLatin1(kx::FilePreviewScreen::kRouteName)));
    auto *preview = waitNamed<kx::FilePreviewScreen>(QStringLiteral("kxFilePreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->positionShown(), QStringLiteral("3/12"));
    key(Qt::Key_Right);
    EXPECT_EQ(preview->positionShown(), QStringLiteral("4/12"));
    ASSERT_TRUE(waitFor([&] { return preview->pictureShown(); }));
    shoot(QStringLiteral("files-preview"));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitRoute(QStringLiteral("/links")));
}

} // namespace
} // namespace kxtest
