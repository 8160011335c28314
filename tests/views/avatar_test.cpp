/*
 * Checks how an avatar is placed, chosen, updated and edited. The geometry tests compare pure
 * calculations with worked numbers, and the plan tests follow an object's fields to an icon, a
 * picture or initials. Change events then pass through a data holder, which says whether a redraw
 * is due and whose object feeds the next plan. The last part covers the icon record as stored
 * text, the searchable icon names, the picker dialogs that edit a shared record in place, and the
 * state behind choosing an image. Fixed time and queued images keep the results the same on each
 * run.
 */
#include "spawn.h"
#include "codes_fixture.h"
#include "test_util.h"
#include "models/object_model.h"
#include "providers/api/file_api.h"
#include "providers/ws/change_bus.h"
#include "root_zone.h"
#include "views/widgets/avatar/avatar_geometry.h"
#include "views/widgets/avatar/avatar_picker_state.h"
#include "views/widgets/avatar/avatar_plan.h"
#include "views/widgets/avatar/icon_data_kavo.h"
#include "views/widgets/avatar/icon_names.h"
#include "views/widgets/avatar/icon_picker.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QToolButton>
#include <QUrlQuery>

using namespace kx;
namespace G = kx::AvatarGeometry;

namespace {

TEST(AvatarGeometry, MatchesTheWorkedTable)
{
    struct Row {
        double r, badge, offset, dot;
    };
    // The table has two decimals, hence the tolerance of 0.005. A negative offset pushes a badge
    // slightly out of the avatar's square: at radius 20 the right badge ends at 40 + 0.05 = 40.05.
    for (const Row &row : {Row{20, 10.33, -0.05, 13.33}, Row{24, 13, -0.01, 16}, Row{48, 19.33, 3.65, 21.33}}) {
        SCOPED_TRACE(row.r);
        EXPECT_NEAR(G::badgeSize(row.r), row.badge, 0.005);
        EXPECT_NEAR(G::badgeOffset(row.r), row.offset, 0.005);
        EXPECT_NEAR(G::onlineDotSize(row.r), row.dot, 0.005);
        // The dot's centre lies on the rim at the lower right.
        const QPointF centre = G::onlineDot(row.r).center();
        // The avatar's centre is (r, r), so a distance of r puts the middle of the dot exactly on
        // the circle.
        EXPECT_NEAR(std::hypot(centre.x() - row.r, centre.y() - row.r), row.r, 1e-9);
        EXPECT_GT(centre.x(), row.r);
        // Badges hug the top corners at the same offset.
        EXPECT_NEAR(G::topRightBadge(row.r).right(), 2 * row.r - row.offset, 0.005);
        EXPECT_NEAR(G::verifiedBadge(row.r).left(), row.offset, 0.005);
        EXPECT_NEAR(G::topRightBadge(row.r).top(), row.offset, 0.005);
    }
}

TEST(AvatarGeometry, CollagePlacesMembersByCount)
{
    using C = G::CollageSlot::Content;
    const double r = 20;
    const double c = 2 * G::collageRadius(r); // 23
    // With r = 20 each member is 23 wide in a square of 40, so far is 17 and mid is 8.5. The
    // circles overlap, since two of them need 46.
    const double far = 2 * r - c, mid = far / 2;
    struct Case {
        int n;
        std::vector<std::pair<QPointF, C>> places;
    };
    // One member sits at the lower left, two stand side by side at half height, three form a
    // triangle and four fill the corners. With six, the second place shows the count, and the
    // places after the fourth are all stacked at the top left, so the list is still as long as n.
    const std::vector<Case> cases{
        {0, {}},
        {1, {{{0, far}, C::Member}}},
        {2, {{{0, mid}, C::Member}, {{far, mid}, C::Member}}},
        {3, {{{0, far}, C::Member}, {{far, far}, C::Member}, {{mid, 0}, C::Member}}},
        {4, {{{0, far}, C::Member}, {{far, far}, C::Member}, {{far, 0}, C::Member}, {{0, 0}, C::Member}}},
        {6,
         {{{0, far}, C::Member},
          {{far, far}, C::Count},
          {{far, 0}, C::Member},
          {{0, 0}, C::Member},
          {{0, 0}, C::Member},
          {{0, 0}, C::Member}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.n);
        const auto places = G::collage(r, k.n);
        ASSERT_EQ(places.size(), k.places.size());
        for (int i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i].rect.topLeft(), k.places[std::size_t(i)].first) << i;
            EXPECT_EQ(places[i].rect.size(), QSizeF(c, c));
            EXPECT_EQ(places[i].content, k.places[std::size_t(i)].second) << i;
        }
    }
    EXPECT_EQ(G::ownerOverlay(40).size(), QSizeF(40, 40));
    // At radius 40 the left edge is 40 + 28.28 - 20 = 48.28. The overlay's centre is thus level
    // with the rim's 45 degree point across and sits 4 higher.
    EXPECT_NEAR(G::ownerOverlay(40).left(), 40 + 40 * std::sqrt(2.0) / 2 - 20, 1e-9);
    EXPECT_NEAR(G::ownerOverlay(40).top(), G::ownerOverlay(40).left() - 4, 1e-9);
}

