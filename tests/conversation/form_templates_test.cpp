// Form templates: which messages the list shows and what the create and
// edit screens send.
#include "conversation_fixture.h"

#include "models/form/form_data.h"
#include "models/message_model.h"
#include "views/screens/templates/form_template_screens.h"
#include "views/screens/templates/form_templates.h"

#include <QLineEdit>

using namespace kxtest;

namespace {

kx::MessageModelPtr formTemplateMessage(const char *id, const char *body, const char *name,
                                        const char *type = "457d1d4f-c982-4caf-bcc4-4b435860efa3")
{
    Json m = Json::object();
    m["MessageID"] = id;
    m["ConversationID"] = "c1";
    m["Body"] = body;
    m["TypeID"] = type;
    m["BodyType"] = type;
    if (name) m["FormName"] = name;
    m["FormItems"] = Json::array();
    m["Extra"] = "kept";
    return kx::MessageModel::fromJson(m);
}

TEST(FormTemplatesTest, NoticesAreHiddenAndTheNameFilterIgnoresCase)
{
    const std::vector<kx::MessageModelPtr> messages{
        formTemplateMessage("m3", "Form", "My form"),
        formTemplateMessage("m2", "Plain body", nullptr),
        formTemplateMessage("m1", "Conversation created", nullptr, "28639c8d-0e09-4a43-9dde-c604d4648871"),
    };
    const auto ids = [](const QList<kx::MessageModelPtr> &rows) {
        QStringList out;
        for (const auto &m : rows) out << m->messageID;
        return out;
    };
    EXPECT_EQ(ids(kx::formTemplateRows(messages, QString())), (QStringList{"m3", "m2"}));
    EXPECT_EQ(ids(kx::formTemplateRows(messages, QStringLiteral("FOR"))), (QStringList{"m3"}));
    // A template without "FormName" goes by its body.
    EXPECT_EQ(ids(kx::formTemplateRows(messages, QStringLiteral("plain"))), (QStringList{"m2"}));
    EXPECT_EQ(kx::formTemplateName(*messages[1]), QStringLiteral("Plain body"));
}

class FormTemplateScreensTest : public ConversationFixture {};

TEST_F(FormTemplateScreensTest, EditResendsTheStoredMapWithTheContainerOverlaid)
{
    auto message = formTemplateMessage("m9", "Form", "Old name");
    kx::EditFormScreen screen(message);
    EXPECT_EQ(screen.nameField()->text(), QStringLiteral("Old name"));
    screen.nameField()->setText(QStringLiteral("  New name "));
    const Json map = screen.editedMap();
    EXPECT_EQ(map["MessageID"], "m9");
    EXPECT_EQ(map["ConversationID"], "c1");
    EXPECT_EQ(map["Extra"], "kept");
    EXPECT_EQ(map["FormName"], "New name");
    EXPECT_EQ(map["Body"], "Form");
    EXPECT_EQ(map["TypeID"], "457d1d4f-c982-4caf-bcc4-4b435860efa3");
    EXPECT_EQ(map["FormSubmitButtonLabel"], "Submit");
    EXPECT_FALSE(map.contains("AuthToken"));
}

TEST_F(FormTemplateScreensTest, CreateBuildsAFormMessageWithTheTrimmedName)
{
    kx::CreateFormScreen screen;
    screen.nameField()->setText(QStringLiteral(" Survey "));
    const Json map = screen.templateMap();
    EXPECT_EQ(map["FormName"], "Survey");
    EXPECT_EQ(map["Body"], "Form");
    EXPECT_EQ(map["TypeID"], "457d1d4f-c982-4caf-bcc4-4b435860efa3");
    EXPECT_TRUE(map.contains("FormItems"));
}

} // namespace
