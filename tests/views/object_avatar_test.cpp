// Object avatars: what each kind of object draws (a table, without a
// window), then the widget on the real caches and the stand-in server: people
// fetched when not cached, pictures downloaded and decoded, change events,
// taps, the avatar picker's options, and a row of avatars as screenshots.
#include "endpoint_handlers.h"
#include "helpers/file_cache_manager.h"
#include "fixture_base.h"
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "platform/box_store.h"
#include "screenshots.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "test_util.h"
#include "views/paint/painters.h"
#include "views/widgets/avatar/avatar_geometry.h"
#include "views/widgets/avatar/avatar_images.h"
#include "views/widgets/avatar/avatar_picker.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/others/contact_list_view.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <functional>
#include <optional>

namespace kxtest {
namespace {

using kx::AvatarLayer;
using kx::ObjectModel;
using kx::ObjectModelPtr;
using Kind = AvatarLayer::Kind;

const QString kObjectAvatarMe = QStringLiteral("b1000000-0000-4000-8000-000000000001");
const QString kObjectAvatarBob = QStringLiteral("b1000000-0000-4000-8000-000000000002");
const QString kObjectAvatarCarol = QStringLiteral("b1000000-0000-4000-8000-000000000003");
const QString kDan = QStringLiteral("b1000000-0000-4000-8000-000000000004");
const QString kEve = QStringLiteral("b1000000-0000-4000-8000-000000000005");
// Names the file that storePicture puts on the server. A record shows that picture by carrying
// this id in avatarID.
const QString kPictureFile = QStringLiteral("f1000000-0000-4000-8000-000000000001");

// Builds a record with just the fields the drawing tests need. The rest stays as
// ObjectModel::empty leaves it, so a test sets status, picture or verification itself.
ObjectModelPtr object(const QString &id, QLatin1String type, const QString &name, const QString &owner = {})
{
    auto o = ObjectModel::empty(id);
    o->objectTypeID = type;
    o->name = name;
    o->objectOwnerID = owner;
    return o;
}

// Joins a member list to an id, which callers choose equal to the id of the object the
// conversation belongs to. Members are kept in the given order and repeats are not dropped, which
// the group of five relies on.
std::shared_ptr<kx::ConversationModel> conversation(const QString &id, const QStringList &members)
{
    auto c = std::make_shared<kx::ConversationModel>(id);
    for (const QString &m : members) {
        kx::Joiner j;
        j.joinerID = m;
        c->joiners.append(j);
    }
    return c;
}

// Reduces the layers to their kinds, in order. A comparison therefore covers the number and order
// of layers but not their place, glyph or text, which are checked separately.
std::vector<Kind> kinds(const std::vector<AvatarLayer> &layers)
{
    std::vector<Kind> out;
    for (const AvatarLayer &l : layers) out.push_back(l.kind);
    return out;
}

// --- what is drawn ---

TEST(AvatarScene, EachKindOfObjectDrawsItsLayers)
{
    const ObjectModelPtr bob = object(kObjectAvatarBob, kx::ObjectTypes::User, QStringLiteral("Bob Stone"));
    const ObjectModelPtr carol = object(kObjectAvatarCarol, kx::ObjectTypes::User, QStringLiteral("Cy"));
    kx::AvatarContext context;
    context.ownId = kObjectAvatarMe;
    // The second value of the pair says whether the person is still loading. Bob and Carol are
    // known and give a face; any other id, such as Dan's, gives no record and true, which must
    // turn into a spinner.
    context.person = [&](const QString &id) -> std::pair<ObjectModelPtr, bool> {
        if (id == kObjectAvatarBob) return {bob, false};
        if (id == kObjectAvatarCarol) return {carol, false};
        return {nullptr, true};
    };
    const double r = 24;

    // One row of the table: the object shown, its conversation if it has one, its owner's record
    // if known, and the kinds expected in the order the scene returns them.
    struct Case {
        const char *name;
        ObjectModelPtr shown;
        std::shared_ptr<kx::ConversationModel> chat;
        ObjectModelPtr owner;
        std::vector<Kind> expected;
    };
    auto verified = object(QStringLiteral("v1"), kx::ObjectTypes::Bucket, QStringLiteral("Tools"));
    // The only difference from the plain bucket is this field, so the second badge in its expected
    // list comes from verification alone.
    verified->verify = QStringLiteral("verified");
    // The group of five repeats Bob and Carol, so the number shown counts entries and not distinct
    // people. The count takes the second of five places, which leaves four faces; with the group
    // icon that makes six layers.
    const Case cases[] = {
        {"bucket: face and pail",
         object(QStringLiteral("o1"), kx::ObjectTypes::Bucket, QStringLiteral("Tools")),
         {},
         {},
         {Kind::Face, Kind::Badge}},
        {"verified bucket", verified, {}, {}, {Kind::Face, Kind::Badge, Kind::Badge}},
        {"event: no type icon",
         object(QStringLiteral("o2"), kx::ObjectTypes::Event, QStringLiteral("Run")),
         {},
         {},
         {Kind::Face}},
        {"one-to-one chat: the other member with a message badge",
         object(QStringLiteral("p1"), kx::ObjectTypes::ChatP2P, {}),
         conversation(QStringLiteral("p1"), {kObjectAvatarMe, kObjectAvatarBob}),
         {},
         {Kind::Face, Kind::Badge}},
        {"one-to-one chat of a member still loading",
         object(QStringLiteral("p2"), kx::ObjectTypes::ChatP2P, {}),
         conversation(QStringLiteral("p2"), {kObjectAvatarMe, kDan}),
         {},
         {Kind::Spinner, Kind::Badge}},
        {"group of two: two faces and the group icon",
         object(QStringLiteral("g2"), kx::ObjectTypes::Group, {}),
         conversation(QStringLiteral("g2"), {kObjectAvatarBob, kObjectAvatarCarol}),
         {},
         {Kind::Face, Kind::Face, Kind::Badge}},
        {"group of five: the count in the second place",
         object(QStringLiteral("g5"), kx::ObjectTypes::Group, {}),
         conversation(QStringLiteral("g5"),
                      {kObjectAvatarBob, kObjectAvatarCarol, kObjectAvatarBob, kObjectAvatarCarol, kObjectAvatarBob}),
         {},
         {Kind::Face, Kind::Count, Kind::Face, Kind::Face, Kind::Face, Kind::Badge}},
        {"group with one member: that member",
         object(QStringLiteral("g1"), kx::ObjectTypes::Group, {}),
         conversation(QStringLiteral("g1"), {kObjectAvatarBob}),
         {},
         {Kind::Face, Kind::Badge}},
        {"another's channel: the owner's small face over it",
         object(QStringLiteral("c1"), kx::ObjectTypes::Channel, QStringLiteral("News"), kObjectAvatarBob),
         conversation(QStringLiteral("c1"), {kObjectAvatarBob}),
         bob,
         {Kind::Face, Kind::Badge, Kind::Face}},
        {"my own channel: no overlay",
         object(QStringLiteral("c2"), kx::ObjectTypes::Channel, QStringLiteral("Mine"), kObjectAvatarMe),
         conversation(QStringLiteral("c2"), {kObjectAvatarMe}),
         object(kObjectAvatarMe, kx::ObjectTypes::User, QStringLiteral("Me")),
         {Kind::Face, Kind::Badge}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kx::AvatarScene::GeneralInput in;
        in.object = c.shown;
        in.conversation = c.chat;
        in.owner = c.owner;
        // The overlay is asked for in every row, yet only another person's channel gains an extra
        // face. My own channel passes an owner too and must not get one, because the owner is the
        // context's own id.
        in.ownerOverlay = true;
        const auto layers = kx::AvatarScene::general(in, r, {}, context);
        EXPECT_EQ(kinds(layers), c.expected);
    }

    // The other member's face carries the message glyph at the top right.
    kx::AvatarScene::GeneralInput p2p;
    p2p.object = object(QStringLiteral("p1"), kx::ObjectTypes::ChatP2P, {});
    // The own id comes first in the member list, so the scene has to pick the other member and
    // cannot simply take the first.
    p2p.conversation = conversation(QStringLiteral("p1"), {kObjectAvatarMe, kObjectAvatarBob});
    const auto layers = kx::AvatarScene::general(p2p, r, {}, context);
    // The expected letters come from the same function the scene uses, so this checks whose face
    // it is and not how initials are formed.
    EXPECT_EQ(layers[0].plan.initials, kx::AvatarPlan::initialsOf(*bob));
    EXPECT_EQ(layers[1].glyph, kx::AvatarScene::messageBadge());
    EXPECT_EQ(layers[1].rect, kx::AvatarGeometry::topRightBadge(r));

    // A group of five: members in their collage places, the count as text.
    kx::AvatarScene::GeneralInput five;
    five.object = object(QStringLiteral("g5"), kx::ObjectTypes::Group, {});
    five.conversation = conversation(QStringLiteral("g5"), {kObjectAvatarBob, kObjectAvatarCarol, kObjectAvatarBob,
                                                            kObjectAvatarCarol, kObjectAvatarBob});
    const auto collage = kx::AvatarScene::general(five, r, {}, context);
    const auto places = kx::AvatarGeometry::collage(r, 5);
    EXPECT_EQ(collage[1].text, "5");
    // Layers 0 to 4 line up with the five collage places, the count included at index 1. Layer 5
    // is the group badge and has no collage place, so the loop stops before it.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(collage[size_t(i)].rect, places[i].rect) << i;
}

// Circles are drawn once and copied after: two looks that differ in any one
// thing drawn never share a copy.
TEST(AvatarCircle, LooksThatDifferInOneThingAreDrawnApart)
{
    using kx::paint::AvatarLook;
    // Both pictures have the same size and format and differ only in colour, so telling them apart
    // takes more than comparing dimensions.
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QImage blue(8, 8, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    AvatarLook base;
    base.initials = QStringLiteral("AB");
    base.background = Qt::darkGray;
    base.foreground = Qt::white;
    QFont italic;
    italic.setItalic(true);
    // A change edits the look itself. The font is separate because it is set on the painter and is
    // not part of the look; without one the painter keeps its default.
    struct Case {
        const char *what;
        std::function<void(AvatarLook &)> change;
        std::optional<QFont> font;
    } cases[] = {
        {"initials", [](AvatarLook &l) { l.initials = QStringLiteral("CD"); }, {}},
        {"background", [](AvatarLook &l) { l.background = Qt::darkBlue; }, {}},
        {"foreground", [](AvatarLook &l) { l.foreground = Qt::yellow; }, {}},
        {"border", [](AvatarLook &l) { l.border = Qt::green; }, {}},
        {"bold", [](AvatarLook &l) { l.boldInitials = true; }, {}},
        {"initials size", [](AvatarLook &l) { l.fontPixelSize = 9; }, {}},
        {"painter's font", [](AvatarLook &) {}, italic},
        {"image", [&](AvatarLook &l) { l.image = blue; }, {}},
    };
    // Paints one look on a fresh transparent image. The 40 pixel circle is moved by 4 pixels,
    // leaving a margin of 4 on each side of the 48 pixel image (4 + 40 + 4), so an edge drawn
    // slightly outside the circle is not cut off.
    const auto draw = [](const AvatarLook &look, const std::optional<QFont> &font) {
        QImage out(48, 48, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        if (font) p.setFont(*font);
        p.translate(4, 4);
        kx::paint::avatarCircle(p, QRectF(0, 0, 40, 40), look);
        return out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AvatarLook first = base;
        // The base look has no picture. For the image case the first look gets the red one, so the
        // pair differs in which picture is drawn and not in whether there is one.
        if (QLatin1String(c.what) == QLatin1String("image")) first.image = red;
        AvatarLook second = first;
        c.change(second);
        const QImage a = draw(first, {});
        // The second look is drawn right after the first. If the changed value were not taken into
        // account when looking for a stored copy, the first circle would come back and the two
        // images would be equal.
        const QImage b = draw(second, c.font);
        EXPECT_NE(a, b);
        // The copy of each is what drawing it again gives.
        EXPECT_EQ(draw(first, {}), a);
        EXPECT_EQ(draw(second, c.font), b);
    }
}

TEST(AvatarScene, PersonsShowTheirDotBadgesAndLoadingState)
{
    kx::AvatarContext online;
    online.ownId = kObjectAvatarMe;
    // A copy that differs from the online context in one flag, so a missing dot can only be due to
    // the app being offline.
    kx::AvatarContext offline = online;
    offline.appOnline = false;
    auto other = object(kObjectAvatarBob, kx::ObjectTypes::User, QStringLiteral("Bob"));
    other->onlineStatus = QStringLiteral("Online");
    // No online status is set here. The dot expected on my own avatar must therefore come from the
    // app being online and not from the record.
    auto me = object(kObjectAvatarMe, kx::ObjectTypes::User, QStringLiteral("Me"));
    auto away = object(kObjectAvatarCarol, kx::ObjectTypes::Profile, QStringLiteral("Carol"));
    const kx::IconData person = kx::AvatarScene::personBadge();

    // A null person has two meanings, told apart by the loading flag: with it the result is a
    // spinner, without it an empty frame. The context is a pointer because all rows share the two
    // contexts above.
    struct Case {
        const char *name;
        ObjectModelPtr who;
        bool loading;
        const kx::AvatarContext *context;
        std::vector<Kind> expected;
    };
    const Case cases[] = {
        {"online other", other, false, &online, {Kind::Face, Kind::Dot, Kind::Badge}},
        {"my own avatar while online", me, false, &online, {Kind::Face, Kind::Dot, Kind::Badge}},
        {"offline other", away, false, &online, {Kind::Face, Kind::Badge}},
        {"app offline: no dot", other, false, &offline, {Kind::Face, Kind::Badge}},
        {"still loading", nullptr, true, &online, {Kind::Spinner, Kind::Badge}},
        {"not found", nullptr, false, &online, {Kind::Blank, Kind::Badge}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kinds(kx::AvatarScene::user(c.who, c.loading, 24, {}, person, *c.context)), c.expected);
    }
    // An empty icon is passed in place of the person badge. The dot is still at index 1, right
    // after the face.
    const auto dot = kx::AvatarScene::user(other, false, 48, {}, {}, online);
    EXPECT_EQ(dot[1].rect, kx::AvatarGeometry::onlineDot(48));
}

TEST(AvatarScene, TypeIconsAndDefaultTaps)
{
    // An empty icon means that the type draws none. The tap is what a click does by default:
    // group, channel and chat template open a conversation, a one-to-one chat does nothing, and
    // the other types listed open the object itself.
    struct Case {
        QLatin1String type;
        kx::IconData icon;
        kx::AvatarTap tap;
    };
    const Case cases[] = {
        {kx::ObjectTypes::Group, kx::IconsOutlined::group, kx::AvatarTap::OpenConversation},
        {kx::ObjectTypes::Channel, {0xEF49, kx::IconFamily::MaterialOutlined}, kx::AvatarTap::OpenConversation},
        {kx::ObjectTypes::ChatTemplate, {0xF06A2, kx::IconFamily::Mdi}, kx::AvatarTap::OpenConversation},
        {kx::ObjectTypes::ChatP2P, {}, kx::AvatarTap::Nothing},
        {kx::ObjectTypes::MomentBucket, kx::IconsOutlined::rss_feed, kx::AvatarTap::ViewObject},
        {kx::ObjectTypes::ProfileItemBucket, {0xF143A, kx::IconFamily::Mdi}, kx::AvatarTap::ViewObject},
        {kx::ObjectTypes::BucketTemplate, {0xF143A, kx::IconFamily::Mdi}, kx::AvatarTap::ViewObject},
        {kx::ObjectTypes::Tunnel, {0xF08B9, kx::IconFamily::Mdi}, kx::AvatarTap::ViewObject},
        {kx::ObjectTypes::UserGroup, {0xF0B58, kx::IconFamily::Mdi}, kx::AvatarTap::ViewObject},
        {QLatin1String("FormTemplate"), {0xF1BF, kx::IconFamily::MaterialOutlined}, kx::AvatarTap::ViewObject},
        {kx::ObjectTypes::File, {}, kx::AvatarTap::ViewObject},
    };
    for (const Case &c : cases) {
        auto o = object(QStringLiteral("x"), c.type, QStringLiteral("X"));
        EXPECT_EQ(kx::AvatarScene::typeIcon(*o), c.icon) << c.type.data();
        EXPECT_EQ(kx::generalAvatarTap(*o), c.tap) << c.type.data();
        // Every glyph drawn exists in the shipped fonts.
        if (!c.icon.isNull()) {
            // The comparison above would also pass for a code point that the font lacks, so the
            // font is asked directly. Types without an icon have nothing to look up and are
            // skipped.
            EXPECT_TRUE(kx::IconFont::hasGlyph(c.icon)) << c.type.data();
        }
    }
}

// --- the widget ---

class ObjectAvatarTest : public FixtureBase {
protected:
    // Builds a signed-in session on a fresh directory. The store gets its folder and adapters, and
    // the account its id and token, before the object and conversation services are initialised at
    // the end. A new step that touches these services belongs after their init calls.
    void SetUp() override
    {
        FixtureBase::SetUp();
        kx::BoxStore::reset();
        kx::BoxStore::instance().init(dir.path());
        kx::registerStoreAdapters(kx::BoxStore::instance());
        kx::FileCacheManager::reset();
        kx::FileCacheManager::setFolders(dir.filePath(QStringLiteral("files")), dir.filePath(QStringLiteral("index")));
        kx::AvatarImages::reset();
        startServer();
        auto &st = server->state();
        st.addUser({kObjectAvatarMe, QStringLiteral("Mira Solen")});
        st.addUser({kObjectAvatarBob, QStringLiteral("Bob Stone")});
        st.addUser({kObjectAvatarCarol, QStringLiteral("Carol Wu")});
        st.addUser({kDan, QStringLiteral("Dan")});
        st.addUser({kEve, QStringLiteral("Eve Park")});
        // The type is written into each server record, so a person fetched over the network
        // arrives as a User and is drawn as one.
        for (const QString &id : {kObjectAvatarMe, kObjectAvatarBob, kObjectAvatarCarol, kDan, kEve})
            st.user(id)->object["ObjectTypeID"] = std::string(kx::ObjectTypes::User.data());
        kx::Data::authInfo()->uid = kObjectAvatarMe;
        // The token is issued by the same server that later receives the requests, for the same id
        // that is set as the account.
        kx::Data::authInfo()->token = st.issueToken(kObjectAvatarMe);
        kx::Data::setUser(object(kObjectAvatarMe, kx::ObjectTypes::User, QStringLiteral("Mira Solen")));
        await(registry().objects().init());
        await(registry().conversations().init());
        storePicture();
    }

    // Resets the shared instances so that no test sees another's records or pictures. The file
    // cache is also taken off this test's folders, and the base class is torn down last, after
    // everything set up on top of it.
    void TearDown() override
    {
        kx::AvatarImages::reset();
        kx::Registry::reset();
        kx::BoxStore::reset();
        kx::FileCacheManager::reset();
        kx::FileCacheManager::setFolders({}, {});
        FixtureBase::TearDown();
    }

    // A red square picture on the server, readable by every signed-in user.
    void storePicture()
    {
        // A single flat colour lets the tests recognise the picture by one pixel. PNG is lossless,
        // so the red that is decoded is exactly the red that was filled in.
        QImage red(64, 64, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QBuffer png;
        // The buffer must be open for writing before the image is saved into it; its data is then
        // the encoded file.
        png.open(QIODevice::WriteOnly);
        red.save(&png, "PNG");
        kx::testserver::StoredFile f;
        f.id = kPictureFile;
        f.ownerId = kObjectAvatarBob;
        f.name = QStringLiteral("bob.png");
        f.contentType = QStringLiteral("image/png");
        f.bytes = png.data();
        kx::testserver::endpointState(*server).files[f.id] = f;
    }

    // Waits until the save is done, so an avatar built on the next line can already find the
    // record. The overload below does the same for a conversation.
    void cache(const ObjectModelPtr &o) { await(registry().objects().save(o, false)); }
    void cache(const std::shared_ptr<kx::ConversationModel> &c) { await(registry().conversations().save(c, false)); }
};

TEST_F(ObjectAvatarTest, APersonNotCachedIsFetchedWhileARingTurns)
{
    // Eve exists on the server but has not been saved to the cache, so the avatar has nothing to
    // draw yet. The spinner is checked before the test waits for anything, and the face can only
    // come from the fetch.
    std::unique_ptr<kx::ObjectAvatar> avatar(kx::ObjectAvatar::forPerson(kEve, 24));
    EXPECT_EQ(avatar->layers().front().kind, Kind::Spinner);
    ASSERT_TRUE(waitFor([&] { return avatar->layers().front().kind == Kind::Face; }));
    EXPECT_EQ(avatar->layers().front().plan.initials, kx::AvatarPlan::initialsOf(*avatar->object()));
    EXPECT_EQ(avatar->defaultTap(), kx::AvatarTap::ViewObject);

    // Someone the server does not know leaves an empty frame and no tap.
    std::unique_ptr<kx::ObjectAvatar> nobody(
        kx::ObjectAvatar::forPerson(QStringLiteral("b1000000-0000-4000-8000-0000000000ff"), 24));
    // A failed lookup has to end in the empty frame. If the avatar kept its spinner, this wait
    // would run out.
    ASSERT_TRUE(waitFor([&] { return nobody->layers().front().kind == Kind::Blank; }));
    EXPECT_EQ(nobody->defaultTap(), kx::AvatarTap::Nothing);
}

TEST_F(ObjectAvatarTest, APictureIsDownloadedOnceAndPaintedForEveryAvatarOfIt)
{
    auto bob = object(kObjectAvatarBob, kx::ObjectTypes::User, QStringLiteral("Bob Stone"));
    bob->avatarID = kPictureFile;
    // This number becomes part of the picture's address as "ver=7". A newer picture under the same
    // file id thus gets another address and is not mistaken for the one already loaded.
    bob->avatarUpdatedAt = 7;
    cache(bob);
    kx::ObjectAvatar first(bob, 24);
    kx::ObjectAvatar second(bob, 24);
    first.show();
    second.show();
    ASSERT_EQ(first.layers().front().plan.kind, kx::AvatarPlan::Kind::Picture);
    EXPECT_TRUE(first.layers().front().plan.address.contains(QStringLiteral("ver=7")));
    const QString address = first.layers().front().plan.address;
    // The image stays null until it has been downloaded and decoded, so the test asks repeatedly.
    // These calls use the same address as both avatars and must not cause further downloads
    // either.
    ASSERT_TRUE(waitFor([&] { return !kx::AvatarImages::instance().image(address).isNull(); }));
    for (kx::ObjectAvatar *a : {&first, &second}) {
        const QImage painted = a->grab().toImage();
        // The middle of the widget is red only if the picture itself is painted. The plan alone
        // would not show that, as it names an address whether or not the image has arrived.
        EXPECT_EQ(QColor(painted.pixel(painted.width() / 2, painted.height() / 2)), QColor(Qt::red));
    }
    int downloads = 0;
    // Only answers with status 200 count; the comparison adds 1 for such a request and 0 for any
    // other.
    for (const auto &r : kx::testserver::endpointState(*server).fileRequests) downloads += r.status == 200;
    EXPECT_EQ(downloads, 1);
}

// A picker row paints the person from the same record and picture as the
// avatar widget, not a look of its own.
TEST_F(ObjectAvatarTest, APickerRowShowsThePersonAsTheAvatarDoes)
{
    auto bob = object(kObjectAvatarBob, kx::ObjectTypes::User, QStringLiteral("Bob Stone"));
    bob->avatarID = kPictureFile;
    bob->avatarUpdatedAt = 7;
    // Only this cached record carries the picture id. The contact list set below has none, so red
    // in the row proves that the row was painted from the cache.
    cache(bob);
    // The picker's list may hold an older, thinner copy of him.
    kx::Data::setContactList({object(kObjectAvatarBob, kx::ObjectTypes::User, QStringLiteral("Bob Stone"))});
    kx::ContactListViewNotifier notifier;
    kx::ContactListView picker(new QLabel(QStringLiteral("Pick")), &notifier, false);
    picker.resize(360, 300);
    picker.show();
    // An empty filter text leaves the single contact in the list, which is why exactly one row is
    // awaited.
    picker.runFilter(QString(), {});
    ASSERT_TRUE(waitFor([&] { return picker.model()->rowCount() == 1; }));
    kx::ObjectAvatar avatar(bob, 24);
    const QString address = kx::AvatarPlan::user(*bob, 12).address;
    // Asking for the image is what starts loading it, so the result is of no interest yet. The
    // wait below then polls the same address.
    kx::AvatarImages::instance().image(address);
    ASSERT_TRUE(waitFor([&] { return !kx::AvatarImages::instance().image(address).isNull(); }));
    QCoreApplication::processEvents();
    // visualRect gives viewport coordinates, so the viewport is grabbed and not the whole list; a
    // frame around the list would otherwise shift the pixels.
    const QRect row = picker.list()->visualRect(picker.model()->index(0));
    const QImage painted = picker.list()->viewport()->grab().toImage();
    bool red = false;
    // Walks along the middle line of the row through its first 60 pixels and stops at the first
    // pure red one. The exact position of the avatar does not matter, only that it is near the
    // left edge.
    for (int x = row.left(); x < row.left() + 60 && !red; ++x)
        red = QColor(painted.pixel(x, row.center().y())) == QColor(Qt::red);
    EXPECT_TRUE(red) << "the picture is not in the picker's row";
    EXPECT_TRUE(screenshotThemes(&picker, QStringLiteral("avatar-picker-row")));
}

TEST_F(ObjectAvatarTest, AMissingPictureShowsTheInitials)
{
    auto bob = object(kObjectAvatarBob, kx::ObjectTypes::User, QStringLiteral("Bob Stone"));
    // No file with this id was stored on the server, so the download has to fail.
    bob->avatarID = QStringLiteral("f1000000-0000-4000-8000-0000000000ee");
    cache(bob);
    kx::ObjectAvatar avatar(bob, 24);
    const QString address = avatar.layers().front().plan.address;
    (void)kx::AvatarImages::instance().image(address);
    // Waits for the recorded failure and not for a null image, because an image that is still
    // loading is null as well.
    ASSERT_TRUE(waitFor([&] { return kx::AvatarImages::instance().hasFailed(address); }));
    // The plan keeps the initials next to the picture's address, so there is something to paint
    // when the picture cannot be had.
    EXPECT_EQ(avatar.layers().front().plan.initials, kx::AvatarPlan::initialsOf(*bob));
}

TEST_F(ObjectAvatarTest, ChangeEventsReachEveryFaceThroughOneSubscription)
{
    auto me = object(kObjectAvatarMe, kx::ObjectTypes::User, QStringLiteral("Mira Solen"));
    // Ties the account to its profile object. The picture event further down is sent for the
    // profile, and this id is the link by which my account's avatar can recognise it.
    me->profileObjectID = QStringLiteral("profile-of-me");
    kx::Data::setUser(me);
    cache(me);
    auto bob = object(kObjectAvatarBob, kx::ObjectTypes::User, QStringLiteral("Bob Stone"));
    auto carol = object(kObjectAvatarCarol, kx::ObjectTypes::User, QStringLiteral("Carol Wu"));
    cache(bob);
    cache(carol);
    auto team = object(QStringLiteral("g3"), kx::ObjectTypes::Group, {});
    cache(team);
    cache(conversation(QStringLiteral("g3"), {kObjectAvatarMe, kObjectAvatarBob, kObjectAvatarCarol}));

    // Other parts of the session may listen too, so the test compares with this starting number
    // and not with zero.
    const int before = registry().bus().objectListenerCount();
    {
        // The inner block ends the life of both avatars before the last check, which needs the
        // listener count after they are gone.
        kx::ObjectAvatar group(team, 24);
        kx::ObjectAvatar mine(me, 24);
        // Two widgets add two listeners although the group alone has three members: the
        // subscription belongs to the widget and not to each face.
        EXPECT_EQ(registry().bus().objectListenerCount(), before + 2);

        // Bob comes online: the dot shows on his face inside the group.
        auto dots = [&] {
            return std::count_if(group.layers().begin(), group.layers().end(),
                                 [](const AvatarLayer &l) { return l.kind == Kind::Dot; });
        };
        // My own face in the group may already have a dot, so the test looks for one more than
        // before and not for a fixed number.
        const auto dotsBefore = dots();
        // Bob's record has no online status set, so the kind of event is what makes his dot
        // appear. No wait follows: the layers must be up to date when the call returns. The same
        // goes for the two events below.
        registry().bus().notifyChanged(kx::ObjectEventId::TypeContactOnline, bob);
        EXPECT_EQ(dots(), dotsBefore + 1);

        // A new picture of my profile shows on my account's avatar, with a new version.
        auto profile = object(QStringLiteral("profile-of-me"), kx::ObjectTypes::Profile, QStringLiteral("Mira"));
        // The account's own record has no picture, so a picture plan on its avatar can only come
        // from this event.
        profile->avatarID = kPictureFile;
        profile->profileObjectID = QStringLiteral("profile-of-me");
        registry().bus().notifyAvatarChanged(profile);
        ASSERT_EQ(mine.layers().front().plan.kind, kx::AvatarPlan::Kind::Picture);
        EXPECT_TRUE(mine.layers().front().plan.address.contains(kPictureFile));

        // A renamed group member is drawn with the new initials; the cache keeps its record.
        auto renamed = object(kObjectAvatarCarol, kx::ObjectTypes::User, QStringLiteral("Zoe Lane"));
        registry().bus().notifyChanged(kx::ObjectEventId::KeyObjectChanged, renamed);
        const bool zoe = std::any_of(group.layers().begin(), group.layers().end(), [&](const AvatarLayer &l) {
            return l.plan.initials == kx::AvatarPlan::initialsOf(*renamed);
        });
        EXPECT_TRUE(zoe);
        EXPECT_EQ(registry().objects().get(kObjectAvatarBob)->onlineStatus, bob->onlineStatus);
    }
    // Both avatars must have unsubscribed when destroyed; a listener left behind could be called
    // for a widget that no longer exists.
    EXPECT_EQ(registry().bus().objectListenerCount(), before);
}

TEST_F(ObjectAvatarTest, AGroupFetchesItsConversationAndTapsReachItsOwnAction)
{
    auto team = object(QStringLiteral("c0000000-0000-4000-8000-0000000000a1"), kx::ObjectTypes::Group, {});
    // The conversation is stored only on the server, under the group's own object id. The avatar
    // has no members to draw until it has fetched this, so two faces prove that the fetch took
    // place.
    server->state().conversations[team->objectID.toStdString()] = kx::Json{
        {"ConversationID", team->objectID.toStdString()},
        {"Type", "group"},
        {"Joins", kx::Json::array({kx::Json{{"JoinerID", kObjectAvatarMe.toStdString()}, {"Role", "Owner"}},
                                   kx::Json{{"JoinerID", kObjectAvatarBob.toStdString()}, {"Role", "Editor"}}})}};
    kx::ObjectAvatar group(team, 24);
    ASSERT_TRUE(waitFor([&] {
        return std::count_if(group.layers().begin(), group.layers().end(),
                             [](const AvatarLayer &l) { return l.kind == Kind::Face; })
               == 2;
    }));
    EXPECT_EQ(group.defaultTap(), kx::AvatarTap::OpenConversation);

    // A custom tap only signals; a person with its tap suppressed lets the
    // click through to what holds it.
    QWidget holder;
    // The holder is the parent and deletes both avatars placed in it, which is why they are
    // created with new and not deleted here.
    auto *custom = new kx::ObjectAvatar(team, 24, false, &holder);
    custom->setCustomTap(true);
    int taps = 0;
    QObject::connect(custom, &kx::ObjectAvatar::tapped, [&] { ++taps; });
    QTest::mouseClick(custom, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(taps, 1);

    // Counts mouse releases that arrive at the holder and returns false, so the event goes on as
    // usual.
    struct ClickCounter : QObject {
        int clicks = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::MouseButtonRelease) ++clicks;
            return false;
        }
    } counter;
    // Installed only after the first click, so the count covers the quiet avatar alone. The filter
    // sits on the holder and does not see events sent to a child; a release reaches it only when
    // the child ignores the event and Qt passes it to the parent.
    holder.installEventFilter(&counter);
    auto *quiet = kx::ObjectAvatar::forPerson(kObjectAvatarBob, 24, &holder);
    quiet->setTapSuppressed(true);
    int quietTaps = 0;
    QObject::connect(quiet, &kx::ObjectAvatar::tapped, [&] { ++quietTaps; });
    QTest::mouseClick(quiet, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(quietTaps, 0);
    EXPECT_EQ(counter.clicks, 1);
}

TEST_F(ObjectAvatarTest, AConversationTheServerDoesNotGiveIsAskedForOnce)
{
    // Rows are rebuilt and recycled all the time: each would ask again.
    const QString getConversation = QStringLiteral("69AF9286-2DDE-4971-BA52-4AFD5C4E5BA6");
    // The server has no conversation under this id, so asking again would never help.
    auto lost = object(QStringLiteral("c0000000-0000-4000-8000-0000000000a2"), kx::ObjectTypes::Group, {});
    for (int i = 0; i < 3; ++i) {
        kx::ObjectAvatar avatar(lost, 24);
        ASSERT_TRUE(waitFor([&] { return server->requestsTo(getConversation).size() == 1; }));
        // From the second pass on, the condition above is true at once. This pause gives a
        // repeated request time to arrive, so the final count would show it.
        QTest::qWait(20);
    }
    EXPECT_EQ(server->requestsTo(getConversation).size(), 1);
}

// A picture source answering from a list.
class ScriptedImages : public kx::AvatarImageSource {
public:
    // Answers are used up from the front, one for each call. An empty optional stands for a
    // cancelled pick, and so does a list that has run out.
    std::vector<std::optional<kx::FilePickInfo>> answers;
    // Holds one entry for each call in order, true for the camera, so a test can check both how
    // often and in which way a picture was asked for.
    std::vector<bool> camera;
    QCoro::Task<std::optional<kx::FilePickInfo>> pickAvatarImage(QWidget *, bool fromCamera) override
    {
        camera.push_back(fromCamera);
        // The list is checked first because front() on an empty vector is undefined. The answer is
        // copied out before it is erased on the next line.
        auto next = answers.empty() ? std::nullopt : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        co_return next;
    }
};

TEST_F(ObjectAvatarTest, TheAvatarPickerOffersItsThreeOptionsAndShowsThePick)
{
    QImage blue(32, 32, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    const QString path = dir.filePath(QStringLiteral("blue.png"));
    ASSERT_TRUE(blue.save(path));
    kx::FilePickInfo picked;
    picked.path = path;
    // Declared before the picker, which is given a pointer to it, so it is destroyed after the
    // picker.
    ScriptedImages images;
    // The first pick yields the blue file and the second is cancelled.
    images.answers = {picked, std::nullopt};

    kx::AvatarPicker picker(40, QStringLiteral("Mira Solen"), {}, {}, &images);
    picker.show();
    QList<kx::FilePickInfo> files;
    QObject::connect(&picker, &kx::AvatarPicker::imagePicked, [&](const kx::FilePickInfo &f) { files << f; });
    // No picture has been given or picked yet, so the picker falls back to the initials of the
    // name.
    EXPECT_EQ(picker.state().display().kind, kx::AvatarPickerState::Display::Kind::Initials);

    // Opens the menu by a click, checks that it offers exactly these entries in this order, and
    // triggers the one with the given text. ASSERT_NE leaves only this lambda and not the test,
    // and it needs the lambda to return void.
    auto choose = [&](const QString &entry) {
        QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(20, 20));
        QMenu *menu = picker.optionMenu();
        ASSERT_NE(menu, nullptr);
        QStringList texts;
        for (QAction *a : menu->actions()) texts << a->text();
        EXPECT_EQ(texts, QStringList({QStringLiteral("Pick an image"), QStringLiteral("Capture by camera"),
                                      QStringLiteral("Pick an icon")}));
        for (QAction *a : menu->actions())
            if (a->text() == entry) a->trigger();
        // Triggering an action from code does not close the menu it belongs to, so the menu is
        // closed here before the next click.
        menu->close();
    };
    choose(QStringLiteral("Pick an image"));
    // The pick is delivered through a coroutine, so the test waits for the signal and does not
    // expect it right after the choice.
    ASSERT_TRUE(waitFor([&] { return files.size() == 1; }));
    EXPECT_EQ(picker.state().display().kind, kx::AvatarPickerState::Display::Kind::PickedPath);
    const QImage shown = picker.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(Qt::blue));
    EXPECT_TRUE(screenshotThemes(&picker, QStringLiteral("avatar-picker")));

    // A cancelled camera pick clears the earlier one from the display.
    choose(QStringLiteral("Capture by camera"));
    ASSERT_TRUE(waitFor([&] { return images.camera.size() == 2; }));
    // The first option asked without the camera and the second with it.
    EXPECT_EQ(images.camera, std::vector<bool>({false, true}));
    // A cancelled pick sends no signal, so the list still holds only the first file.
    EXPECT_EQ(files.size(), 1);
    // The source being called does not mean that its answer has been handled, so the change of
    // display gets a wait of its own.
    ASSERT_TRUE(
        waitFor([&] { return picker.state().display().kind == kx::AvatarPickerState::Display::Kind::Initials; }));
}

TEST_F(ObjectAvatarTest, ARowOfAvatarsLooksRight)
{
    auto bob = object(kObjectAvatarBob, kx::ObjectTypes::User, QStringLiteral("Bob Stone"));
    bob->avatarID = kPictureFile;
    bob->onlineStatus = QStringLiteral("online");
    auto carol = object(kObjectAvatarCarol, kx::ObjectTypes::User, QStringLiteral("Carol Wu"));
    carol->verify = QStringLiteral("1");
    auto dan = object(kDan, kx::ObjectTypes::User, QStringLiteral("Dan"));
    auto eve = object(kEve, kx::ObjectTypes::User, QStringLiteral("Eve Park"));
    // Everyone is cached beforehand, so these faces need no fetch and the screenshots do not
    // depend on when an answer arrives.
    for (const auto &o : {bob, carol, dan, eve}) cache(o);
    auto group = object(QStringLiteral("g5"), kx::ObjectTypes::Group, QStringLiteral("Team"));
    cache(group);
    // Five members, the signed-in account among them, so the group is drawn as a collage with a
    // count.
    cache(conversation(QStringLiteral("g5"), {kObjectAvatarMe, kObjectAvatarBob, kObjectAvatarCarol, kDan, kEve}));
    auto chat = object(QStringLiteral("p1"), kx::ObjectTypes::ChatP2P, {});
    cache(chat);
    cache(conversation(QStringLiteral("p1"), {kObjectAvatarMe, kDan}));
    auto channel =
        object(QStringLiteral("c1"), kx::ObjectTypes::Channel, QStringLiteral("Harbour news"), kObjectAvatarBob);
    auto iconic = object(QStringLiteral("o1"), kx::ObjectTypes::Bucket, QStringLiteral("Tools"));
    // The icon is stored as JSON text in which the code point is a number, while both colours are
    // decimal numbers written as strings.
    iconic->avatarIcon = QStringLiteral(R"({"CodePoint":59574,"Color":"4294967295","BackgroundColor":"4278229717"})");

    QWidget row;
    row.setObjectName(QStringLiteral("kxScreen"));
    auto *layout = new QHBoxLayout(&row);
    // The flag asks for the owner's small face and is set only for the channel, which belongs to
    // Bob. Adding an avatar to the layout hands it over to the row widget.
    for (const auto &[o, overlay] : std::vector<std::pair<ObjectModelPtr, bool>>{{bob, false},
                                                                                 {carol, false},
                                                                                 {dan, false},
                                                                                 {group, false},
                                                                                 {chat, false},
                                                                                 {channel, true},
                                                                                 {iconic, false}})
        layout->addWidget(new kx::ObjectAvatar(o, 28, overlay));
    // No user has this id, so the row also includes an avatar whose person cannot be found.
    layout->addWidget(kx::ObjectAvatar::forPerson(QStringLiteral("b1000000-0000-4000-8000-0000000000ff"), 28));
    row.show();
    ASSERT_TRUE(waitFor([&] {
        // The children are found in the order in which they were added, so the first is Bob's
        // avatar. He is the only one with a picture to download, and the screenshots wait for it
        // so that they do not show his initials instead.
        const auto *bobs = row.findChildren<kx::ObjectAvatar *>().front();
        return !kx::AvatarImages::instance().image(bobs->layers().front().plan.address).isNull();
    }));
    EXPECT_TRUE(screenshotThemes(&row, QStringLiteral("avatar-row")));
}

} // namespace
} // namespace kxtest
