// The dialog of an expired sign-in, on the app root: only its check button
// closes it, and that signs the user out.
#include "../app/app_fixture.h"

#include "platform/dialogs.h"
#include "services/message_server_handler.h"
#include "spawn.h"
#include "registry.h"

#include <QLabel>

namespace kxtest {
namespace {

TEST_F(AppFixture, ExpiredSignInDialogSignsOutOnlyThroughItsButton)
{
    startRoot();
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup"); }));
    signIn();
    kx::spawn(kx::Registry::instance().navigator()->pushReplacementNamed(QStringLiteral("/home")));
    kx::spawn(kx::Registry::instance().navigator()->pushNamed(QStringLiteral("/settings")));

    auto shown = kx::MessageServerHandler::handleExpiredAuthToken();
    kx::DialogLayer *dialog = kx::topDialog(window.get());
    ASSERT_NE(dialog, nullptr);
    auto *text = dialog->findChild<QLabel *>(QStringLiteral("kxExpiredSignInText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Authentication has expired. Please log in again"));
    EXPECT_EQ(text->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    // Neither a tap beside it nor Escape closes it.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_EQ(kx::topDialog(window.get()), dialog);
    EXPECT_FALSE(shown.isReady());
    EXPECT_EQ(kx::Data::authInfo()->token, token);

    QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("kxExpiredSignInCheck")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shown.isReady(); }));
    ASSERT_TRUE(waitFor([&] { return topRoute() == QLatin1String("/signup"); }));
    EXPECT_EQ(kx::topDialog(window.get()), nullptr);
    EXPECT_TRUE(kx::Data::authInfo()->token.isEmpty());
}

} // namespace
} // namespace kxtest
