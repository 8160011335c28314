// The board against the stand-in server: a drag in the editor saves the
// board the server then keeps, tile pictures come through the file cache
// with the signed-in token, and the demo boards draw with every tile kind.
#include "../endpoints/api_general_object_fixture.h"
#include "endpoint_handlers.h"
#include "helpers/debounce_timer.h"
#include "helpers/file_cache_manager.h"
#include "helpers/routes.h"
#include "models/object_model.h"
#include "providers/api/endpoint_guid.h"
#include "providers/api/object_api.h"
#include "screenshots.h"
#include "tile_board_fixture.h"
#include "views/widgets/others/cached_image.h"
#include "views/widgets/tile_view/object_tile.h"
#include "views/widgets/tile_view/object_tile_plan.h"

#include <QDir>
#include <QCoroNetworkReply>
#include <QNetworkReply>

using namespace kx;
using namespace kxtest;
using namespace kxtest::genobj;

namespace {

constexpr const char *kTileType = Routes::kTileViewType;
constexpr const char *kAllotment = "7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d503";

class TileBoardServerTest : public EndpointTest {
protected:
    void SetUp() override
    {
        EndpointTest::SetUp();
        ASSERT_TRUE(cacheDir.isValid());
        FileCacheManager::reset();
        FileCacheManager::setFolders(cacheDir.filePath("files"), cacheDir.filePath("index"));
    }
    void TearDown() override
    {
        FileCacheManager::reset();
        FileCacheManager::setFolders({}, {});
        EndpointTest::TearDown();
    }

    int requests(const char *guid) { return int(server.requestsTo(QString::fromLatin1(guid)).size()); }

    QTemporaryDir cacheDir;
};

QCoro::Task<int> fetchStatus(QString url)
{
    std::unique_ptr<QNetworkReply> reply(APIProvider::network().get(QNetworkRequest{QUrl(url)}));
    co_await reply.get();
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QCoro::Task<> save(QString objectId, std::shared_ptr<TileView> board)
{
    // The board's own map goes out (and takes the view type the request writes into it).
    board->toJson();
    const QString viewType = QString::fromLatin1(kTileType);
    co_await ObjectAPI::instance().setViewRequest(objectId, viewType, board->raw);
}

} // namespace

TEST_F(TileBoardServerTest, ADragSavesTheBoardTheServerKeeps)
{
    es().views[kAnaBucket] = Json{{kTileType, json::parse(QByteArray(R"({"Width": 4, "Height": 2,
        "ViewID": "a0000000-0000-4000-8000-000000000001", "RootItemIds": ["x1"], "Layout": {"k": 1},
        "Tiles": [{"Id": 1, "Top": 0, "Left": 0, "Width": 1, "Height": 1, "ItemIds": ["o1"]},
                  {"Id": 2, "Top": 0, "Left": 1, "Width": 2, "Height": 1, "Banner": {"Type": "3"}}]})"))}};
    const APIResult read = run(ObjectAPI::instance().getObjectRequest(kAnaBucket, QString::fromLatin1(kTileType)));
    ASSERT_TRUE(read.success);
    auto board = std::make_shared<TileView>(TileView::fromJson(read.data["ObjectView"]));

    TileBoardFixture f;
    f.show(board, true);
    // The host's save waits for the last of a quick run of changes; leaving
    // the screen flushes it.
    DebounceTimer saver(100);
    QObject::connect(f.board, &TileViewWidget::changed,
                     [&] { saver.run([&] { spawn(save(QString::fromLatin1(kAnaBucket), board)); }); });
    f.tap(f.centre(0, 0));
    f.gesture(f.centre(0, 0), {f.centre(0, 0) + QPoint(5, 5), f.centre(1, 3)});
    f.click("kxTileRowAdd");
    EXPECT_EQ(layoutOf(*board), "1@1,3 1x1 2@0,1 2x1");
    EXPECT_EQ(requests(EndpointGuid::Object::setViewRequest), 0);
    ASSERT_TRUE(saver.flush());
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests(EndpointGuid::Object::setViewRequest) == 1; }, 5000));
    QTest::qWait(0);
    EXPECT_EQ(json::dump(es().views[kAnaBucket][kTileType]), json::dump(board->raw));
    EXPECT_EQ(json::dump(es().views[kAnaBucket][kTileType]).toStdString(),
              R"({"Width":4,"Height":3,"ViewID":"a0000000-0000-4000-8000-000000000001","RootItemIds":["x1"],)"
              R"("Layout":{"k":1},"Tiles":[{"Id":1,"Top":1,"Left":3,"Width":1,"Height":1,"ItemIds":["o1"]},)"
              R"({"Id":2,"Top":0,"Left":1,"Width":2,"Height":1,"Banner":{"Type":"3"}}],)"
              R"("ViewTypeID":"04931bb7-b5dd-4afb-9261-aeebfceacb99"})");
}

