// The object row: its distance and time rules and what it shows for each
// kind of object (tables, without a window), then the widget on the real
// caches and the stand-in server: change events reach only their own row,
// the member fetch, add contact, the account-domain link, and the content
// conversation under the row (in a list too, where only shown rows make it).
#include "../objects/object_fixture.h"

#include "helpers/data_helper.h"
#include "helpers/string_helper.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/message_model.h"
#include "platform/launcher.h"
#include "registry.h"
#include "views/lists/named_object_rows.h"
#include "views/screens/chat/content_conversation_view.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/avatar/object_avatar.h"
#include "views/widgets/message/last_message.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/others/cached_image.h"

#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTextDocumentFragment>
#include <QTest>
#include <cmath>
#include <limits>

namespace kxtest {
namespace {

using kx::ObjectListTile;
using kx::ObjectListTileOptions;
using kx::ObjectModel;
using kx::ObjectRowPlan;
namespace Row = kx::ObjectRow;
namespace T = kx::ObjectTypes;

// The object is built in memory only. Until it goes through cache() or a save, the object cache
// knows nothing of it, so a row made from it has just this copy to draw.
std::shared_ptr<ObjectModel> makeRowObject(QLatin1String type, const QString &id, const QString &name)
{
    auto o = ObjectModel::empty(id);
    o->objectTypeID = type;
    o->name = name;
    return o;
}

TEST(ObjectRowRules, DistanceText)
{
    // Above zero the distance is rounded to whole kilometres, so 12.6 gives "13 km", and anything
    // short of 1 becomes "< 1 km". Zero, a negative number and NaN count as no distance and give
    // empty text.
    const struct {
        double km;
        const char *text;
    } cases[] = {{0.4, "< 1 km"}, {1.0, "1 km"}, {12.6, "13 km"},
                 {0.0, ""},       {-2.0, ""},    {std::numeric_limits<double>::quiet_NaN(), ""}};
    for (const auto &c : cases) EXPECT_EQ(Row::distanceText(c.km), QString::fromLatin1(c.text)) << c.km;

    // The search distance wins whenever it is asked for, even at 0.
    auto o = makeRowObject(T::Bucket, QStringLiteral("x"), QStringLiteral("Shop"));
    // The two fields differ on purpose: 5 would give "5 km" and 0 gives no text. With both options
    // on, the empty result shows that a search distance of 0 does not fall back to the ordinary
    // distance.
    o->distance = 5;
    o->searchDistance = 0;
    ObjectListTileOptions both;
    both.showDistance = true;
    both.showSearchDistance = true;
    EXPECT_EQ(Row::distanceText(*o, both), QString());
    ObjectListTileOptions distance;
    distance.showDistance = true;
    EXPECT_EQ(Row::distanceText(*o, distance), QStringLiteral("5 km"));
}

TEST(ObjectRowRules, TimeText)
{
    // The clock stands still at kNow while the table runs, so the expected texts formatted here
    // and those the row rules format later are made at the same moment.
    kx::Clock::useFake(QDateTime::fromMSecsSinceEpoch(kNow));
    const qint64 updated = kNow - 3600 * 1000;
    const qint64 seen = kNow - 2 * 3600 * 1000;
    // Three days back is older than both other times. When this one is shown, it is because it was
    // given, not because it is the newest.
    const qint64 reacted = kNow - 3 * 24 * 3600 * 1000LL;
    const QString updatedText = kx::StringHelper::formatTimestamp(updated);
    const QString seenText = kx::StringHelper::formatTimestamp(seen);
    // If both times were formatted alike, the table could not tell which of them a row had picked,
    // so there would be no point in going on.
    ASSERT_NE(updatedText, seenText);
    struct Case {
        const char *name;
        QLatin1String type;
        qint64 lastSeen;
        bool showTime, showLastSeen;
        qint64 timestamp;
        QString expected;
    };
    // After the type come lastSeen, showTime, showLastSeen and the given timestamp. A lastSeen of
    // 0 means never seen and a timestamp of 0 means none given. The Bucket row with showTime has a
    // lastSeen filled in as well, so picking it by mistake would show up as the wrong text.
    const Case cases[] = {
        {"last seen asked for", T::Bucket, seen, false, true, 0, seenText},
        {"a user with time shows last seen", T::User, seen, true, false, 0, seenText},
        {"a user never seen shows the latest time", T::User, 0, true, false, 0, updatedText},
        {"no time asked for", T::User, seen, false, false, 0, QString()},
        {"another kind shows the latest time", T::Bucket, seen, true, false, 0, updatedText},
        {"a given time wins over the latest", T::Bucket, 0, true, false, reacted,
         kx::StringHelper::formatTimestamp(reacted)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto o = makeRowObject(c.type, QStringLiteral("x"), QStringLiteral("X"));
        // This is the time the "latest" cases expect: one hour before kNow, against two hours for
        // lastSeen.
        o->updatedAt = updated;
        o->lastSeen = c.lastSeen;
        ObjectListTileOptions options;
        options.showTime = c.showTime;
        options.showLastSeen = c.showLastSeen;
        options.timestamp = c.timestamp;
        EXPECT_EQ(Row::timeText(*o, options), c.expected);
    }
    // The fake clock is shared by the whole program, so it has to be put back or later tests would
    // run at kNow too.
    kx::Clock::useReal();
}

TEST(ObjectRowRules, WhatEachKindShows)
{
    kx::Data::reset();
    // The plan compares a user row with the signed-in user, so one must be set before the check
    // that your own row offers no contact button.
    kx::Data::setUser(ObjectModel::empty(kMe));
    auto unread = std::make_shared<kx::ConversationModel>(QStringLiteral("g"));
    unread->unreadCount = 3;
    unread->lastMessage = std::make_shared<kx::MessageModel>();
    // The line break is there to be flattened: the subtitle is a single line, and the break comes
    // out as a space.
    unread->lastMessage->body = QStringLiteral("See you\nat noon");

    ObjectListTileOptions options;
    options.showUnread = true;
    options.showDistance = true;
    options.showAddContact = true;

    auto group = makeRowObject(T::Group, QStringLiteral("g"), QStringLiteral("Team"));
    group->distance = 2;
    // Both a badge and a distance are asked for and available here (3 unread, 2 km). They share
    // one place in the row, and the unread badge takes it.
    ObjectRowPlan p = Row::plan(*group, unread.get(), options, {});
    EXPECT_EQ(p.unreadBadge, QStringLiteral("3"));
    EXPECT_EQ(p.distance, QString()); // the badge alone
    EXPECT_EQ(p.subtitleKind, ObjectRowPlan::Subtitle::LastMessage);
    EXPECT_EQ(p.subtitle, QStringLiteral("See you at noon"));

    // With the count at 0 there is no badge, not a "0", and the distance gets its place back under
    // the same options.
    unread->unreadCount = 0;
    p = Row::plan(*group, unread.get(), options, {});
    EXPECT_EQ(p.unreadBadge, QString());
    EXPECT_EQ(p.distance, QStringLiteral("2 km"));

    // The count goes back to 3 so that the missing badge below can only come from the kind of
    // object. The template still shows the last message.
    unread->unreadCount = 3;
    auto chatTemplate = makeRowObject(T::ChatTemplate, QStringLiteral("g"), QStringLiteral("Greeting"));
    p = Row::plan(*chatTemplate, unread.get(), options, {});
    EXPECT_EQ(p.unreadBadge, QString());
    EXPECT_EQ(p.subtitle, QStringLiteral("See you at noon"));

    // Bob is planned with a null conversation, so there is no last message to show and the
    // subtitle falls to his description.
    auto bob = makeRowObject(T::User, kBob, QStringLiteral("Bob"));
    bob->description = QStringLiteral("#garden lover");
    // The domain comes from the "Domain" key of the raw JSON, so an object without that JSON would
    // not exercise the link.
    bob->raw = std::make_shared<kx::Json>(kx::Json{{"Domain", "bob.example"}});
    p = Row::plan(*bob, nullptr, options, {});
    EXPECT_TRUE(p.addContact);
    EXPECT_EQ(p.subtitleKind, ObjectRowPlan::Subtitle::Description);
    EXPECT_EQ(p.domain, QStringLiteral("bob.example"));
    // Being a contact is passed in as state beside the object. The same Bob with the same options
    // loses the button once isContact is set.
    Row::State contact;
    contact.isContact = true;
    EXPECT_FALSE(Row::plan(*bob, nullptr, options, contact).addContact);
    EXPECT_FALSE(Row::plan(*makeRowObject(T::User, kMe, QStringLiteral("Me")), nullptr, options, {}).addContact);
    // Bob still has a description, so None shows that the option overrides text that is there. It
    // stays set for the file cases below, which look only at the avatar.
    options.hideSubtitle = true;
    EXPECT_EQ(Row::plan(*bob, nullptr, options, {}).subtitleKind, ObjectRowPlan::Subtitle::None);

    // The kind of avatar follows the file name's extension: of these names only the jpg is drawn
    // as a picture, and the rest get an icon. "Report.PDF" checks that capitals do no harm.
    const struct {
        const char *name;
        ObjectRowPlan::Avatar avatar;
    } files[] = {{"Report.PDF", ObjectRowPlan::Avatar::FileIcon},
                 {"notes.docx", ObjectRowPlan::Avatar::FileIcon},
                 {"sums.csv", ObjectRowPlan::Avatar::FileIcon},
                 {"beach.jpg", ObjectRowPlan::Avatar::FileImage},
                 {"archive.zip", ObjectRowPlan::Avatar::FileIcon}};
    for (const auto &f : files)
        EXPECT_EQ(
            Row::plan(*makeRowObject(T::File, QStringLiteral("f"), QString::fromLatin1(f.name)), nullptr, options, {})
                .avatar,
            f.avatar)
            << f.name;
    // Known document kinds have icons of their own, while zip and txt share one.
    EXPECT_NE(Row::fileIcon(QStringLiteral("a.pdf")), Row::fileIcon(QStringLiteral("a.xlsx")));
    EXPECT_EQ(Row::fileIcon(QStringLiteral("a.zip")), Row::fileIcon(QStringLiteral("a.txt")));
    kx::Data::reset();
}

// Row tests run on the fixture's caches with a signed-in user and a launcher that records
// addresses instead of opening them. Tests cache objects, build a row, then send events or clicks
// and read the row's current plan.
class ObjectRowTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        kx::Data::setUser(ObjectModel::empty(kMe));
        launcher = std::make_shared<kx::FakeLauncher>();
        // The registry is handed a bare pointer, so the fixture has to keep the launcher alive for
        // as long as it is registered.
        kx::Registry::instance().setLauncher(launcher.get());
    }
    void TearDown() override
    {
        // The registry outlives this fixture. Clearing the pointer here, before the launcher
        // member is destroyed, keeps it from pointing at a dead object.
        kx::Registry::instance().setLauncher(nullptr);
        ObjectFixture::TearDown();
    }

