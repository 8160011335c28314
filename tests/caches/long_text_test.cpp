// A message whose text is over the limit the client takes, by each way a
// message comes in: a frame, a page of history and the store. Each gives the
// same message (read without the text, marked too long); one at the limit
// comes through the socket whole, escaped at its longest.
#include "cache_fixture.h"
#include "platform/input_limits.h"
#include "registry.h"

namespace kxtest {
namespace {

class LongTextTest : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        countHandledFrames();
    }

    // A chat frame from Bob with `body`.
    static Json said(const QString &id, qint64 at, const std::string &body)
    {
        Json m = chatFrame(id, kBob, at);
        m["Body"] = body;
        return m;
    }
};

TEST_F(LongTextTest, AFrameAPageAndTheStoreGiveTheSameMessage)
{
    const size_t limit = size_t(kx::limits::kMessageTextMaxBytes);
    // Control characters: each goes on the wire as \u0001, six bytes.
    const std::string atLimit(limit, '\x01');
    const std::string over(limit + 1, 'x');

    // History: a page with one far over the limit (an answer long enough to
    // be parsed off the UI thread).
    Json &list = server->state().messages[kx::ss(kTeam)];
    list = Json::array({said(QStringLiteral("m-page-long"), kNow - 5000, std::string(2 * 1024 * 1024, 'y')),
                        said(QStringLiteral("m-page-short"), kNow - 4000, "fine")});
    const auto page = await(messages().loadPage(kTeam));
    ASSERT_EQ(page.size(), 2u);

    // Frames: one at the limit, one over it.
    // Welcomed: the server knows the socket as mine from the welcome on.
    channel().connect(true);
    ASSERT_TRUE(waitFor([&] { return !wsServer->welcomes().empty(); }));
    const Json frameAtLimit = said(QStringLiteral("m-frame-limit"), kNow - 3000, atLimit);
    ASSERT_GT(qint64(frameAtLimit.dump().size()), 6 * kx::limits::kMessageTextMaxBytes);
    ASSERT_TRUE(push(frameAtLimit));
    ASSERT_TRUE(push(said(QStringLiteral("m-frame-long"), kNow - 2000, over)));
    EXPECT_TRUE(channel().isConnected());

    struct Case {
        const char *id;
        bool tooLong;
        qsizetype body;
    };
    const Case cases[] = {
        {"m-page-long", true, 0},
        {"m-page-short", false, 4},
        {"m-frame-limit", false, qsizetype(limit)},
        {"m-frame-long", true, 0},
    };
    const auto check = [&](const char *when) {
        for (const Case &c : cases) {
            const kx::MessageModelPtr m = messages().get(QString::fromLatin1(c.id));
            ASSERT_TRUE(m) << when << " " << c.id;
            EXPECT_EQ(m->tooLong, c.tooLong) << when << " " << c.id;
            EXPECT_EQ(m->body.size(), c.body) << when << " " << c.id;
        }
    };
    check("as received");

    // Read back after a restart, from what the store kept.
    channel().close();
    await(kx::BoxStore::instance().close());
    kx::Registry::instance().renew<kx::MessageService>();
    await(messages().init());
    check("from the store");
}

} // namespace
} // namespace kxtest
