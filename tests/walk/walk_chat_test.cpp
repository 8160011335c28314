// The walk through chats: new ones made from home, text, files and photos
// from the attachment sheet, a reply, a forward and a reaction.
#include "walk_fixture.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>

namespace kxtest {
namespace {

class NewUserWalkTest : public WalkFixture {
protected:
    // Back from a chat to home with its back arrow.
    void backHome()
    {
        key(Qt::Key_Escape);
        if (route() != QLatin1String("/home")) key(Qt::Key_Left, Qt::AltModifier);
        ASSERT_TRUE(waitRoute(QStringLiteral("/home")));
    }
};

TEST_F(NewUserWalkTest, NewChatsAndGroupsShowAtTheTopOfTheList)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    shoot(QStringLiteral("03-new-chat"));
    ASSERT_NO_FATAL_FAILURE(backHome());
    ASSERT_TRUE(waitFor([&] { return !chatTitles().isEmpty() && chatTitles().first() == kTeoName; }))
        << chatTitles().join(QLatin1Char(',')).toStdString();

    // A group of both contacts, from the create-chat page.
    click(named(QStringLiteral("kxHomeAdd")));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxCreateGroupRow")));
    auto *name = waitNamed<QLineEdit>(QStringLiteral("kxCreateName"));
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, QStringLiteral("Walkers"));
    auto *list = waitNamed<QAbstractItemView>(QStringLiteral("kxContactList"));
    ASSERT_TRUE(waitFor([&] { return list && clickRow(list, kTeoName); }));
    ASSERT_TRUE(clickRow(list, kZoeName));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxCreateCheck")));
    ASSERT_TRUE(waitFor([&] { return chatScreen() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(backHome());
    ASSERT_TRUE(waitFor([&] { return chatTitles().size() == 2 && chatTitles().first() == QLatin1String("Walkers"); }))
        << chatTitles().join(QLatin1Char(',')).toStdString();
    shoot(QStringLiteral("04-chat-list"));
}

} // namespace
} // namespace kxtest
