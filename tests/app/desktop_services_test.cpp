// The phone-side services in their desktop form, through the app root: a
// restored sign-in and a return to the window find no pending push message
// and no accepted system call, open nothing, and raise nothing.
#include "app_fixture.h"

#include "blocs/application/application_bloc.h"
#include "platform/kavendrix_channel.h"
#include "platform/notification_service.h"
#include "services/local_notification.h"

#include <QTest>

namespace kxtest {
namespace {

class DesktopServicesTest : public AppFixture {
protected:
    void TearDown() override
    {
        kx::LocalNotification::reset();
        AppFixture::TearDown();
    }
};

TEST_F(DesktopServicesTest, ASignInAndAResumeFindNothingPending)
{
    app.restore = signedIn();
    startRoot();
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/home"); }));
    ASSERT_TRUE(waitFor([&] { return welcomeStates().contains(QStringLiteral("resumed")); }));
    for (auto state : {kx::AppLifecycleState::paused, kx::AppLifecycleState::resumed}) {
        root->didChangeAppLifecycleState(state);
        QCoreApplication::processEvents();
    }
    advance(std::chrono::seconds(11));
    QCoreApplication::processEvents();
    // Nothing was waiting to be opened.
    EXPECT_EQ(topRoute(), QStringLiteral("/home"));
    EXPECT_EQ(kx::Registry::instance().navigator()->depth(), 1);
    // The desktop's services answer as the platform does without them.
    kx::NotificationService &service = kx::Registry::instance().notifications();
    EXPECT_TRUE(service.initialize());
    EXPECT_FALSE(service.showNotification(0, QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("{}")));
    EXPECT_TRUE(service.activeNotifications().empty());
    EXPECT_FALSE(kx::Registry::instance().appChannel().backToForeground());
    kx::LocalNotification::instance().clearAll();
    kx::LocalNotification::instance().clearNotification(QStringLiteral("9e6f2a10-3b4c-4d5e-8f60-718293a4b5d0"));
    EXPECT_TRUE(zoneReports.isEmpty()) << zoneReports.join('\n').toStdString();
}

} // namespace
} // namespace kxtest
