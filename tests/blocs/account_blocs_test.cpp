// The account holders against the stand-in server: the account lists and
// the switch to an organisation (token, user, stores, welcome), the removal
// of a switched-to account, and the creation of an organisation.
#include "../helpers/helper_fixture.h"

#include "blocs/account/business_create_bloc.h"
#include "blocs/account/switch_account_bloc.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "platform/box_store.h"
#include "providers/api/api_result.h"
#include "providers/api/endpoint_guid.h"
#include "services/hive_service.h"
#include "test_util.h"

using namespace kxtest;
using namespace kx;

namespace {

class AccountBlocs : public HelperFixture {
protected:
    void SetUp() override
    {
        HelperFixture::SetUp();
        if (HasFatalFailure()) return;
        // The stores a switch opens live in the temporary folder.
        BoxStore::reset();
        HiveService::configure({dir.filePath(QStringLiteral("documents")), QStringLiteral("1.0.0+1"), false});
        await(HiveService::initService());
        server->state().user(kMe)->name = QStringLiteral("Me");
    }
    void TearDown() override
    {
        HiveService::reset();
        HelperFixture::TearDown();
    }

    // An organisation I own, made through the form's holder.
    QString createOrganisation(const QString &name)
    {
        BusinessCreateBloc bloc;
        EXPECT_TRUE(await(bloc.create(name, QStringLiteral("Bread daily"))));
        for (const auto &[id, owner] : endpoints().accountOwner)
            if (owner == kMe && server->state().user(id)->name == name) return id;
        return {};
    }

    // Welcome frames the server received, by the token they carried.
    QStringList welcomeTokens() const
    {
        QStringList out;
        for (const auto &f : server->wsFrames()) {
            const Json m = json::parse(f.text);
            if (json::readString(m, "Event") == QLatin1String("version")) out << json::readString(m, "AuthToken");
        }
        return out;
    }

    // Waits until the loads that a switch or a hand-back starts without
    // waiting (access list, moments, contacts, notification conversation)
    // have their answers, so that none of them outlives the test.
    bool settled(qsizetype from)
    {
        namespace G = EndpointGuid;
        const QStringList loads{QString::fromLatin1(G::General::accessListAccessRequest),
                                QString::fromLatin1(G::Object::checkNewMomentRequest),
                                QString::fromLatin1(G::Object::getObjectsOfListRequest),
                                QString::fromLatin1(G::Chat::getConversation)};
        const bool answered = waitFor([&] {
            QStringList seen;
            const auto &all = server->requests();
            for (qsizetype i = from; i < all.size(); ++i) {
                if (all[i].status == 0) return false;
                seen << all[i].endpoint.toUpper();
            }
            for (const QString &load : loads)
                if (!seen.contains(load.toUpper())) return false;
            return true;
        });
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
        return answered;
    }

    static QStringList ids(const QList<ObjectModelPtr> &list)
    {
        QStringList out;
        for (const auto &o : list) out << o->objectID;
        return out;
    }
};

} // namespace

