// Message and bucket templates: the row actions by owner and the "Create
// template" screen against the stand-in server.
#include "conversation_fixture.h"

#include "models/data.h"
#include "models/object_model.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "views/screens/templates/template_lists.h"
#include "endpoint_handlers.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace kxtest;

namespace {

const char *const kTemplateCreate = "6DC171BB-0D56-4B83-837D-CE4612C9A094";

struct TemplateFlagCase {
    const char *name;
    bool bucket;
    bool mine;
    kx::ItemFeatureFlag expected;
};

// Value initialisation clears the fields not named here, so a whole flag can be compared. Sharing,
// tagging and copying stay on for owner and non-owner alike; the four arguments are what ownership
// and kind decide.
kx::ItemFeatureFlag templateFlagOf(bool del, bool edit, bool lock, bool visible)
{
    kx::ItemFeatureFlag f{};
    f.canShare = f.canTag = f.canCopy = true;
    f.canDelete = del;
    f.canEdit = edit;
    f.canLock = lock;
    f.canVisible = visible;
    return f;
}

class TemplateFlagTest : public ConversationFixture, public ::testing::WithParamInterface<TemplateFlagCase> {};

TEST_P(TemplateFlagTest, OnlyTheOwnerDeletesOrChanges)
{
    const TemplateFlagCase &c = GetParam();
    auto object = kx::ObjectModel::empty(QStringLiteral("T1"));
    object->objectTypeID = c.bucket ? QString(kx::ObjectTypes::BucketTemplate) : QString(kx::ObjectTypes::ChatTemplate);
    object->objectOwnerID = c.mine ? QString(kMe) : QString(kBob);
    EXPECT_EQ(kx::templateFeatureFlag(*object, c.bucket), c.expected);
}

// Owning a message template adds deletion alone, while owning a bucket template adds deletion,
// editing, locking and visibility. Without ownership both kinds come out the same, with all four
// off.
INSTANTIATE_TEST_SUITE_P(
    BucketTemplatesTest, TemplateFlagTest,
    ::testing::Values(TemplateFlagCase{"MessageMine", false, true, templateFlagOf(true, false, false, false)},
                      TemplateFlagCase{"MessageOther", false, false, templateFlagOf(false, false, false, false)},
                      TemplateFlagCase{"BucketMine", true, true, templateFlagOf(true, true, true, true)},
                      TemplateFlagCase{"BucketOther", true, false, templateFlagOf(false, false, false, false)}),
    [](const auto &info) { return std::string(info.param.name); });

class MessageTemplatesTest : public ConversationFixture {
protected:
    // The push is spawned, not awaited, and one turn of the event loop follows before the screen
    // is used. Its route carries empty arguments, which the wait for a ConversationID relies on.
    kx::CreateTemplateScreen *pushCreate()
    {
        auto *screen = new kx::CreateTemplateScreen;
        kx::spawn(navigator->push(screen, kx::RouteSettings{QString::fromLatin1(screen->kRouteName), {}}));
        QCoreApplication::processEvents();
        return screen;
    }
    qsizetype templateCreates() const { return server->requestsTo(QString::fromLatin1(kTemplateCreate)).size(); }
};

TEST_F(MessageTemplatesTest, ANewTemplateIsAnnouncedAndItsChatReplacesTheScreen)
{
    QStringList announced;
    QObject::connect(&kx::Registry::instance().bus(), &kx::ChangeBus::listChanged, window.get(),
                     [&](const QString &name) { announced << name; });
    auto *screen = pushCreate();
    // An empty name stops with the field's message.
    QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
    EXPECT_EQ(screen->nameError()->text(), QStringLiteral("Please enter Template Name"));
    EXPECT_EQ(templateCreates(), 0);

    // Two spaces are a name, sent as typed; a double click makes one template.
    screen->nameField()->setText(QStringLiteral("  "));
    QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
    QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
    // The create screen's route has no ConversationID, so a value here means the chat has come on
    // top.
    ASSERT_TRUE(waitFor([&] { return !topArguments().value(QStringLiteral("ConversationID")).toString().isEmpty(); }));
    EXPECT_EQ(templateCreates(), 1);
    const Json body = server->requestsTo(QString::fromLatin1(kTemplateCreate)).last().body;
    EXPECT_EQ(body["Name"], "  ");
    EXPECT_EQ(body["ObjectTypeID"], kx::ss(QString(kx::ObjectTypes::ChatTemplate)));
    EXPECT_TRUE(announced.contains(QStringLiteral("TEMPLATE_LIST")));
    // The server's template list holds it too.
    const QString made = topArguments().value(QStringLiteral("ConversationID")).toString().toLower();
    // The lists are keyed by the lower-case user id, and the new id is lowered too because the
    // search compares text exactly.
    const Json &list = server->state().lists[kx::ss(QString(kMe).toLower())]["TEMPLATE_LIST"];
    EXPECT_TRUE(list.is_array() && std::find(list.begin(), list.end(), kx::ss(made)) != list.end());
    EXPECT_EQ(stack(), (QStringList{"/home", "/chat"}));
}

TEST_F(MessageTemplatesTest, ARefusedTemplateKeepsTheScreen)
{
    endpoints().refuse[QString::fromLatin1(kTemplateCreate)] = QStringLiteral("Offline");
    auto *screen = pushCreate();
    screen->nameField()->setText(QStringLiteral("Greeting"));
    QTest::mouseClick(screen->checkButton(), Qt::LeftButton);
    // The toast has its own fixed wording; the server's "Offline" is not what the user reads.
    EXPECT_TRUE(waitFor([&] { return lastToast() == QStringLiteral("Create Template fail"); }));
    EXPECT_EQ(stack(), (QStringList{"/home", "create_message_template"}));
    // The button works again after the refusal, so the user can retry with the name still on
    // screen.
    EXPECT_TRUE(screen->checkButton()->isEnabled());
    endpoints().refuse.clear();
}

} // namespace
