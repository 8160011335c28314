// Finding the object of a conversation and the one-to-one conversation with a
// user, in a store of many entries, through writes, deletes, a switch of user
// and a reopen of the store.
#include "models/auth_info.h"
#include "models/conversation_model.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "registry.h"
#include "services/conversation_service.h"
#include "services/object_service.h"
#include "services/store_adapters.h"
#include "test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kxtest {
namespace {

using kx::ConversationModel;
using kx::ObjectModel;

// The generated entries are numbered 0 to 1999. The edits below touch numbers 1 to 7, while 1234
// and the last one, kEntries - 1, stay as filled and stand for the bulk of the store.
constexpr int kEntries = 2000;

// The number is padded with zeros to five digits, so key order is number order: 2 gives
// object-00002 and 1234 gives object-01234. The test later uses a shorter key that sorts ahead of
// these.
QString objectId(int i) { return QStringLiteral("object-%1").arg(i, 5, 10, QLatin1Char('0')); }
QString chatOf(int i) { return QStringLiteral("chat-%1").arg(i); }
QString reactionsOf(int i) { return QStringLiteral("reactions-%1").arg(i); }
QString userId(int i) { return QStringLiteral("user-%1").arg(i); }
QString p2pWith(int i) { return QStringLiteral("p2p-%1").arg(i); }

QList<kx::Joiner> joiners(const QString &a, const QString &b)
{
    kx::Joiner first, second;
    first.joinerID = a;
    second.joinerID = b;
    return {first, second};
}

// The store, the services and the signed-in user are process-wide, so the fixture builds them
// afresh around a temporary directory. The test fills the store through the services, then asks by
// conversation or by user through small helpers that turn a missing answer into an empty string.
class ConversationIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The old data and store are dropped before init() points the new store at this test's
        // directory. The adapters go onto that new instance, and signIn() comes last because it
        // runs the init() of the two services renewed just before it.
        kx::Data::reset();
        kx::BoxStore::reset();
        kx::BoxStore::instance().init(dir.path());
        kx::registerStoreAdapters(kx::BoxStore::instance());
        kx::Registry::instance().renew<kx::ObjectService>();
        kx::Registry::instance().renew<kx::ConversationService>();
        signIn(QStringLiteral("me-a"));
    }

    void TearDown() override
    {
        // The close is awaited before the services and the store are replaced. The directory
        // itself outlives this method, since dir is a member and is destroyed with the fixture.
        await(kx::BoxStore::instance().close());
        kx::Registry::instance().renew<kx::ObjectService>();
        kx::Registry::instance().renew<kx::ConversationService>();
        kx::BoxStore::reset();
        kx::Data::reset();
    }

    void signIn(const QString &me)
    {
        // The user and uid are set before either init() runs, so both services start up for the
        // new user. Calling this again with another name is how the test switches users.
        kx::Data::setUser(ObjectModel::empty(me));
        kx::Data::authInfo()->uid = me;
        await(objects().init());
        await(conversations().init());
    }

    // Objects with a content and a reaction conversation; one-to-one
    // conversations between me and each user.
    void fill(const QString &me)
    {
        // The number i ties each set together: object i owns chat-i and reactions-i, and p2p-i
        // joins me with user-i. A lookup's right answer can therefore be worked out from its
        // number. The saves are awaited one by one, so the entries are written on return.
        for (int i = 0; i < kEntries; ++i) {
            auto o = ObjectModel::empty(objectId(i));
            o->contentConversationID = chatOf(i);
            o->reactionConversationID = reactionsOf(i);
            await(objects().save(o, false));
            auto c = std::make_shared<ConversationModel>(p2pWith(i));
            c->joiners = joiners(me, userId(i));
            await(conversations().save(c, false));
        }
    }

    static kx::ObjectService &objects() { return kx::Registry::instance().objects(); }
    static kx::ConversationService &conversations() { return kx::Registry::instance().conversations(); }

    QString objectOf(const QString &conversation)
    {
        auto o = objects().getObjectByConversation(conversation);
        return o ? o->objectID : QString();
    }
    QString contentOwnerOf(const QString &conversation)
    {
        auto o = objects().findByConversationID(conversation);
        return o ? o->objectID : QString();
    }
    QString p2pOf(const QString &user)
    {
        auto c = conversations().getChatP2P(user);
        return c ? c->id : QString();
    }

    QTemporaryDir dir;
};

