// The posts of an object's content conversation: who sees them and who is
// asked to request access, which posts show, what the channel changes, one
// watch per conversation, and a toast that tells what the server answered.
#include "chat_screen_fixture.h"

#include "locale/kx_localization.h"
#include "providers/api/endpoint_guid.h"
#include "registry.h"
#include "views/screens/chat/content_conversation_view.h"

#include <QLabel>

namespace kxtest {
namespace {

// The seeded posts, the objects from object() and the pushed frames all carry this id. It is the
// only link between them, so a view opened on an object with another conversation would find none
// of these posts.
const QString kWallId = QStringLiteral("c9000000-0000-4000-8000-000000000001");

class ContentConversationTest : public ChatScreenFixture {
protected:
    void SetUp() override
    {
        ChatScreenFixture::SetUp();
        // Two stored posts and a "created" notice not yet confirmed.
        for (const auto &[id, body, status, kind] :
             {std::tuple{"p1", "First post", "Sent", ""}, std::tuple{"p2", "Second post", "Sent", ""},
              std::tuple{"n1", "", "Sending", "28639c8d-0e09-4a43-9dde-c604d4648871"}}) {
            // All three records get the same UnixTime, so the order First, Second that the tests
            // expect cannot come from differing times.
            Json m = {{"MessageID", id},
                      {"UUID", id},
                      {"Type", "Chat"},
                      {"BodyType", "Text"},
                      {"Body", body},
                      {"Status", status},
                      {"SenderID", kx::ss(kTeo)},
                      {"ConversationID", kx::ss(kWallId)},
                      {"UnixTime", kDemoNow - 1000}};
            // Only the notice has a kind. The two posts are stored with no TypeID key at all, not
            // with an empty one.
            if (*kind) m["TypeID"] = kind;
            // Awaited one by one, so that all three are stored before a test opens its first view.
            await(kx::Registry::instance().messages().add(kx::MessageModel::fromJson(m)));
        }
    }