ObjectModelPtr person(const char *id, const char *name)
{
    auto o = ObjectModel::empty(QString::fromLatin1(id));
    o->objectTypeID = ObjectTypes::User;
    o->name = QString::fromLatin1(name);
    return o;
}

// Picture addresses carry their version in the query item "ver", so a new version makes a new
// address for the same file id.
QString versionOf(const QString &address) { return QUrlQuery(QUrl(address)).queryItemValue("ver"); }

// The clock stands still at 1800000000000 ms, because a changed avatar takes the current time as
// its picture version and the tests compare that number as text. The clock is shared, so each test
// returns it to real time.
class AvatarPlanTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::useFake(QDateTime::fromMSecsSinceEpoch(1800000000000, Qt::UTC)); }
    void TearDown() override { Clock::useReal(); }
};

TEST_F(AvatarPlanTest, ChoosesIconPictureOrInitials)
{
    auto o = person("u1", "Al");
    EXPECT_EQ(AvatarPlan::user(*o, 20).kind, AvatarPlan::Kind::Initials);
    EXPECT_EQ(AvatarPlan::user(*o, 20).initials, QStringLiteral("Al")); // up to three characters whole
    // The font size here is half the radius of 20.
    EXPECT_EQ(AvatarPlan::user(*o, 20).fontSize, 10);
    o->name = QStringLiteral("Mira Solen");
    EXPECT_EQ(AvatarPlan::user(*o, 20).initials, QStringLiteral("MS"));

    o->avatarID = QStringLiteral("f1");
    // The two times differ on purpose. The address must take the avatar's own time, 1234, while
    // the user's image key takes the object's time, 99, so mixing them up would fail.
    o->avatarUpdatedAt = 1234;
    o->updatedAt = 99;
    const AvatarPlan picture = AvatarPlan::user(*o, 20);
    EXPECT_EQ(picture.kind, AvatarPlan::Kind::Picture);
    EXPECT_EQ(picture.address, FileAPI::instance().getFileUrl("f1", "avatar", QStringLiteral("1234")));
    EXPECT_EQ(versionOf(picture.address), QStringLiteral("1234"));
    EXPECT_EQ(picture.imageKey, QStringLiteral("key_u1_f1_99"));
    // The general plan builds its key from the whole address, while the user plan builds it from
    // the two ids and the object's time.
    EXPECT_EQ(AvatarPlan::general(*o, 20).imageKey, QStringLiteral("key_") + picture.address);

    o->avatarIcon = IconDataKavo::empty().toString();
    // The avatar id is still set, so this also shows that an icon goes before a picture.
    EXPECT_EQ(AvatarPlan::general(*o, 20).kind, AvatarPlan::Kind::Icon);
    EXPECT_EQ(AvatarPlan::general(*o, 20).iconText, *o->avatarIcon);
}

// The flag is needed in each case, and another user must also have an online status. The own
// avatar needs no status: with the flag set it shows the dot at once.
TEST_F(AvatarPlanTest, OnlineDotOnlyWhileOnline)
{
    auto own = person("me", "Me");
    auto other = person("u2", "Teo");
    EXPECT_FALSE(AvatarPlan::showsOnlineDot(*own, false, "me"));
    EXPECT_TRUE(AvatarPlan::showsOnlineDot(*own, true, "me"));
    EXPECT_FALSE(AvatarPlan::showsOnlineDot(*other, true, "me"));
    other->onlineStatus = QStringLiteral("Online");
    EXPECT_TRUE(AvatarPlan::showsOnlineDot(*other, true, "me"));
    EXPECT_FALSE(AvatarPlan::showsOnlineDot(*other, false, "me"));
}

