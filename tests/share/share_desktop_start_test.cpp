// The desktop has no app-link service and receives no shared content: a
// signed-in start logs the one link failure, and nothing reaches the root
// zone as an error.
#include "../app/app_fixture.h"

#include "platform/logger.h"
#include "services/dynamic_links.h"
#include "services/listen_sharing_intent.h"

using namespace kx;
using namespace kxtest;

namespace {

class ShareDesktopStartTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        DynamicLinks::reset();
        ListenSharingIntent::reset();
    }
    void TearDown() override
    {
        DynamicLinks::reset();
        ListenSharingIntent::reset();
        AppFixture::TearDown();
    }
    static int linesWith(const QString &part, const LogLevel &level)
    {
        int n = 0;
        for (const auto &r : Logger::records()) n += r.message.contains(part) && r.level == level ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(ShareDesktopStartTest, ASignedInStartLogsTheOneLinkFailure)
{
    app.restore = signedIn();
    startRoot();
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/home"); }));
    ASSERT_TRUE(waitFor([] { return ListenSharingIntent::instance().initialSharingHandled(); }));
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(linesWith(QStringLiteral(">>>>>>>>>>>>>>>DynamicLinks exception: "), LogLevels::SEVERE), 1);
    EXPECT_FALSE(DynamicLinks::instance().isListening());
    EXPECT_TRUE(zoneReports.isEmpty()) << zoneReports.join(QLatin1Char('\n')).toStdString();
    // Nothing opened on top of home.
    EXPECT_EQ(topRoute(), QStringLiteral("/home"));
}
