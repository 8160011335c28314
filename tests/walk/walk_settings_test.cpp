// The walk through the account settings: a new user makes an organisation
// from the account switch, switches to it, finds the settings of an
// organisation, and switches back to their own account.
#include "walk_fixture.h"

#include "models/data.h"
#include "models/object_model.h"
#include "platform/navigator.h"
#include "registry.h"

#include <QPlainTextEdit>
#include <QRegularExpression>

namespace kxtest {
namespace {

TEST_F(NewUserWalkTest, SwitchesToAnOrganisationAndBack)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    const QString own = kx::Data::user()->objectID;
    openFromMenu("Account", "/settings");
    ASSERT_NE(waitText(QStringLiteral("Change PIN")), nullptr);
    clickText(QStringLiteral("Switch Account"));
    ASSERT_TRUE(waitRoute(QStringLiteral("/switch_account")));
    ASSERT_NE(waitText(QStringLiteral("No data")), nullptr);

    // A new organisation, from the bar's add button.
    clickName(QStringLiteral("kxSwitchAccountAdd"));
    ASSERT_TRUE(waitRoute(QStringLiteral("add_account")));
    auto *name = waitNamed<QPlainTextEdit>(QStringLiteral("kxAddBusinessName"));
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("Walker Garden Club"));
    clickName(QStringLiteral("kxAddBusinessCheck"));
    ASSERT_TRUE(waitRoute(QStringLiteral("/switch_account")));
    const QRegularExpression rows(QStringLiteral("^kxSwitchAccountRow:"));
    QWidget *row = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const auto found = window->findChildren<QWidget *>(rows);
        row = found.size() == 1 ? found.first() : nullptr;
        return row != nullptr;
    }));
    shoot(QStringLiteral("30-switch-account"));

    // To the organisation, after the question.
    click(row);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    ASSERT_TRUE(answerTopDialog(window.get(), true));
    ASSERT_TRUE(waitFor([&] { return kx::Data::user()->name == QLatin1String("Walker Garden Club"); }));
    ASSERT_TRUE(waitRoute(QStringLiteral("/switch_account")));
    ASSERT_NE(waitText(QStringLiteral("Main")), nullptr);

    // Back: the organisation's settings, without the own-account rows.
    mouseBack();
    ASSERT_TRUE(waitRoute(QStringLiteral("/settings")));
    ASSERT_NE(waitText(QStringLiteral("Delete Account")), nullptr);
    EXPECT_EQ(withText(QStringLiteral("Change PIN")), nullptr);
    shoot(QStringLiteral("31-organisation-settings"));

    // And back to the own account.
    clickText(QStringLiteral("Switch Account"));
    ASSERT_TRUE(waitRoute(QStringLiteral("/switch_account")));
    ASSERT_TRUE(waitFor([&] {
        const auto found = window->findChildren<QWidget *>(rows);
        row = found.size() == 1 ? found.first() : nullptr;
        return row != nullptr && row->objectName().endsWith(own);
    }));
    click(row);
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    ASSERT_TRUE(answerTopDialog(window.get(), true));
    // The whole stack is built again for the account.
    ASSERT_TRUE(waitFor(
        [&] { return kx::Data::user()->objectID == own && kx::Registry::instance().navigator()->depth() == 1; }));
    mouseBack();
    ASSERT_TRUE(waitRoute(QStringLiteral("/settings")));
    EXPECT_NE(waitText(QStringLiteral("Change PIN")), nullptr);
}

} // namespace
} // namespace kxtest