TEST_F(AvatarPlanTest, ChangeEventsUpdateOneAvatarWithANewPictureVersion)
{
    auto own = person("me", "Me");
    own->profileObjectID = QStringLiteral("myprofile");
    auto shown = person("u2", "Teo");
    shown->avatarID = QStringLiteral("old");
    shown->avatarUpdatedAt = 5;
    UserAvatarData data(shown);
    UserAvatarData bystander(person("u3", "Ida"));

    auto changed = person("u2", "Teo");
    changed->avatarID = QStringLiteral("new");
    EXPECT_TRUE(data.apply(ObjectEventId::TypeAvatarChanged, changed, own));
    // The event names u2, so the holder showing u3 ignores it and reports that no redraw is
    // needed.
    EXPECT_FALSE(bystander.apply(ObjectEventId::TypeAvatarChanged, changed, own));
    const AvatarPlan plan = AvatarPlan::user(*data.object(), 20);
    // The version is the current time and neither the old 5 nor a time from the event's object, so
    // the new picture gets an address not used before.
    EXPECT_EQ(plan.address, FileAPI::instance().getFileUrl("new", "avatar", QStringLiteral("1800000000000")));
    EXPECT_EQ(versionOf(plan.address), QStringLiteral("1800000000000"));

    // The event key alone sets the status. The object passed along has none, and its text is not
    // consulted.
    EXPECT_TRUE(data.apply(ObjectEventId::TypeContactOnline, changed, own));
    EXPECT_EQ(data.object()->onlineStatus, QStringLiteral("online"));
    EXPECT_TRUE(data.apply(ObjectEventId::TypeContactOffline, changed, own));
    EXPECT_EQ(data.object()->onlineStatus, QStringLiteral("offline"));
    // Other keys: redrawn only for a new name.
    EXPECT_FALSE(data.apply(ObjectEventId::KeyObjectChanged, person("u2", "Teo"), own));
    EXPECT_TRUE(data.apply(ObjectEventId::KeyObjectChanged, person("u2", "Teodor"), own));
    // An event without an object is accepted and changes nothing.
    EXPECT_FALSE(data.apply(ObjectEventId::TypeAvatarChanged, nullptr, own));

    // The account and its profile follow each other.
    UserAvatarData ownAvatar(own);
    auto profile = person("myprofile", "Me at work");
    profile->objectTypeID = ObjectTypes::Profile;
    profile->profileObjectID = QStringLiteral("myprofile");
    profile->avatarID = QStringLiteral("p1");
    // The event is about the profile, not the account shown. It applies because the own user's
    // profile id names that profile, and its picture is copied to the account's avatar. The block
    // below checks the opposite direction.
    EXPECT_TRUE(ownAvatar.apply(ObjectEventId::TypeAvatarChanged, profile, own));
    EXPECT_EQ(ownAvatar.object()->avatarID.value_or(""), QStringLiteral("p1"));
    UserAvatarData profileAvatar(person("myprofile", "Me at work"));
    auto account = person("me", "Me");
    account->avatarID = QStringLiteral("a1");
    EXPECT_TRUE(profileAvatar.apply(ObjectEventId::TypeAvatarChanged, account, own));
    EXPECT_EQ(profileAvatar.object()->avatarID.value_or(""), QStringLiteral("a1"));
    // Two absent profile ids are no link.
    auto noProfile = person("me", "Me");
    UserAvatarData lone(noProfile);
    // Both sides lack a profile id here. Comparing the two without checking that they exist would
    // match and give this account a stranger's picture.
    EXPECT_FALSE(lone.apply(ObjectEventId::TypeAvatarChanged, person("stranger", "X"), noProfile));
}

