// Signing out through the data helper, on the app root.
#include "../app/app_fixture.h"

#include "helpers/data_helper.h"
#include "platform/dialogs.h"
#include "spawn.h"
#include "registry.h"

using namespace kx;
using namespace kxtest;

namespace {

// Signs in on a real app root and signs out through DataHelper, once by way of the exit dialog and
// once directly. Each test calls startSignedIn() first, which puts "/settings" above "/home", so
// that signing out has more than one page to clear. The results are read from the top route and
// the token in Data.
class ExitApp : public AppFixture {
protected:
    // Signed in, on a page above the home page.
    void startSignedIn()
    {
        startRoot();
        // The replacement below takes the place of the top page, so the sign-up page has to be
        // there first.
        ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup"); }));
        signIn();
        kx::spawn(Registry::instance().navigator()->pushReplacementNamed("/home"));
        kx::spawn(Registry::instance().navigator()->pushNamed("/settings"));
    }
    QWidget *page() const { return Registry::instance().navigator()->currentPage(); }
    DialogLayer *dialog() const { return topDialog(window.get()); }
};

} // namespace

TEST_F(ExitApp, ExitDialogSignsOutOnlyOnYes)
{
    startSignedIn();
    enum Answer { No, Dismiss, Yes };
    // Yes comes last because it ends the session that the other two answers must leave untouched.
    for (const Answer a : {No, Dismiss, Yes}) {
        SCOPED_TRACE(int(a));
        auto asked = DataHelper::showExitDialog(page());
        ASSERT_NE(dialog(), nullptr);
        QWidget *confirm = dialog()->findChild<QWidget *>("kxDialogConfirm");
        if (a == Yes) QTest::mouseClick(confirm, Qt::LeftButton);
        if (a == No) QTest::mouseClick(dialog()->findChild<QWidget *>("kxDialogClose"), Qt::LeftButton);
        if (a == Dismiss) QTest::keyClick(confirm, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return asked.isReady(); }));
        if (a != Yes) {
            QCoreApplication::processEvents();
            EXPECT_EQ(Data::authInfo()->token, token);
            EXPECT_EQ(topRoute(), QStringLiteral("/settings"));
        }
    }
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup"); }));
    EXPECT_TRUE(Data::authInfo()->token.isEmpty());
}

TEST_F(ExitApp, ExitAppAsksTheApplicationToSignOut)
{
    startSignedIn();
    DataHelper::exitApp(page(), true);
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup"); }));
    // A depth of 1 shows that "/home" and "/settings" were removed, not covered by the sign-up
    // page.
    EXPECT_EQ(Registry::instance().navigator()->depth(), 1);
    EXPECT_TRUE(Data::authInfo()->token.isEmpty());
}
