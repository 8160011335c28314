// The walk through a shared group: "Garden club", which the demo shares
// with every newcomer as an admin, gets two members from its details, a new
// name, and two of its messages forwarded at once.
#include "walk_fixture.h"

#include "blocs/conversation/conversation_view_bloc.h"
#include "handler_util.h"
#include "views/screens/conversation/chat_view_detail_screen.h"

namespace kxtest {
namespace {

const QString kWalkGardenClub = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d501");
const QString kWalkHanako = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e04");
const QString kWalkDmitry = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e07");

class SharedGroupWalkTest : public NewUserWalkTest {
protected:
    void SetUp() override
    {
        NewUserWalkTest::SetUp();
        if (HasFatalFailure()) return;
        // Two more friends in the address book, neither of them in the club yet.
        for (const char *phone : {"+1 555 0103", "+1 555 0106"})
            contacts.entries.push_back(
                Json{{"phones", Json::array({Json{{"value", phone}}})}, {"emails", Json::array()}});
    }

    QStringList clubMembers() const
    {
        QStringList out;
        const Json *c = kx::testserver::util::findConversation(server->state(), kWalkGardenClub);
        if (!c) return out;
        for (const Json &j : c->value("Joins", Json::array())) out << kx::json::readString(j, "JoinerID").toLower();
        return out;
    }
    const Json *club() const { return kx::testserver::util::findObject(server->state(), kWalkGardenClub); }
};

TEST_F(SharedGroupWalkTest, GardenClubGetsTwoMembersANewNameAndTwoMessagesForwarded)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    // A chat with Zoë to forward into later.
    ASSERT_NO_FATAL_FAILURE(createChatWith(kZoeName));
    ASSERT_NO_FATAL_FAILURE(backHome());

    // The club is on the newcomer's chat list.
    ASSERT_TRUE(waitFor([&] { return chatRow(QStringLiteral("Garden club")) != nullptr; }))
        << chatTitles().join(QStringLiteral(", ")).toStdString();
    click(chatRow(QStringLiteral("Garden club")));
    ASSERT_TRUE(waitFor([&] { return chatScreen() != nullptr; }));

    // Its details, from the chat's title.
    auto *title = waitNamed<QLabel>(QStringLiteral("kxChatTitle"));
    ASSERT_NE(title, nullptr);
    click(title->parentWidget());
    ASSERT_TRUE(waitRoute(QStringLiteral("group_view")));
    // Its members come from the server first.
    ASSERT_TRUE(waitFor([&] {
        auto *details = qobject_cast<kx::ChatViewDetailScreen *>(kx::Registry::instance().navigator()->currentPage());
        return details && details->bloc()->conversation();
    }));
    auto *add = waitNamed(QStringLiteral("kxDetailAddMembers"));
    ASSERT_NE(add, nullptr);
    click(add);
    kx::ObjectShareScreen *chooser = nullptr;
    ASSERT_TRUE(waitFor([&] { return (chooser = openChooser(window.get())) != nullptr; }));
    EXPECT_NE(withText(QStringLiteral("Add members"), dialog()), nullptr);
    // The members already in are not offered.
    EXPECT_EQ(chooserRow(chooser, kTeoName), nullptr);
    ASSERT_TRUE(waitFor([&] { return tapChooserRow(chooser, QStringLiteral("山田 花子")); }));
    ASSERT_TRUE(tapChooserRow(chooser, QStringLiteral("Дмитрий Орлов")));
    shoot(QStringLiteral("15-club-add-members"));
    confirmChooser(chooser);
    ASSERT_TRUE(waitFor([&] {
        const QStringList members = clubMembers();
        return members.contains(kWalkHanako) && members.contains(kWalkDmitry);
    })) << clubMembers().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(waitFor([&] { return toast() == QLatin1String("Add member success"); })) << toast().toStdString();
    // The toast has gone by.
    advance(std::chrono::seconds(10));
    QCoreApplication::processEvents();

    // Its settings: a group's details offer its name (the general settings
    // are a channel's).
    EXPECT_EQ(named(QStringLiteral("kxDetailSettings")), nullptr);
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxDetailRename")));
    auto *name = waitNamed<QLineEdit>(QStringLiteral("kxRenameField"));
    ASSERT_NE(name, nullptr);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Garden club 2027"));
    shoot(QStringLiteral("16-club-rename"));
    ASSERT_NO_FATAL_FAILURE(click(named(QStringLiteral("kxDialogConfirm"), dialog())));
    ASSERT_TRUE(waitFor([&] { return kx::json::readString(*club(), "Name") == QLatin1String("Garden club 2027"); }));
    ASSERT_TRUE(waitFor([&] {
        auto *title = named<QLabel>(QStringLiteral("kxDetailTitle"));
        return dialog() == nullptr && title && title->text() == QLatin1String("Garden club 2027");
    }));
    advance(std::chrono::seconds(10));
    QCoreApplication::processEvents();

    // Back in the chat: two messages, both chosen and forwarded to Zoë.
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxDetailBack")));
    ASSERT_TRUE(waitFor([&] { return chatScreen() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(typeAndSend(QStringLiteral("Seeds on Saturday")));
    ASSERT_NO_FATAL_FAILURE(typeAndSend(QStringLiteral("Bring gloves")));
    ASSERT_TRUE(waitFor([&] {
        const QStringList bodies = serverBodiesWith(kWalkGardenClub);
        return bodies.contains(QStringLiteral("Seeds on Saturday")) && bodies.contains(QStringLiteral("Bring gloves"));
    }));
    ASSERT_TRUE(waitFor([&] { return messageRow(QStringLiteral("Bring gloves")).isValid(); }));
    ASSERT_NO_FATAL_FAILURE(rightClickMessage(QStringLiteral("Seeds on Saturday")));
    QWidget *select = named(QStringLiteral("kxMessageSelect"));
    ASSERT_NE(select, nullptr);
    ASSERT_TRUE(
        waitFor([&] { return clickRow(select->findChild<QAbstractItemView *>(), QStringLiteral("Bring gloves")); }));
    auto *count = named<QLabel>(QStringLiteral("kxMessageSelectTitle"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), QStringLiteral("2 selected"));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxSelectShare")));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxDialogConfirm"))); // "Apply to 2 selected items ?"
    ASSERT_TRUE(waitFor([&] { return (chooser = openChooser(window.get())) != nullptr; }));
    EXPECT_NE(withText(QStringLiteral("Share with"), dialog()), nullptr);
    ASSERT_TRUE(waitFor([&] { return tapChooserRow(chooser, kZoeName); }));
    shoot(QStringLiteral("17-club-forward-pick"));
    confirmChooser(chooser);
    ASSERT_TRUE(waitFor([&] { return toast() == QLatin1String("Messages forwarded."); })) << toast().toStdString();
    ASSERT_TRUE(waitFor([&] {
        const QStringList bodies = serverBodiesWith(kZoeId);
        return bodies.contains(QStringLiteral("Seeds on Saturday")) && bodies.contains(QStringLiteral("Bring gloves"));
    }));
    shoot(QStringLiteral("18-club-forwarded"));
}

} // namespace
} // namespace kxtest