TEST(IconDataKavo, ParsesStoredTexts)
{
    struct Case {
        const char *name;
        QString text;
        IconDataKavo expected;
    };
    const QString black = QStringLiteral("4278190080"), white = QStringLiteral("4294967295");
    // A missing or null field takes its default: code point 0, black, white. A field of the wrong
    // type spoils the whole record, which then comes back with code point 0 and empty colours, the
    // same as text that is not JSON.
    const std::vector<Case> cases{
        {"empty text", "", {0, {}, {}}},
        {"whole record",
         R"({"CodePoint":59448,"Color":"4294198070","BackgroundColor":"16777215"})",
         {59448, "4294198070", "16777215"}},
        {"no Color", R"({"CodePoint":59448,"BackgroundColor":"1"})", {59448, black, "1"}},
        {"nulls take defaults", R"({"CodePoint":null,"Color":null,"BackgroundColor":null})", {0, black, white}},
        {"array", "[1,2]", {0, {}, {}}},
        {"CodePoint as text", R"({"CodePoint":"59448"})", {0, {}, {}}},
        {"CodePoint as real", R"({"CodePoint":1.5})", {0, {}, {}}},
        {"colour as number", R"({"CodePoint":1,"Color":5})", {0, {}, {}}},
        {"not JSON", "{oops", {0, {}, {}}},
    };
    for (const Case &c : cases) EXPECT_EQ(IconDataKavo::fromJsonString(c.text), c.expected) << c.name;
    // The text is compared character by character, so the order of the keys and the colours
    // written as strings are part of the stored form.
    EXPECT_EQ(IconDataKavo::empty().toString(),
              R"({"CodePoint":59965,"Color":"4278190080","BackgroundColor":"4294967295"})");
    EXPECT_EQ(IconDataKavo::fromJsonString(IconDataKavo::empty().toString()), IconDataKavo::empty());
    // The number is 0xFFFF0000: full alpha, full red, no green or blue. The next one is
    // 0x1FFFFFFFF, whose extra top bit is dropped and leaves opaque white.
    EXPECT_EQ(IconDataKavo::colorFromText("4294901760"), QColor(255, 0, 0));
    EXPECT_EQ(IconDataKavo::colorFromText("8589934591"), QColor::fromRgba(0xFFFFFFFF)); // low 32 bits
    EXPECT_FALSE(IconDataKavo::colorFromText(""));
    EXPECT_FALSE(IconDataKavo::colorFromText("red"));
}

TEST(IconNames, ParsesTheNameListAndSearchesIt)
{
    const QList<IconName> parsed =
        IconNames::parse("$material-icons-codepoints: map-merge((\n\t\"home\": e88a,\n\t\"home_work\": ea09,\n"
                         "\t\"Bad Name\": e000,\n\t\"add_home\": f8eb,\n\t\"broken\": zz,\n), $x);\n");
    // Lines that do not fit are skipped without ending the parse: a name with capitals and a
    // space, and a code that is not hexadecimal. The rest keep the order of the text.
    EXPECT_EQ(parsed, (QList<IconName>{{"home", 0xe88a}, {"home_work", 0xea09}, {"add_home", 0xf8eb}}));
    EXPECT_EQ(IconNames::search(parsed, "home work"), (QList<IconName>{{"home_work", 0xea09}}));
    // The query is matched without its leading space, its capitals and its trailing underscore.
    // Otherwise plain "home" would not be found by "HOME_" and the count would be 2.
    EXPECT_EQ(IconNames::search(parsed, " HOME_").size(), 3);
    EXPECT_EQ(IconNames::search(parsed, "").size(), 3);
    EXPECT_TRUE(IconNames::search(parsed, "car").isEmpty());
    // The shipped list, limited to glyphs the loaded font has.
    const auto &material = IconNames::material();
    ASSERT_GT(material.size(), 1000);
    EXPECT_TRUE(material.contains(IconName{"home", 0xe88a}));
}

class IconPickerTest : public UiTest {};

TEST_F(IconPickerTest, EditsTheRecordInPlaceAndWritesColoursAsArgbText)
{
    auto record = std::make_shared<IconDataKavo>(IconDataKavo::empty());
    std::optional<std::shared_ptr<IconDataKavo>> result;
    // The lambda is a coroutine and captures nothing: its parameters are copied into the
    // coroutine's frame, while captures would end with the temporary lambda. The result is written
    // through a pointer, so it has to outlive the dialog.
    kx::spawn([](QWidget *ctx, std::shared_ptr<IconDataKavo> r, auto *out) -> QCoro::Task<> {
        *out = co_await IconPicker::show(ctx, r);
    }(window.get(), record, &result));
    QCoreApplication::processEvents();
    auto *picker = inDialog<IconPicker>("kxIconPicker");
    ASSERT_NE(picker, nullptr);

    picker->chooseGlyph();
    QCoreApplication::processEvents();
    auto *search = inDialog<IconSearchPanel>("kxIconSearch");
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search->searchField(), QStringLiteral("home work"));
    ASSERT_FALSE(search->shown().isEmpty());
    // The glyph is noted before the row is picked, because picking may close the panel and take
    // its list with it.
    const char32_t chosen = search->shown().first();
    search->pickRow(0);
    QCoreApplication::processEvents();
    // The choice is in the shared record at once, before the picker itself is confirmed.
    EXPECT_EQ(record->codePoint, qint64(chosen));

    picker->chooseIconColor();
    QCoreApplication::processEvents();
    auto *colour = inDialog<ColorPickerPanel>("kxColorPicker");
    ASSERT_NE(colour, nullptr);
    colour->chooser()->setCurrentColor(QColor(0x12, 0x34, 0x56, 0x80));
    colour->confirm();
    QCoreApplication::processEvents();
    // Red, green, blue and alpha are stored as one number with alpha on top, 0x80123456, written
    // in decimal as 2148676694. That is above the signed 32-bit range, so the text must come from
    // an unsigned or wider value.
    EXPECT_EQ(record->color, QString::number(0x80123456u));

    // Closing a colour dialog keeps the colour.
    picker->chooseBackgroundColor();
    QCoreApplication::processEvents();
    inDialog<ColorPickerPanel>("kxColorPicker")->chooser()->setCurrentColor(Qt::red);
    // Red was already set in the chooser, so the unchanged white below shows that a colour is
    // written on confirming and not while it is being chosen.
    click(inDialog<QToolButton>("kxColorClose"));
    QCoreApplication::processEvents();
    EXPECT_EQ(record->backgroundColor, QStringLiteral("4294967295"));
    kxtest::codes::screenshot(window.get(), QStringLiteral("icon_picker"));

    click(inDialog<QToolButton>("kxIconPickerCheck"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(result.has_value());
    // The picker gives back the very record it was handed, not a copy. The caller's own pointer
    // therefore sees each change.
    EXPECT_EQ(result->get(), record.get());
    EXPECT_EQ(IconDataKavo::fromJsonString(record->toString()), *record);
}

} // namespace