TEST_F(AccountBlocs, CreatingAnOrganisationAnswersWhetherTheServerMadeIt)
{
    struct Case {
        const char *name;
        QString orgName;
        bool made;
        QString toast;
    } cases[] = {
        {"made", QStringLiteral("Bakery Ltd"), true, QStringLiteral("Create organization success")},
        {"refused: the form stays for another try", QStringLiteral("   "), false, QStringLiteral("Name is required")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BusinessCreateBloc bloc;
        std::vector<bool> loading;
        bloc.viewState().subscribe([&](const BusinessCreateViewState &s) { loading.push_back(s.loading); });
        const size_t before = endpoints().accountOwner.size();
        EXPECT_EQ(await(bloc.create(c.orgName, QStringLiteral("Bread daily"))), c.made);
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(endpoints().accountOwner.size(), before + (c.made ? 1 : 0));
        // A refusal lets the form go again; a success closes it as it is.
        EXPECT_EQ(loading, c.made ? (std::vector{false, true}) : (std::vector{false, true, false}));
        EXPECT_EQ(bloc.current().loading, c.made);
        advance(2000);
    }
    // The new account is in the object cache at once.
    const QString org = endpoints().accountOwner.begin()->first;
    EXPECT_NE(objects().get(org), nullptr);
}

TEST_F(AccountBlocs, TheListsLoadAndASwitchHandsTheAppToTheOtherAccount)
{
    const QString org = createOrganisation(QStringLiteral("Bakery Ltd"));
    ASSERT_FALSE(org.isEmpty());
    ASSERT_TRUE(connectAndWait());

    SwitchAccountBloc bloc;
    std::vector<bool> loading;
    bloc.stream().subscribe([&](bool v) { loading.push_back(v); });
    EXPECT_TRUE(bloc.owningAccounts().isEmpty());

    // Asking for the account in use lists and changes nothing else.
    await(bloc.loadSwitchEnabledAccount());
    EXPECT_EQ(loading, (std::vector{false, true, false}));
    EXPECT_EQ(ids(bloc.owningAccounts()), (QStringList{kMe, org}));
    EXPECT_TRUE(bloc.sharedAccounts().isEmpty());
    ASSERT_NE(bloc.authAccount(), nullptr);
    EXPECT_EQ(bloc.authAccount()->objectID, kMe);
    EXPECT_EQ(Data::authInfo()->token, token);
    EXPECT_EQ(Data::user()->objectID, kMe);
    // A second load shows no loading state: the lists are there.
    loading.clear();
    await(bloc.loadSwitchEnabledAccount());
    EXPECT_EQ(loading, (std::vector{false}));

    const qsizetype beforeSwitch = server->requests().size();
    await(bloc.switchAccount(org));
    ASSERT_TRUE(settled(beforeSwitch));
    EXPECT_EQ(Data::user()->objectID, org);
    const QString switched = Data::authInfo()->token;
    // The first load after the switch stores the identity with its token.
    ASSERT_TRUE(waitFor([&] { return await(application().getAuthInfo()).token == switched; }));
    ASSERT_NE(server->state().userByToken(switched), nullptr);
    EXPECT_EQ(server->state().userByToken(switched)->id, org);
    // The person stays the identity's user; the socket greets with the new token.
    EXPECT_EQ(Data::authInfo()->uid, kMe);
    EXPECT_TRUE(waitFor([&] { return welcomeTokens().contains(switched); }));
    // The object cache now keeps the organisation's boxes.
    EXPECT_EQ(ObjectService::boxSuffix(), org);
    EXPECT_TRUE(objects().isOpen());
    // The next load shows the loading state and fetches both lists again.
    EXPECT_TRUE(bloc.owningAccounts().isEmpty());
    loading.clear();
    await(bloc.loadSwitchEnabledAccount());
    EXPECT_EQ(loading, (std::vector{true, false}));

    // An account the server will not switch to leaves the lists empty, silently.
    await(bloc.switchAccount(QStringLiteral("0badacc0-0000-4000-8000-000000000000")));
    EXPECT_TRUE(bloc.owningAccounts().isEmpty());
    EXPECT_TRUE(bloc.sharedAccounts().isEmpty());
    EXPECT_EQ(Data::authInfo()->token, switched);
}

TEST_F(AccountBlocs, RemovingASwitchedToAccountHandsBackToTheOwnAccount)
{
    const QString org = createOrganisation(QStringLiteral("Bakery Ltd"));
    ASSERT_FALSE(org.isEmpty());
    SwitchAccountBloc bloc;
    qsizetype before = server->requests().size();
    await(bloc.switchAccount(org));
    ASSERT_TRUE(settled(before));
    ASSERT_EQ(Data::user()->objectID, org);
    const QString switched = Data::authInfo()->token;
    ASSERT_TRUE(waitFor([&] { return await(application().getAuthInfo()).token == switched; }));

    before = server->requests().size();
    const APIResult removed = await(SwitchAccountBloc::removeAccount(false));
    ASSERT_TRUE(settled(before));
    ASSERT_TRUE(removed.success) << removed.message.toStdString();
    EXPECT_EQ(server->state().user(org), nullptr);
    const QString own = Data::authInfo()->token;
    ASSERT_NE(server->state().userByToken(own), nullptr);
    EXPECT_EQ(server->state().userByToken(own)->id, kMe);
    EXPECT_EQ(Data::user()->objectID, kMe);
    EXPECT_EQ(await(application().getAuthInfo()).token, own);

    // An answer without a token cannot hand back: the failure says why.
    server->setHandler(QString::fromLatin1(EndpointGuid::User::removeAccountRequest), TestServer::Access::User,
                       [](TestServer::Call &) {
                           return TestServer::ok(Json{{"Settings", ""}});
                       });
    const APIResult noToken = await(SwitchAccountBloc::removeAccount(false));
    EXPECT_FALSE(noToken.success);
    EXPECT_TRUE(noToken.message.startsWith(QStringLiteral("Server don't send data auth token: ")))
        << noToken.message.toStdString();
    EXPECT_EQ(Data::authInfo()->token, own);

    // The own account: the server's answer as it is, nothing changed here.
    const APIResult main = await(SwitchAccountBloc::removeAccount(true));
    EXPECT_TRUE(main.success);
    EXPECT_EQ(Data::authInfo()->token, own);
    EXPECT_EQ(Data::user()->objectID, kMe);
}