TEST_F(ConversationIndexTest, AnswersFollowWritesDeletesUserSwitchAndReopen)
{
    fill(QStringLiteral("me-a"));
    const int some = 1234;
    EXPECT_EQ(objectOf(chatOf(some)), objectId(some));
    EXPECT_EQ(objectOf(reactionsOf(some)), objectId(some));
    EXPECT_EQ(contentOwnerOf(chatOf(some)), objectId(some));
    EXPECT_EQ(contentOwnerOf(reactionsOf(some)), QString()); // the content conversation only
    EXPECT_EQ(objectOf(objectId(some)), objectId(some));     // its own id counts too
    EXPECT_EQ(p2pOf(userId(some)), p2pWith(some));
    EXPECT_EQ(p2pOf(QStringLiteral("nobody")), QString());

    // An object moved to another conversation; a second object in one; a
    // conversation that loses its user; deletes.
    auto moved = objects().get(objectId(1));
    // Only the content conversation changes. Afterwards chat-1 must find nothing, chat-new must
    // find object 1, and reactions-1 must still find it.
    moved->contentConversationID = QStringLiteral("chat-new");
    await(objects().save(moved, false));
    // One digit shorter than the generated keys, object-0000 is a prefix of object-00000 and so
    // sorts before object-00002. Both now have chat-2 as their content conversation, and the
    // lookup must give the one with the lower key.
    auto second = ObjectModel::empty(QStringLiteral("object-0000"));
    second->contentConversationID = chatOf(2);
    await(objects().save(second, false));
    auto left = conversations().getById(p2pWith(3));
    // Both joiners are replaced, so p2p-3 must stop answering for user-3 and start answering for
    // someone-else.
    left->joiners = joiners(QStringLiteral("me-a"), QStringLiteral("someone-else"));
    await(conversations().save(left, false));
    await(objects().deleteObject(objectId(4)));
    await(objects().deleteAll({objectId(5), objectId(6)}));
    await(conversations().removeById(p2pWith(7)));

    // The same expectations run three times: straight after the writes, after another user has
    // been signed in, and after a reopen. The trace text tells which run failed.
    auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(objectOf(chatOf(1)), QString());
        EXPECT_EQ(objectOf(QStringLiteral("chat-new")), objectId(1));
        EXPECT_EQ(objectOf(reactionsOf(1)), objectId(1));
        EXPECT_EQ(objectOf(chatOf(2)), QStringLiteral("object-0000")); // the first by key
        EXPECT_EQ(p2pOf(userId(3)), QString());
        EXPECT_EQ(p2pOf(QStringLiteral("someone-else")), p2pWith(3));
        for (int gone : {4, 5, 6}) EXPECT_EQ(objectOf(chatOf(gone)), QString()) << gone;
        EXPECT_EQ(p2pOf(userId(7)), QString());
        EXPECT_EQ(objectOf(chatOf(kEntries - 1)), objectId(kEntries - 1));
        EXPECT_EQ(p2pOf(userId(kEntries - 1)), p2pWith(kEntries - 1));
    };
    check("after the writes");

    // Another user has a store of their own, then the first comes back.
    signIn(QStringLiteral("me-b"));
    EXPECT_EQ(objectOf(chatOf(some)), QString());
    EXPECT_EQ(p2pOf(userId(some)), QString());
    auto theirs = ObjectModel::empty(QStringLiteral("object-b"));
    // This user reuses chat-1234, which the first user's object 1234 also has, so the answer shows
    // whose entries are being searched.
    theirs->contentConversationID = chatOf(some);
    await(objects().save(theirs, false));
    EXPECT_EQ(objectOf(chatOf(some)), QStringLiteral("object-b"));
    signIn(QStringLiteral("me-a"));
    check("back to the first user");

    // A reopened store answers from what is on disk.
    await(kx::BoxStore::instance().close());
    // The services and the store are new instances, but init() gets the same directory path, so
    // the earlier writes and deletes have to come back from its files. The adapters must be
    // registered again on the new store.
    kx::Registry::instance().renew<kx::ObjectService>();
    kx::Registry::instance().renew<kx::ConversationService>();
    kx::BoxStore::reset();
    kx::BoxStore::instance().init(dir.path());
    kx::registerStoreAdapters(kx::BoxStore::instance());
    signIn(QStringLiteral("me-a"));
    check("after a reopen");

    // Emptied: nothing is found any more.
    await(objects().clear());
    await(conversations().clear());
    // Both lookups succeeded in the check just before, so an empty answer here is the effect of
    // the two clears.
    EXPECT_EQ(objectOf(QStringLiteral("chat-new")), QString());
    EXPECT_EQ(p2pOf(userId(kEntries - 1)), QString());
}

} // namespace
} // namespace kxtest