    // The object id is the same for every caller, and only owner, security and role vary. A test
    // that needs the server to know or not know the object sets objectID itself before the view is
    // built.
    static kx::ObjectModelPtr object(const QString &owner, const QString &security, const QString &role = {})
    {
        auto o = kx::ObjectModel::empty(QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d503"));
        o->objectOwnerID = owner;
        o->security = security;
        o->accessRole = role;
        o->contentConversationID = kWallId;
        return o;
    }

    // The view gets the current page as its parent, or the window when there is no page. Callers
    // keep the result in a unique_ptr and delete it before the parent goes; a deleted QWidget
    // leaves its parent, so it is not deleted twice. The one round of events lets queued work run
    // before the texts are read.
    kx::ContentConversationView *show(kx::ObjectModelPtr o, bool requireAccess = true, bool scrollable = true)
    {
        auto *view =
            new kx::ContentConversationView(std::move(o), scrollable, std::nullopt, requireAccess,
                                            navigator->currentPage() ? navigator->currentPage() : window.get());
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    static QStringList texts(const kx::ContentConversationView *view) { return shownTexts(view); }

    // Counts what reached the server, not what the views asked for, so two views sharing one watch
    // give 1.
    static int watchesOf(const kx::testserver::TestServer &s)
    {
        return int(s.requestsTo(QString::fromLatin1(kx::EndpointGuid::General::objectWatchRequest)).size());
    }
};

// The second case is the only one with a prompt, and each other case changes one of its
// conditions: the owner, requireAccess, the role or the security. The prompt therefore needs all
// four together: another's object, private, no role, and access required.
TEST_F(ContentConversationTest, WhoSeesThePostsAndWhoIsAskedToRequestAccess)
{
    struct Case {
        const char *name;
        QString owner;
        QString security;
        QString role;
        bool requireAccess;
        bool prompt;
    };
    const Case cases[] = {
        {"my own private object", kMira, "private", "", true, false},
        {"another's private object, no role", kTeo, "private", "", true, true},
        {"the same in the profile view", kTeo, "private", "", false, false},
        {"another's private object, viewer", kTeo, "private", "viewer", true, false},
        {"another's public object", kTeo, "public", "", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The unique_ptr closes the view at the end of each round, so the next case starts without
        // it.
        std::unique_ptr<kx::ContentConversationView> view(show(object(c.owner, c.security, c.role), c.requireAccess));
        EXPECT_EQ(view->showsRequestPrompt(), c.prompt);
        if (c.prompt) {
            EXPECT_EQ(view->requestPrompt()->text(), QStringLiteral("Request to view"));
            EXPECT_TRUE(texts(view.get()).isEmpty());
        } else {
            // Oldest first; the unconfirmed notice is left out.
            EXPECT_EQ(texts(view.get()), (QStringList{"First post", "Second post"}));
            // Three records are stored for the conversation, and the count must leave out the
            // notice as the shown texts do.
            EXPECT_EQ(view->postCount(), 2);
        }
    }
}

TEST_F(ContentConversationTest, TheChannelAddsAndRemovesPostsAndTheWatchIsAskedOnce)
{
    std::unique_ptr<kx::ContentConversationView> view(show(object(kTeo, "public")));
    // A second view on the same conversation, open at the same time, is what makes the single
    // watch worth checking.
    std::unique_ptr<kx::ContentConversationView> again(show(object(kTeo, "public")));
    ASSERT_TRUE(waitFor([&] { return watchesOf(*server) == 1; }));
    // A new post, then the deletion of the first one.
    const Json post = {{"Type", "Chat"},
                       {"MessageID", "p3"},
                       {"UUID", "p3"},
                       {"BodyType", "Text"},
                       {"Body", "Third post"},
                       {"Status", "Sent"},
                       {"SenderID", kx::ss(kTeo)},
                       {"ConversationID", kx::ss(kWallId)},
                       {"UnixTime", kDemoNow}};
    ASSERT_EQ(wsServer->pushToUser(kMira, QString::fromStdString(post.dump())), 1);
    ASSERT_TRUE(waitFor([&] { return texts(view.get()).contains(QStringLiteral("Third post")); }));
    // The post to remove is named by DeletedMessageID. The frame's own UUID, s-9, belongs to the
    // deletion and matches no post.
    const Json deleted = {{"Type", "Server"},
                          {"TypeID", "e7ea5aa8-b33a-4983-affa-defada12e390"},
                          {"UUID", "s-9"},
                          {"ConversationID", kx::ss(kWallId)},
                          {"DeletedMessageID", "p1"}};
    ASSERT_EQ(wsServer->pushToUser(kMira, QString::fromStdString(deleted.dump())), 1);
    ASSERT_TRUE(waitFor([&] { return !texts(view.get()).contains(QStringLiteral("First post")); }));
    EXPECT_EQ(texts(view.get()), (QStringList{"Second post", "Third post"}));
    // Counted again after the channel traffic, because the first wait ends as soon as the count is
    // 1 and would not notice a second request arriving later.
    EXPECT_EQ(watchesOf(*server), 1);
    // Closed views hear nothing more.
    view.reset();
    again.reset();
    // The p3 frame goes out once more with both views destroyed; handling it must not reach into
    // either of them.
    ASSERT_EQ(wsServer->pushToUser(kMira, QString::fromStdString(post.dump())), 1);
    QCoreApplication::processEvents();
}

TEST_F(ContentConversationTest, TheRequestToastFollowsTheServersAnswer)
{
    struct Case {
        const char *name;
        QString objectId;
        QString toast;
    };
    // The toast column holds localization keys. They are translated in the loop, so the test does
    // not depend on the wording.
    const Case cases[] = {
        // A demo object of Zoë's that the server knows.
        {"accepted", QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d504"), "send_access_request_success"},
        // Not on the server: refused.
        {"refused", QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5fe"), "send_access_request_failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto o = object(kZoe, "private");
        o->objectID = c.objectId;
        std::unique_ptr<kx::ContentConversationView> view(show(o));
        ASSERT_TRUE(view->showsRequestPrompt());
        const QString toast = kx::KxLocalization::transGlobal(c.toast);
        // The server keeps its requests across the cases, so the second case already starts with
        // the first one's request. Only the growth by one is compared.
        const auto before =
            server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Object::objectRequestAccess)).size();
        QTest::mouseClick(view->requestPrompt(), Qt::LeftButton);
        // Nothing is told before the server has answered.
        EXPECT_NE(toastText(), toast);
        ASSERT_TRUE(waitFor([&] { return toastText() == toast; }));
        EXPECT_EQ(server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Object::objectRequestAccess)).size(),
                  before + 1);
        // The toast's time passes before the next case.
        ASSERT_TRUE(waitFor([&] {
            advance(1000);
            return toastText().isEmpty();
        }));
    }
}

} // namespace
} // namespace kxtest
