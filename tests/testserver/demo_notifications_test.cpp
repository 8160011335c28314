// The demo's activity: the seeded notifications land in the demo user's own
// notification conversation, every kind among them, newest last and before
// now; the muted chats are followed by the user and muted in each way.
#include "server_state.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using kx::testserver::Json;

// Seeds the demo data with activity and with muted chats, then reads the server state directly,
// without a socket or a request. Each test loads the demo directory into a fresh state first,
// because the seeding is checked against users, chats and messages that are already there. The
// current time is passed in as a fixed number, so results do not depend on when the tests run.
const QString kDemoSeedUser = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e01");
const QString kDemoSeedContact = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e02");
const std::string kDemoSeedNotes = "9e6f2a10-3b4c-4d5e-8f60-718293a4b5d0";

TEST(DemoNotificationsTest, SeededNotificationsFillTheUsersOwnConversation)
{
    kx::testserver::ServerState st;
    st.loadDir(kx::testserver::TestServer::demoDataDir());
    // Both counts are taken before seeding: the conversation may already hold messages, so the
    // loop below starts at this index and looks at the new ones only.
    const size_t before = st.messages[kDemoSeedNotes].size();
    const size_t conversations = st.conversations.size();
    const qint64 now = 1767300000000LL;
    kx::testserver::seedNotifications(st, kDemoSeedUser, 160, now);
    // Into the demo's notification conversation, not a new one.
    EXPECT_EQ(st.conversations.size(), conversations);
    const Json &notes = st.messages[kDemoSeedNotes];
    // Stops the test on a wrong count, before the loop and the later calls to back() rely on the
    // entries.
    ASSERT_EQ(notes.size(), before + 160);
    std::set<std::string> kinds, ids;
    qint64 last = 0;
    for (size_t i = before; i < notes.size(); ++i) {
        const Json &m = notes[i];
        kinds.insert(m.at("TypeID").get<std::string>());
        ids.insert(m.at("MessageID").get<std::string>());
        // Strictly greater: two notifications with the same time would fail, as their order would
        // then be open.
        EXPECT_GT(m.at("UnixTime").get<qint64>(), last);
        last = m.at("UnixTime").get<qint64>();
        EXPECT_EQ(m.at("ReceiverID").get<std::string>(), kDemoSeedUser.toStdString());
    }
    // The sets drop duplicates, so 160 ids mean that no id was used twice, and 12 that every
    // expected kind occurred at least once.
    EXPECT_EQ(kinds.size(), 12u);
    EXPECT_EQ(ids.size(), 160u);
    EXPECT_LT(last, now);
    // The same ids on every run.
    kx::testserver::ServerState again;
    again.loadDir(kx::testserver::TestServer::demoDataDir());
    // A second state with the same inputs must end in the same id, so an id drawn at random on
    // each run would fail.
    kx::testserver::seedNotifications(again, kDemoSeedUser, 160, now);
    EXPECT_EQ(again.messages[kDemoSeedNotes].back().at("MessageID"), notes.back().at("MessageID"));
}

TEST(DemoNotificationsTest, MutedChatsAreFollowedAndMutedInEachWay)
{
    kx::testserver::ServerState st;
    st.loadDir(kx::testserver::TestServer::demoDataDir());
    kx::testserver::seedMutedChats(st, kDemoSeedUser, kDemoSeedContact, 1767300000000LL);
    // The flag may sit on the chat or on its parent: the first row expects it on the parent only,
    // the last on the chat only, and the middle one on neither.
    struct Case {
        const char *chat;
        int muted;
        int parentMuted;
    } cases[] = {{"7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e2", 0, 1},
                 {"7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e3", 0, 0},
                 {"7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e4", 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chat);
        // Checked before the subscripts below, which could otherwise create an empty entry for a
        // chat that was never seeded.
        ASSERT_TRUE(st.objects.contains(c.chat));
        const Json &object = st.objects[c.chat];
        EXPECT_EQ(object.at("Muted").get<int>(), c.muted);
        EXPECT_EQ(st.objects[object.at("ParentID").get<std::string>()].at("Muted").get<int>(), c.parentMuted);
        EXPECT_TRUE(st.isMember(QString::fromLatin1(c.chat), kDemoSeedUser));
        EXPECT_EQ(st.messages[c.chat].size(), 1u);
        EXPECT_EQ(st.messages[c.chat][0].at("SenderID").get<std::string>(), kDemoSeedContact.toStdString());
    }
}

} // namespace