TEST_F(TileBoardServerTest, TilePicturesNeedTheToken)
{
    Tile t(0, 0, 1, 1, 3, Json{{"Banner", {{"Type", "4"}, {"ImageFileDynamicId", "d-9"}}}});
    const ObjectTilePlan plan = ObjectTilePlan::decide(QString::fromLatin1(kAnaBucket), std::nullopt, t, false, 100);
    EXPECT_EQ(await(fetchStatus(plan.imageUrl)), 200);
    const QString withoutToken = QString(plan.imageUrl).replace(token, QStringLiteral("wrong"));
    EXPECT_EQ(await(fetchStatus(withoutToken)), 401);
    // Another user's private object: no picture.
    const ObjectTilePlan foreign = ObjectTilePlan::decide(QString::fromLatin1(kBenBucket), std::nullopt, t, false, 100);
    stored(kBenBucket)["Security"] = "private";
    EXPECT_EQ(await(fetchStatus(foreign.imageUrl)), 404);

    // Drawn: the composed picture loads through the cache.
    QWidget host;
    TileView board = TileView::create({});
    ObjectTile drawn(QString::fromLatin1(kAnaBucket), board, t, false, {}, &host);
    drawn.resize(80, 80);
    auto *image = drawn.findChild<CachedImage *>();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return image->state() == CachedImage::State::Loaded; }, 5000));
}

// The demo board with every tile kind (a missing picture and a bad colour
// among them), in view mode and in edit mode with a tile selected, at two
// widths: pictures for a look.
TEST_F(TileBoardServerTest, DemoBoardsDrawEveryKind)
{
    const QString demo = QStringLiteral(KX_FIXTURES_DIR "/../../testserver/demo");
    server.state().loadDir(demo);
    loadDemoFiles(server, demo);
    // The board's owner looks at it.
    Data::authInfo()->uid = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e01");
    Data::authInfo()->token = server.state().issueToken(Data::authInfo()->uid);
    Json view = es().views[kAllotment][kTileType];
    ASSERT_TRUE(view.is_object());
    // One more tile whose colour cannot be read.
    view["Tiles"].push_back(json::parse(QByteArray(
        R"({"Id": 10, "Top": 3, "Left": 3, "Width": 1, "Height": 1, "Banner": {"Type": "3", "BackgroundColor": "teal"}})")));
    view["Tiles"][6]["Width"] = 1; // the live tile makes room for it
    auto board = std::make_shared<TileView>(TileView::fromJson(view));
    ASSERT_TRUE(board->isWellPlaced());

    for (const int width : {360, 720}) {
        TileBoardFixture f(width);
        f.board->setObjectId(QString::fromLatin1(kAllotment));
        f.show(board, false);
        f.window->resize(width, int(width * 1.4));
        QCoreApplication::processEvents();
        // Every tile drawn: each real tile has its drawing, pictures settle.
        qsizetype drawn = 0;
        for (ObjectTile *t : f.area()->findChildren<ObjectTile *>()) drawn += t->isVisible() ? 1 : 0;
        EXPECT_EQ(drawn, qsizetype(board->getTiles().size()));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (CachedImage *c : f.area()->findChildren<CachedImage *>())
                    if (c->state() == CachedImage::State::Loading) return false;
                return true;
            },
            8000));
        EXPECT_TRUE(screenshotThemes(f.window.get(), QStringLiteral("tile-board-%1").arg(width)));
        auto object = std::make_shared<ObjectModel>();
        object->objectID = QString::fromLatin1(kAllotment);
        object->name = QStringLiteral("Allotment 14");
        object->description = QStringLiteral("Plot 14 by the #river, open on #weekends");
        f.board->setObject(object);
        f.board->setEditing(true);
        f.tap(f.centre(1, 2)); // the 2x1 composed picture
        EXPECT_EQ(f.board->selectedTileId(), 4);
        QCoreApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (CachedImage *c : f.area()->findChildren<CachedImage *>())
                    if (c->state() == CachedImage::State::Loading) return false;
                return true;
            },
            8000));
        EXPECT_TRUE(screenshotThemes(f.window.get(), QStringLiteral("tile-board-edit-%1").arg(width)));
    }
}