    // Saves the object, waits for the save to finish, and returns what the cache itself holds.
    // Changing the returned object therefore changes what rows read from the cache, which the
    // event tests depend on.
    std::shared_ptr<ObjectModel> cache(std::shared_ptr<ObjectModel> o)
    {
        await(objects().save(o, false));
        return objects().get(o->objectID);
    }

    // Returns a shown row 360 wide and as high as it asks to be at that width. The caller owns it,
    // so a test can destroy the row at a chosen moment with reset().
    std::unique_ptr<ObjectListTile> row(std::shared_ptr<ObjectModel> o, ObjectListTileOptions options = {})
    {
        auto tile = std::make_unique<ObjectListTile>(std::move(o), options);
        tile->resize(360, tile->heightForWidth(360));
        tile->show();
        return tile;
    }

    // Both events go straight to the given widget, at a point in its own coordinates, without
    // looking for a child under that point. Whether a child would have caught the tap has to be
    // checked separately.
    static void click(QWidget *w, QPoint at)
    {
        QTest::mousePress(w, Qt::LeftButton, {}, at);
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
    }

    std::shared_ptr<kx::FakeLauncher> launcher;
};

TEST_F(ObjectRowTest, AChangeEventRedrawsOnlyTheRowOfItsObject)
{
    const QString a = QStringLiteral("e5000000-0000-4000-8000-00000000000a");
    const QString b = QStringLiteral("e5000000-0000-4000-8000-00000000000b");
    // The caller still holds an old copy of A; the row draws the cache's.
    auto oldA = makeRowObject(T::Bucket, a, QStringLiteral("Old A"));
    auto cachedA = cache(makeRowObject(T::Bucket, a, QStringLiteral("A")));
    auto cachedB = cache(makeRowObject(T::Bucket, b, QStringLiteral("B")));
    auto rowA = row(oldA);
    auto rowB = row(makeRowObject(T::Bucket, b, QStringLiteral("B")));
    EXPECT_EQ(rowA->currentPlan().title, QStringLiteral("A"));
    // The counts are taken after the rows are built, so the checks below measure only the rebuilds
    // that events cause.
    const int rebuiltA = rowA->rebuildCount();
    const int rebuiltB = rowB->rebuildCount();

    // Both change in the cache; only A's change is announced.
    cachedA->name = QStringLiteral("A renamed");
    // B's new name is in the cache but unannounced. If A's event wrongly reached row B, its title
    // would turn into "B renamed" and its count would go up by one.
    cachedB->name = QStringLiteral("B renamed");
    registry().bus().notifyChanged(kx::ObjectEventId::KeyObjectChanged, cachedA);

    EXPECT_EQ(rowA->currentPlan().title, QStringLiteral("A renamed"));
    EXPECT_EQ(rowA->rebuildCount(), rebuiltA + 1);
    EXPECT_EQ(rowB->currentPlan().title, QStringLiteral("B"));
    EXPECT_EQ(rowB->rebuildCount(), rebuiltB);

    // Other keys, and conversations that are not A's, leave A alone.
    registry().bus().notifyChanged(kx::ObjectEventId::KeyListChanged, QStringLiteral("CHAT_LIST"));
    // Neither a list key nor the conversation with B's id concerns row A, so its count stays at
    // the single rebuild from its own change.
    registry().bus().notifyChanged(kx::ObjectEventId::TypeConversationChanged,
                                   std::make_shared<kx::ConversationModel>(b));
    EXPECT_EQ(rowA->rebuildCount(), rebuiltA + 1);

    // A row that is gone gets nothing.
    rowB.reset();
    // The destroyed row must have left the bus by now, or this event for its own object would be
    // delivered to a deleted widget.
    registry().bus().notifyChanged(kx::ObjectEventId::KeyObjectChanged, cachedB);
    EXPECT_EQ(rowA->rebuildCount(), rebuiltA + 1);
}

TEST_F(ObjectRowTest, RedrawsForItsContentConversationAndDeletion)
{
    const QString a = QStringLiteral("e5000000-0000-4000-8000-00000000000a");
    const QString content = QStringLiteral("e5000000-0000-4000-8000-0000000000c1");
    auto o = makeRowObject(T::Bucket, a, QStringLiteral("A"));
    // The conversation's id differs from the object's, so the row has to listen for both ids. The
    // event below carries only this one.
    o->contentConversationID = content;
    auto cached = cache(o);
    auto tile = row(cached);
    const int before = tile->rebuildCount();
    registry().bus().notifyChanged(kx::ObjectEventId::TypeConversationChanged,
                                   std::make_shared<kx::ConversationModel>(content));
    EXPECT_EQ(tile->rebuildCount(), before + 1);

    // Gone from the cache: the row keeps the copy it was given.
    await(objects().deleteObject(a));
    // The cache no longer has the object when the event arrives. The row rebuilds once more, for
    // two in all, and still has a title because it holds its own reference to the object.
    registry().bus().notifyChanged(kx::ObjectEventId::TypeObjectDeleted, cached);
    EXPECT_EQ(tile->rebuildCount(), before + 2);
    EXPECT_EQ(tile->currentPlan().title, QStringLiteral("A"));
}

TEST_F(ObjectRowTest, FetchesMissingMembersOnceAndNotForARowThatIsGone)
{
    // A group whose other member (Carol) is not cached.
    auto team = std::make_shared<kx::ConversationModel>(kTeam);
    team->type = QStringLiteral("group");
    team->title = QStringLiteral("Team");
    // The members are the signed-in user and Carol. With the user's own object cached below, Carol
    // is the only one left to fetch.
    for (const QString &id : {kMe, kCarol}) {
        kx::Joiner j;
        j.joinerID = id;
        team->joiners << j;
    }
    await(conversations().save(team, false));
    cache(kx::ObjectModel::empty(kMe));

    auto tile = row(makeRowObject(T::Group, kTeam, QStringLiteral("Team")));
    // The first plan is made before any answer can arrive, so the title carries dots while a
    // member is missing.
    EXPECT_TRUE(tile->currentPlan().titleDots);
    // The dots go away once the fetch has answered and the row has rebuilt itself. By then Carol
    // must be in the cache as well.
    ASSERT_TRUE(waitFor([&] { return !tile->currentPlan().titleDots; }));
    EXPECT_TRUE(objects().exist(kCarol));
    EXPECT_EQ(tile->currentPlan().title, QStringLiteral("Team"));

    // Once per object: a rebuild with the member missing again fetches nothing.
    await(objects().deleteObject(kCarol));
    // The event carries a fresh object with the same id, so the row is matched by id and not by
    // pointer. Carol is missing again, yet no dots appear, because this row has already made its
    // fetch.
    registry().bus().notifyChanged(kx::ObjectEventId::KeyObjectChanged, makeRowObject(T::Group, kTeam, QString()));
    EXPECT_FALSE(tile->currentPlan().titleDots);

    // A row removed while its fetch runs: the answer touches nothing of it.
    auto gone = row(makeRowObject(T::Group, kTeam, QStringLiteral("Team")));
    EXPECT_TRUE(gone->currentPlan().titleDots);
    gone.reset();
    // The fetch goes on without its row and still fills the cache. Waiting for Carol makes sure
    // the answer was handled after the row was destroyed.
    ASSERT_TRUE(waitFor([&] { return objects().exist(kCarol); }));
}

TEST_F(ObjectRowTest, AddContactAndTheDomainLink)
{
    auto bob = makeRowObject(T::User, kBob, QStringLiteral("Bob"));
    ObjectListTileOptions options;
    options.showAddContact = true;
    auto tile = row(bob, options);
    ASSERT_TRUE(tile->currentPlan().addContact);
    ASSERT_FALSE(tile->addContactRect().isNull());
    click(tile.get(), tile->addContactRect().center());
    // The busy state is set by the click itself, before the server has answered.
    EXPECT_TRUE(tile->currentPlan().addingContact);
    ASSERT_TRUE(waitFor([&] { return shown.contains(QStringLiteral("success: Add contact success")); }))
        << shown.join(u'|').toStdString();
    // Success has to show in several places: the button and its click area go from the row, the
    // contact lookup says yes, and the object's own isContact becomes 1.
    EXPECT_FALSE(tile->currentPlan().addContact);
    EXPECT_TRUE(tile->addContactRect().isNull());
    EXPECT_TRUE(kx::DataHelper::isContact(*bob));
    EXPECT_EQ(bob->isContact, 1);

    // The domain: a plain address as mail, anything else only as a web
    // address (another scheme ends up as a host name, or is refused).
    const struct {
        const char *domain;
        const char *launched; // nullptr: nothing
    } cases[] = {
        {"bob@example.com", "mailto:bob@example.com"},
        {"example.com", "http://example.com"},
        {"https://shop.example.com/", "https://shop.example.com"},
        {"file:///etc/passwd", "http://file///etc/passwd"},
        {"bob@example.com?attach=/etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.domain);
        // One launcher serves all the cases, so the previous address must go or the count of
        // exactly one would fail.
        launcher->launched.clear();
        auto person = makeRowObject(T::User, kCarol, QStringLiteral("Carol"));
        person->raw = std::make_shared<kx::Json>(kx::Json{{"Domain", c.domain}});
        auto link = row(person);
        ASSERT_FALSE(link->domainRect().isNull());
        click(link.get(), link->domainRect().center());
        if (c.launched) {
            ASSERT_EQ(launcher->launched.size(), 1);
            EXPECT_EQ(launcher->launched.first().toString(), QString::fromLatin1(c.launched));
        } else {
            // The message after << is evaluated only when the check fails, which means the list
            // has an entry. That is why first() can be called here.
            EXPECT_TRUE(launcher->launched.isEmpty()) << launcher->launched.first().toString().toStdString();
        }
    }
}

// A list measures its rows with a tile that makes no pictures: it must come
// to the height of the row shown, for every kind of row.
TEST_F(ObjectRowTest, AMeasuredRowIsAsHighAsTheRowShown)
{
    // The saved conversation shares the group's id, so the group row in the table gets a badge and
    // a last line to measure. The long texts here and in Bob's description make the width matter.
    auto chat = std::make_shared<kx::ConversationModel>(kTeam);
    chat->type = QStringLiteral("group");
    chat->title = QStringLiteral("Team");
    chat->unreadCount = 3;
    chat->lastMessage = std::make_shared<kx::MessageModel>();
    chat->lastMessage->body = QStringLiteral("See you at noon, by the old bridge over the river");
    await(conversations().save(chat, false));
    auto bob = makeRowObject(T::User, kBob, QStringLiteral("Bob"));
    bob->description = QStringLiteral("#garden lover, grows tomatoes and beans and far too many courgettes");
    ObjectListTileOptions showing;
    showing.showUnread = true;
    showing.showTime = true;
    showing.showAddContact = true;
    const std::shared_ptr<ObjectModel> cases[] = {
        makeRowObject(T::Bucket, QStringLiteral("e5000000-0000-4000-8000-000000000001"), QStringLiteral("Shelf")),
        bob,
        makeRowObject(T::Group, kTeam, QStringLiteral("Team")),
        makeRowObject(T::File, QStringLiteral("e5000000-0000-4000-8000-000000000002"), QStringLiteral("beach.jpg")),
        makeRowObject(T::File, QStringLiteral("e5000000-0000-4000-8000-000000000003"), QStringLiteral("Report.pdf")),
    };
    // The two sets of options differ only in this flag, so any difference in height comes from
    // measuring.
    ObjectListTileOptions measuring = showing;
    measuring.measureOnly = true;
    for (const auto &o : cases) {
        for (const int width : {240, 420}) {
            const auto shown = row(o, showing);
            // This tile is never resized or shown. Its height has to come from the width passed in
            // alone, as it does when a list measures.
            ObjectListTile measured(o, measuring);
            EXPECT_EQ(measured.heightForWidth(width), shown->heightForWidth(width))
                << o->name.toStdString() << " " << width;
            // The table holds plain, user, group, image file and document rows, so both kinds of
            // picture widget would turn up here if measuring made them.
            EXPECT_EQ(measured.findChild<kx::ObjectAvatar *>(), nullptr) << o->name.toStdString();
            EXPECT_EQ(measured.findChild<kx::CachedImage *>(), nullptr) << o->name.toStdString();
        }
    }
}

} // namespace
TEST_F(ObjectRowTest, TheContentConversationShowsUnderTheRowAndLeavesItsTapToTheRow)
{
    const QString content = QStringLiteral("e5000000-0000-4000-8000-0000000000c2");
    // Both posts carry the same UnixTime, so time alone does not decide the order p1, p2 expected
    // below.
    for (const char *id : {"p1", "p2"}) {
        const Json post = {{"MessageID", id},
                           {"UUID", id},
                           {"Type", "Chat"},
                           {"BodyType", "Text"},
                           {"Body", std::string("Post ") + id},
                           {"Status", "Sent"},
                           {"SenderID", kx::ss(kMe)},
                           {"ConversationID", kx::ss(content)},
                           {"UnixTime", 1765430000000}};
        await(messages().add(kx::MessageModel::fromJson(post)));
    }
    // Collects the text of the message labels under a widget. The labels hold HTML, so it is
    // turned into plain text before comparing.
    auto texts = [](const QWidget *w) {
        QStringList out;
        for (auto *label : w->findChildren<QLabel *>(QStringLiteral("kxRichTextPiece")))
            out << QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        return out;
    };
    auto withPosts =
        makeRowObject(T::Bucket, QStringLiteral("e5000000-0000-4000-8000-0000000000a1"), QStringLiteral("Beds"));
    withPosts->objectOwnerID = kMe;
    withPosts->contentConversationID = content;
    auto without =
        makeRowObject(T::Bucket, QStringLiteral("e5000000-0000-4000-8000-0000000000a2"), QStringLiteral("Pond"));
    // Both objects have the same owner, which leaves the content conversation as the difference
    // between them that matters here.
    without->objectOwnerID = kMe;
    struct Case {
        const char *name;
        std::shared_ptr<ObjectModel> object;
        bool option;
        bool shown;
    };
    // The view needs both the option and a conversation, and each of the last two cases takes one
    // of them away.
    const Case cases[] = {
        {"asked for, with a conversation", cache(withPosts), true, true},
        {"not asked for", cache(withPosts), false, false},
        {"asked for, without a conversation", cache(without), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ObjectListTileOptions options;
        options.showContentConversation = c.option;
        options.customTap = true;
        // The same row without the conversation gives the height to compare with.
        ObjectListTileOptions plain = options;
        plain.showContentConversation = false;
        auto tile = row(c.object, options);
        auto *view = tile->findChild<kx::ContentConversationView *>();
        // This stops the test on a mismatch, because the view is used directly below when one is
        // expected.
        ASSERT_EQ(view != nullptr, c.shown);
        if (!c.shown) {
            // A row that shows no conversation must not keep empty space for one.
            EXPECT_EQ(tile->heightForWidth(360), ObjectListTile(c.object, plain).heightForWidth(360));
            continue;
        }
        EXPECT_EQ(texts(view), (QStringList{"Post p1", "Post p2"}));
        // Under the heading, inside the row, and the row grew by it.
        EXPECT_GT(view->height(), 0);
        EXPECT_TRUE(tile->rect().contains(view->geometry()));
        EXPECT_GT(tile->heightForWidth(360), ObjectListTile(c.object, plain).heightForWidth(360));
        // A tap on a post is the row's.
        const QPoint onPost = view->geometry().center();
        // childAt() passes over widgets that let the mouse through, so null means a real tap here
        // would land on the row. The click below goes to the row directly and could not prove that
        // by itself.
        EXPECT_EQ(tile->childAt(onPost), nullptr);
        QSignalSpy tapped(tile.get(), &ObjectListTile::tapped);
        click(tile.get(), onPost);
        EXPECT_EQ(tapped.count(), 1);
    }

    // In a list the rows that show make their conversations, and the rows
    // below move down to make room for them.
    kx::NamedObjectRows model;
    QList<std::shared_ptr<ObjectModel>> rows{objects().get(withPosts->objectID), objects().get(without->objectID)};
    model.setObjects(rows);
    ObjectListTileOptions listed;
    listed.showContentConversation = true;
    kx::ListViewObject list(&model, listed);
    list.resize(360, 600);
    list.show();
    kx::SlideMe *first = nullptr;
    kx::SlideMe *second = nullptr;
    // The list settles over several turns of the event loop, so the row widgets are looked up
    // again on each try. It is done when both exist, the second starts below the first, and the
    // first is as high as its content asks for at its width.
    ASSERT_TRUE(waitFor([&] {
        first = list.rowWidget(withPosts->objectID);
        second = list.rowWidget(without->objectID);
        return first && second && first->geometry().bottom() < second->geometry().top()
               && first->height() == first->child()->heightForWidth(first->width());
    }));
    EXPECT_NE(first->findChild<kx::ContentConversationView *>(), nullptr);
    // The option is on for the whole list, but this object has no conversation, so its row makes
    // no view.
    EXPECT_EQ(second->findChild<kx::ContentConversationView *>(), nullptr);
}

// The last line read from the caches: a group's row names who wrote last (or
// "You"), a one-to-one row names nobody, and a sender not cached is left out.
TEST_F(ObjectRowTest, TheLastLineNamesItsSenderOnlyInAGroup)
{
    cache(makeRowObject(T::Group, kTeam, QStringLiteral("Team")));
    cache(makeRowObject(T::User, kBob, QStringLiteral("Bob")));
    // When both flags are false the prefix must be empty. No case sets both.
    struct Case {
        const char *name;
        QString conversation;
        QString sender;
        bool named; // the prefix names the sender
        bool mine;  // the prefix is "You"
    };
    // This id is never cached, so there is no name to put before the text.
    const QString stranger = QStringLiteral("e6000000-0000-4000-8000-000000000009");
    // A one-to-one conversation has the other person's id, here Bob's, while the group's has the
    // id of the group cached above. Your own messages get a prefix in both kinds.
    const Case cases[] = {
        {"group, cached sender", kTeam, kBob, true, false},
        {"group, mine", kTeam, kMe, false, true},
        {"group, sender not cached", kTeam, stranger, false, false},
        {"one to one", kBob, kBob, false, false},
        {"one to one, mine", kBob, kMe, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kx::MessageModel m;
        m.conversationID = c.conversation;
        m.senderID = c.sender;
        m.body = QStringLiteral("See you");
        const kx::LastMessagePlan p = kx::LastMessage::plan(&m);
        // The prefix is kept apart from the text, so the body comes out the same in every case.
        EXPECT_EQ(p.text, QStringLiteral("See you"));
        // For your own messages the exact word is not compared, only that the prefix ends in ": "
        // and does not name Bob.
        if (c.named)
            EXPECT_TRUE(p.prefix.startsWith(QStringLiteral("Bob"))) << p.prefix.toStdString();
        else if (c.mine)
            EXPECT_TRUE(p.prefix.endsWith(QStringLiteral(": ")) && !p.prefix.contains(QStringLiteral("Bob")))
                << p.prefix.toStdString();
        else
            EXPECT_TRUE(p.prefix.isEmpty()) << p.prefix.toStdString();
    }
}

} // namespace kxtest