namespace {

// The image pickers as the avatar picker meets them: hands out what the
// test queued, none when the queue is empty (a cancelled pick).
class QueuedImages : public AvatarImageSource {
public:
    // Each entry is one answer, taken from the front in the order queued.
    std::vector<std::optional<FilePickInfo>> queue;
    std::vector<bool> camera;
    QCoro::Task<std::optional<FilePickInfo>> pickAvatarImage(QWidget *, bool fromCamera) override
    {
        // The request is noted before the queue is looked at, so a cancelled pick also leaves its
        // camera flag in the list.
        camera.push_back(fromCamera);
        if (queue.empty()) co_return std::nullopt;
        // The entry is copied out before the erase, which would leave a reference to the front
        // invalid.
        auto next = queue.front();
        queue.erase(queue.begin());
        co_return next;
    }
};

TEST(AvatarPickerState, ShowsIconPickOrPictureInThatOrder)
{
    using K = AvatarPickerState::Display::Kind;
    QueuedImages images;
    AvatarPickerState state(QStringLiteral("Mira Solen"), QStringLiteral("f9"), IconDataKavo::empty().toString(),
                            &images);
    // Name, picture and icon are all given, and the icon wins. The steps below take away one
    // source at a time to reveal the next in order.
    EXPECT_EQ(state.display().kind, K::Icon);
    // Empty icon text: code point 0, no icon; the current picture shows.
    state.setAvatarIcon(QString(""));
    EXPECT_EQ(state.display().kind, K::Address);
    EXPECT_EQ(state.display().address, FileAPI::instance().getImageUrl("f9", QStringLiteral("avatar")));
    EXPECT_EQ(state.display().imageKey, QStringLiteral("fileID_f9"));

    FilePickInfo pick;
    pick.path = QStringLiteral("/tmp/me.png");
    images.queue.push_back(pick);
    std::vector<QString> picked;
    QObject::connect(&state, &AvatarPickerState::imagePicked, [&](const FilePickInfo &f) { picked.push_back(f.path); });
    // The pick is a task, so the test waits for it to end before it reads the display or the
    // reported paths.
    kxtest::await(state.pickImage(nullptr, true));
    EXPECT_EQ(state.display().kind, K::PickedPath);
    EXPECT_EQ(picked, std::vector<QString>{"/tmp/me.png"});
    // A cancelled pick clears the earlier one; nothing is reported.
    kxtest::await(state.pickImage(nullptr, false));
    // The display falls back to the stored picture f9, not to the image picked before, and the
    // count of reported picks stays at one.
    EXPECT_EQ(state.display().kind, K::Address);
    EXPECT_EQ(picked.size(), 1u);
    EXPECT_EQ(images.camera, (std::vector<bool>{true, false}));

    // With no icon, picture or name, initials are the last resort and may be empty, so whoever
    // draws them must cope with an empty text.
    AvatarPickerState nameless({}, {}, {}, &images);
    EXPECT_EQ(nameless.display().kind, K::Initials);
    EXPECT_EQ(nameless.display().initials, QString());
}

} // namespace
