// The walk to the codes: the QR button of the bar shows the new user's own
// code and public id, the NFC button says the desktop has no reader, and
// both lead back home.
#include "walk_fixture.h"

#include "models/data.h"
#include "models/object_model.h"

namespace kxtest {
namespace {

TEST_F(NewUserWalkTest, TheBarOpensTheOwnCodeAndTheNfcNotice)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    clickName(QStringLiteral("kxQrButton"));
    ASSERT_TRUE(waitRoute(QStringLiteral("/qrcode")));
    QWidget *own = waitNamed(QStringLiteral("kxQrForWeb"));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(withText(QStringLiteral("My Kavendrix ID"), own), nullptr);
    EXPECT_FALSE(kx::Data::user()->kavendrixId.isEmpty());
    EXPECT_NE(withText(kx::Data::user()->kavendrixId, own), nullptr);
    shoot(QStringLiteral("20-qrcode"));

    clickName(QStringLiteral("kxNfcButton"));
    ASSERT_TRUE(waitRoute(QStringLiteral("/nfc_reader")));
    EXPECT_NE(waitText(QStringLiteral("Your device doesn't support NFC or your NFC is not active")), nullptr);
    // The reader's own button is not offered on the reader.
    EXPECT_EQ(named(QStringLiteral("kxNfcButton")), nullptr);
    shoot(QStringLiteral("20-nfc"));

    // The reader took the code's place: back is home.
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitRoute(QStringLiteral("/home")));
}

} // namespace
} // namespace kxtest
