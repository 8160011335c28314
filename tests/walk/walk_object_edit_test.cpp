// The walk through the edit and create screens: the side menu's profile entry
// opens the user's own object in the combined editor, where a new name
// reaches the server; a chat's attachment sheet makes a bucket and sends it.
#include "walk_fixture.h"

#include "blocs/object/object_view_bloc.h"
#include "handler_util.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "views/screens/objects/components/object_combine_edit.h"
#include "views/screens/objects/object_create.h"
#include "views/screens/objects/object_edit.h"

#include <QLineEdit>

namespace kxtest {
namespace {

TEST_F(NewUserWalkTest, TheProfileEntryEditsTheOwnNameOnTheServer)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Profile", "/object_edit"));
    auto *edit = waitNamed<kx::ObjectCombineEdit>(QStringLiteral("kxObjectCombineEdit"));
    ASSERT_NE(edit, nullptr);
    auto *screen = qobject_cast<kx::ObjectEditScreen *>(edit->parentWidget());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->editor(), kx::ObjectEditPlan::Editor::Combine);
    ASSERT_NE(screen->bloc(), nullptr);
    EXPECT_EQ(screen->bloc()->objectID(), kx::Data::user()->objectID);
    // The pencil beside the name above the board opens the name dialog.
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxTileViewNameEdit")));
    auto *field = waitNamed<QLineEdit>(QStringLiteral("kxTileNameField"));
    ASSERT_NE(field, nullptr);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("  Nova Gardener "));
    shoot(QStringLiteral("object-edit-name"));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxDialogConfirm")));
    const QString me = kx::Data::user()->objectID;
    ASSERT_TRUE(waitFor([&] {
        const Json *o = kx::testserver::util::findObject(server->state(), me);
        return o && o->value("Name", std::string()) == "Nova Gardener";
    }));
    ASSERT_TRUE(waitFor([&] { return screen->frameOptions().title == QStringLiteral("Nova Gardener"); }));
    shoot(QStringLiteral("object-edit-profile"));
    ASSERT_NO_FATAL_FAILURE(backHome());
}

TEST_F(NewUserWalkTest, TheComposersBucketEntrySendsTheNewBucket)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    kx::Data::userSettings()->accountFunctions.contentBucket = true;
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    const QString chat = chatScreen() ? conversationWith(kTeoId) : QString();
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxComposerSheet")));
    ASSERT_TRUE(waitFor([&] { return withText(QStringLiteral("Bucket"), dialog()) != nullptr; }));
    click(withText(QStringLiteral("Bucket"), dialog()));
    // Without the template switch it creates at once, then shows the bucket's editor.
    ASSERT_TRUE(waitRoute(QStringLiteral("/object_edit")));
    ASSERT_NO_FATAL_FAILURE(backHome());
    ASSERT_FALSE(chat.isEmpty() && conversationWith(kTeoId).isEmpty());
    // The bucket went to the chat as a message of its own.
    ASSERT_TRUE(waitFor([&] {
        const auto &messages = server->state().messages;
        const auto list = messages.find(kx::ss(conversationWith(kTeoId).toLower()));
        if (list == messages.end() || !list->is_array()) return false;
        for (const Json &m : *list)
            if (m.dump().find("New Bucket") != std::string::npos) return true;
        return false;
    }));
}

} // namespace
} // namespace kxtest
