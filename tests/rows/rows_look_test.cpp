// Pictures of the rows for a look (build/screenshots/): one row of each
// kind of object, a row with its slide pane open, the status line and the
// photo mosaic with one, three and seven photos.
#include "../objects/object_fixture.h"

#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "screenshots.h"
#include "views/widgets/grid_view/staggered_grid_view.h"
#include "views/widgets/object/object_attributes_status.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/slidable/slide_me.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kxtest {
namespace {

using kx::ObjectListTile;
using kx::ObjectListTileOptions;
using kx::ObjectModel;
namespace T = kx::ObjectTypes;

// Builds rows and photo grids from made-up objects and writes a picture of each scene in the
// themes of screenshotThemes(). The row tests stack their rows in one page: object() and
// conversation() prepare the data, add() stores an object and appends its row, and settle() waits
// for late content and gives the page its size. Data has to be stored before the row that shows it
// is made, and settle() has to run before the picture is taken. The photo test uses neither page
// nor column and builds a frame of its own for each count.
class RowsLook : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        kx::Data::setUser(ObjectModel::empty(kMe));
        page = std::make_unique<QWidget>();
        page->setObjectName(QStringLiteral("page"));
        page->setAutoFillBackground(true);
        // The layout belongs to page, so column is valid only as long as page is.
        column = new QVBoxLayout(page.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    void TearDown() override
    {
        // Deletes the rows with their page while the fixture's stores are still up; the base class
        // takes its part down afterwards.
        page.reset();
        ObjectFixture::TearDown();
    }

    std::shared_ptr<ObjectModel> object(QLatin1String type, const QString &id, const QString &name,
                                        const QString &owner = kMe)
    {
        // The object exists only in memory until add() or the test itself saves it. Its update
        // time is 20 * 60 * 1000 = 1,200,000 ms before kNow, so the shown time is relative to the
        // fixture's clock.
        auto o = ObjectModel::empty(id);
        o->objectTypeID = type;
        o->name = name;
        o->objectOwnerID = owner;
        o->updatedAt = kNow - 20 * 60 * 1000;
        return o;
    }

    void conversation(const QString &id, const QString &type, const QString &title, const QString &last, int unread)
    {
        auto c = std::make_shared<kx::ConversationModel>(id);
        c->type = type;
        c->title = title;
        c->unreadCount = unread;
        c->lastMessage = std::make_shared<kx::MessageModel>();
        c->lastMessage->body = last;
        // Both users join whatever the type is, so p2p, group and channel rows all find the
        // signed-in user among the joiners.
        for (const QString &m : {kMe, kBob}) {
            kx::Joiner j;
            j.joinerID = m;
            c->joiners << j;
        }
        await(conversations().save(c, false));
    }

    ObjectListTile *add(std::shared_ptr<ObjectModel> o, ObjectListTileOptions options = {})
    {
        // Waits for the save to finish before the tile is constructed, so a tile that reads the
        // store finds its object. addWidget() then makes the tile a child of page, which deletes
        // it in TearDown.
        await(objects().save(o, false));
        auto *tile = new ObjectListTile(o, options);
        column->addWidget(tile);
        return tile;
    }

    void settle()
    {
        page->show();
        // Members and pictures arrive.
        const auto fetching = [this] {
            // The search is recursive, so tiles nested deeper than the column are waited for too.
            // A tile counts as still fetching while its plan shows dots in place of the title.
            for (auto *tile : page->findChildren<ObjectListTile *>())
                if (tile->currentPlan().titleDots) return true;
            return false;
        };
        EXPECT_TRUE(waitFor([&] { return !fetching(); }));
        // The condition is never true, so this simply runs the event loop for 200 ms; the result
        // is ignored on purpose, unlike the wait above.
        waitFor([] { return false; }, 200);
        page->adjustSize();
        // A layout without height-for-width reports -1, and then the size hint supplies the
        // height. The width is 420 either way, which keeps the pictures comparable.
        page->resize(420, page->heightForWidth(420) > 0 ? page->heightForWidth(420) : page->sizeHint().height());
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> page;
    QVBoxLayout *column = nullptr;
};

TEST_F(RowsLook, RowsOfEachKind)
{
    ObjectListTileOptions list;
    list.contentInsets = QMargins(12, 6, 12, 6);
    list.showTime = true;
    list.showUnread = true;
    list.showDistance = true;
    list.showAddContact = true;

    auto bob = object(T::User, kBob, QStringLiteral("Bob Stone"), kBob);
    bob->description = QStringLiteral("Gardener at #greenhouse, ask me about tomatoes");
    bob->raw = std::make_shared<kx::Json>(kx::Json{{"Domain", "bob.example"}});
    bob->lastSeen = kNow - 5 * 60 * 1000;
    add(bob, list);

    const QString chat = QStringLiteral("c9000000-0000-4000-8000-000000000001");
    // The conversation gets the same id as the object added next and is stored first, so the row
    // can find its last message and its unread count of 3.
    conversation(chat, QStringLiteral("p2p"), QStringLiteral("Bob Stone"),
                 QStringLiteral("See you at the market at noon"), 3);
    add(object(T::ChatP2P, chat, QStringLiteral("Bob Stone")), list);

    // An unread count of 0 beside the 3 and 12 of the other conversations shows the row without
    // anything unread, here with the longest message of the three.
    conversation(kTeam, QStringLiteral("group"), QStringLiteral("Team"),
                 QStringLiteral("Carol: the new beds are ready, and the seedlings arrive on Friday morning"), 0);
    add(object(T::Group, kTeam, QStringLiteral("Team")), list);

    const QString news = QStringLiteral("c9000000-0000-4000-8000-000000000002");
    conversation(news, QStringLiteral("channel"), QStringLiteral("Garden news"),
                 QStringLiteral("Spring opening: Saturday 10 am"), 12);
    add(object(T::Channel, news, QStringLiteral("Garden news")), list);

    // Works on a copy, so the reaction info is turned on for the garden row only and the rows
    // after it keep the plain options.
    ObjectListTileOptions withStatus = list;
    withStatus.showReactionInfo = true;
    auto garden = object(T::Bucket, kGarden, QStringLiteral("Garden"));
    garden->description = QStringLiteral("Raised beds, #herbs and a small pond");
    garden->enableFeedback = 1;
    garden->likeCount = 5;
    garden->viewCount = 42;
    garden->commentCount = 3;
    garden->muted = 1;
    garden->bookmarkOrder = 1;
    garden->tag = QStringLiteral("4b6e0c70-f727-11ea-942d-2f1eb6fddbd0");
    add(garden, withStatus);

    add(object(T::File, QStringLiteral("f9000000-0000-4000-8000-000000000001"), QStringLiteral("Planting plan.pdf")),
        list);

    auto shop = object(T::Bucket, kBobShop, QStringLiteral("Bob's shop"), kBob);
    shop->description = QStringLiteral("Seeds, tools and advice");
    shop->distance = 12.6;
    shop->latitude = 47.4;
    shop->longitude = 8.5;
    add(shop, list);

    // Another copy: the outer insets of 8 and 4 come on top of the content insets it inherits from
    // list.
    ObjectListTileOptions bordered = list;
    bordered.bordered = true;
    bordered.insets = QMargins(8, 4, 8, 4);
    auto kitchen = object(T::Bucket, kKitchen, QStringLiteral("Kitchen"));
    kitchen->distance = 0.4;
    add(kitchen, bordered);
    settle();
    EXPECT_TRUE(screenshotThemes(page.get(), QStringLiteral("object-rows")));
}

TEST_F(RowsLook, RowWithItsPaneOpenAndTheStatusLine)
{
    ObjectListTileOptions list;
    list.contentInsets = QMargins(12, 6, 12, 6);
    list.showTime = true;
    auto garden = object(T::Bucket, kGarden, QStringLiteral("Garden"));
    garden->description = QStringLiteral("Raised beds and a small pond");
    // Saved by hand because the tile goes into a slide row and not straight into the column, so
    // add() cannot be used.
    await(objects().save(garden, false));
    auto *tile = new ObjectListTile(garden, list);
    auto *row = new kx::SlideMe(tile);
    const kx::ActionTypeHelper table;
    std::vector<kx::SlideAction> end;
    // Four actions are more than a pane shows at once, so the picture has Edit, Delete and More.
    for (kx::ActionType t :
         {kx::ActionType::Edit, kx::ActionType::Delete, kx::ActionType::Share, kx::ActionType::Lock}) {
        kx::SlideAction a;
        a.icon = table.getIconData(t);
        a.actionType = t;
        end.push_back(a);
    }
    kx::SlideAction tag;
    tag.icon = table.getIconData(kx::ActionType::TagLabel);
    tag.tag = QStringLiteral("4b6e0c70-f727-11ea-942d-2f1eb6fddbd0");
    kx::SlideAction bookmark;
    bookmark.icon = table.getIconData(kx::ActionType::BookmarkOn);
    bookmark.count = 2;
    row->setStartActions({tag, bookmark});
    row->setEndActions(end);
    column->addWidget(row);

    // A row has one open pane at a time, so the start pane needs a second row to appear in the
    // same picture.
    auto *start = new kx::SlideMe(new ObjectListTile(object(T::Bucket, kKitchen, QStringLiteral("Kitchen")), list));
    start->setStartActions({tag, bookmark});
    column->addWidget(start);

    auto status = object(T::Bucket, kKitchen, QStringLiteral("Kitchen"));
    // With feedback at 0 the counters would all disappear, so it has to be on for the four counts
    // below.
    status->enableFeedback = 1;
    status->viewCount = 128;
    status->likeCount = 5;
    status->dislikeCount = 1;
    status->commentCount = 14;
    status->viewTypeID = QStringLiteral("04931bb7-b5dd-4afb-9261-aeebfceacb99");
    status->latitude = 1;
    status->categoryID = QStringLiteral("c");
    status->startTime = 1;
    status->tag = tag.tag;
    status->muted = 1;
    status->bookmarkOrder = 1;
    status->sortOrder = 1;
    for (int size : {16, 24}) {
        auto *line = new kx::ObjectAttributesStatus(status, size);
        auto *holder = new QWidget;
        auto *h = new QVBoxLayout(holder);
        // The side margins of 12 equal the rows' content insets, so the status lines start at the
        // same left edge as the rows.
        h->setContentsMargins(12, 0, 12, 0);
        h->addWidget(line);
        column->addWidget(holder);
    }
    settle();
    // Opened only after settle(), once the rows have their final width, because the distance the
    // content moves depends on that width.
    row->open(kx::SlidePane::End);
    start->open(kx::SlidePane::Start);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screenshotThemes(page.get(), QStringLiteral("object-row-panes")));
}

TEST_F(RowsLook, PhotoGrids)
{
    // Seven colors for the largest count below; a larger count would read past the end of the
    // array.
    const QColor colors[] = {QColor(0x8BC34A), QColor(0x03A9F4), QColor(0xFF9800), QColor(0x9C27B0),
                             QColor(0xE91E63), QColor(0x009688), QColor(0x795548)};
    for (int n : {1, 3, 7}) {
        // Lives on the stack, so each pass ends by deleting the frame together with its grid and
        // photos.
        QWidget frame;
        frame.resize(360, 10);
        auto *layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(8, 8, 8, 8);
        auto *grid = new kx::StaggeredGridView;
        QList<QWidget *> items;
        for (int i = 0; i < n; ++i) {
            auto *photo = new QLabel(QString::number(i + 1));
            photo->setAlignment(Qt::AlignCenter);
            photo->setAutoFillBackground(true);
            QPalette pal = photo->palette();
            pal.setColor(QPalette::Window, colors[i]);
            pal.setColor(QPalette::WindowText, Qt::white);
            photo->setPalette(pal);
            if (n == 1) photo->setMinimumSize(160, 120);
            items << photo;
        }
        grid->setItems(items);
        layout->addWidget(grid);
        frame.show();
        QCoreApplication::processEvents();
        // The grid gets 360 less the two side margins of 8, which is 344, and the 16 added back
        // are the top and bottom margins. For three photos the unit is (344 - 12) / 4 = 83, the
        // grid is 4 * 83 + 12 = 344 high and the frame 360.
        frame.resize(360, grid->heightForWidth(344) + 16);
        QCoreApplication::processEvents();
        EXPECT_TRUE(screenshotThemes(&frame, QStringLiteral("photo-grid-%1").arg(n)));
    }
}

} // namespace
} // namespace kxtest
