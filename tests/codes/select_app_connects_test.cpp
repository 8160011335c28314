// The account choice for an outside application, opened as the dispatcher
// opens it (in place of the page), against the stand-in server's sub-account
// list and its record of the connection.
#include "codes_fixture.h"

#include "views/screens/codes/select_app_connects.h"
#include "views/widgets/object/object_list_tile.h"

#include <QAbstractButton>

namespace kxtest {
namespace {

using kx::SelectAppConnects;

const QString kConnectGuid = QStringLiteral("F25FABFA-C325-426A-8CBB-EFF89B1533EF");
const QString kSubAccountsGuid = QStringLiteral("8A80006E-0D49-426D-A514-3601A17EFA9F");

class SelectAppConnectsTest : public CodesFixture {
protected:
    void SetUp() override
    {
        CodesFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // lines below would run on a half-made fixture.
        if (HasFatalFailure()) return;
        kx::testserver::User organisation(kCodesOrganisation, QStringLiteral("Seed Co-op"));
        organisation.object = Json{{"ObjectID", kx::ss(kCodesOrganisation)},
                                   {"ObjectTypeID", kx::ss(QString(kx::ObjectTypes::User))},
                                   {"ObjectOwnerID", kx::ss(kCodesOrganisation)},
                                   {"Name", "Seed Co-op"}};
        server->state().addUser(organisation);
        endpoints().accountOwner[kCodesOrganisation] = kMe;
    }

    // Null when the page never comes, so callers assert on it. The loading wait's result is not
    // checked: a screen still loading is returned and shows up in the row comparison.
    SelectAppConnects *open(const QString &registration = QStringLiteral("reg-42"))
    {
        kx::spawn(kx::Routes::open(navigator, kx::Routes::appConnectsRoute(registration), true));
        auto *screen = waitForPage<SelectAppConnects>();
        if (screen) waitFor([&] { return !screen->isLoading(); });
        return screen;
    }
    static QStringList rows(SelectAppConnects *s)
    {
        QStringList out;
        for (const auto &e : s->entries()) out << e->name;
        return out;
    }
    // What the server recorded for the connection, "<none>" before any.
    Json connected() const
    {
        // A string marks "no record" because null is already a real value here: the account of a
        // new-account connection.
        const Json &all = kx::testserver::endpointState(*server).appConnects;
        return all.empty() ? Json("<none>") : all.back();
    }
};

TEST_F(SelectAppConnectsTest, TheAccountsAreListedOnceWithTheUserFirst)
{
    struct Case {
        const char *name;
        bool serverListsMe;
        QString refusal;
        QStringList rows;
    };
    // The user's row shows its source: "Me Example" when the server leaves the user out, "Me" when
    // its list has them. A refused list costs only the organisation's row.
    const Case cases[] = {
        {"without me", false, {}, {"Create new account", "Me Example", "Seed Co-op"}},
        {"with me", true, {}, {"Create new account", "Me", "Seed Co-op"}},
        {"refused", false, QStringLiteral("Try later"), {"Create new account", "Me Example"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        endpoints().subAccountsListSelf = c.serverListsMe;
        endpoints().refuse.clear();
        if (!c.refusal.isEmpty()) endpoints().refuse[kSubAccountsGuid] = c.refusal;
        SelectAppConnects *s = open();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(rows(s), c.rows);
        // Nothing chosen: nothing can be sent.
        EXPECT_EQ(s->selected(), nullptr);
        EXPECT_FALSE(s->checkButton()->isEnabled());
        EXPECT_TRUE(labelTexts(s).contains(QStringLiteral("Application: reg-42")));
        EXPECT_TRUE(labelTexts(s).contains(QStringLiteral("Setup the application account")));
    }
}

TEST_F(SelectAppConnectsTest, TheChosenRowIsConnectedAndTheScreenCloses)
{
    struct Case {
        const char *name;
        int row;
        bool clickRadio; // else the row itself
        Json accountId;
        QString refusal;
        QStringList toasts;
    };
    const Case cases[] = {
        {"a new account", 0, true, Json(), {}, {"Setup the application account success"}},
        {"me", 1, false, Json(kx::ss(kMe)), {}, {"Setup the application account success"}},
        {"the organisation", 2, true, Json(kx::ss(kCodesOrganisation)), {}, {"Setup the application account success"}},
        {"refused", 2, false, Json("<none>"), QStringLiteral("Application is unknown"), {"Application is unknown"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the refused case would find the organisation's record from the case before
        // it.
        endpoints().appConnects = Json::array();
        endpoints().refuse.clear();
        if (!c.refusal.isEmpty()) endpoints().refuse[kConnectGuid] = c.refusal;
        kx::spawn(navigator->pushNamed(QStringLiteral("/home")));
        SelectAppConnects *s = open();
        ASSERT_NE(s, nullptr);
        // The screen may be deleted as it closes, so the wait further down accepts either a null
        // guard or another current page.
        QPointer<SelectAppConnects> alive(s);
        if (c.clickRadio) {
            QTest::mouseClick(s->radio(c.row), Qt::LeftButton);
        } else {
            QTest::mouseClick(s->row(c.row), Qt::LeftButton, {}, QPoint(4, 4));
        }
        ASSERT_NE(s->selected(), nullptr);
        EXPECT_EQ(s->selected(), s->entries().at(c.row));
        EXPECT_TRUE(s->radio(c.row)->isChecked());
        if (c.row == 0) {
            EXPECT_TRUE(screenshotThemes(window.get(), QStringLiteral("app-connects")));
        }
        QTest::mouseClick(s->checkButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !alive || navigator->currentPage() != s; }));
        EXPECT_EQ(toastsSince(), c.toasts);
        if (c.refusal.isEmpty()) {
            // The default differs from null, so an absent AccountID cannot pass for a new account.
            EXPECT_EQ(connected().value("AccountID", Json("<missing>")), c.accountId);
            EXPECT_EQ(connected().value("RegistrationID", ""), "reg-42");
        } else {
            EXPECT_EQ(connected(), c.accountId);
        }
        EXPECT_EQ(navigator->currentRoute()->name(), QStringLiteral("/home"));
    }
}

} // namespace
} // namespace kxtest
