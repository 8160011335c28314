// The walk through templates: the account's template switches turned on from
// elsewhere, then a message template made and written in, and a form template
// made and filled in from the Forms tab.
#include "walk_fixture.h"

#include "endpoint_handlers.h"
#include "models/form/form_data.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "views/screens/form/form_builder.h"
#include "views/screens/templates/form_template_screens.h"
#include "views/screens/templates/form_templates.h"
#include "views/screens/templates/templates_screen.h"
#include "views/widgets/form/form_container_view.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/object/object_list_tile.h"
#include "views/widgets/pickers/object_pickers.h"
#include "views/widgets/others/choice_check.h"
#include "views/widgets/slidable/slide_me.h"

#include <QTabBar>
#include <QPlainTextEdit>

namespace kxtest {
namespace {

class TemplatesWalkTest : public NewUserWalkTest {
protected:
    void clickTab(const QString &label)
    {
        auto *tabs = waitNamed<QTabBar>(QStringLiteral("kxTemplateTabs"));
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == label) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                QCoreApplication::processEvents();
                return;
            }
        FAIL() << "no tab " << label.toStdString();
    }
    // Whether any conversation on the server holds a message like this.
    template <typename Pred>
    bool serverHolds(Pred pred) const
    {
        for (const auto &entry : server->state().messages.items())
            if (entry.value().is_array())
                for (const Json &m : entry.value())
                    if (m.is_object() && pred(m)) return true;
        return false;
    }
    // The Forms list's row showing `name`.
    QWidget *formRow(kx::FormTemplates *list, const QString &name) const
    {
        for (kx::SlideMe *row : list->rows())
            if (QWidget *title = withText(name, row)) return row->child() ? row->child() : title;
        return nullptr;
    }
};

TEST_F(TemplatesWalkTest, AMessageTemplateIsWrittenInAndAFormTemplateFilledIn)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    // A new account has no templates in its menu.
    auto *menu = named(QStringLiteral("kxAppDrawer"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(withText(QStringLiteral("Templates"), menu), nullptr);
    ASSERT_NO_FATAL_FAILURE(turnOnAccountFunctions(
        {QStringLiteral("MessageTemplate"), QStringLiteral("Form"), QStringLiteral("ObjectTemplate")}));
    ASSERT_NO_FATAL_FAILURE(openFromMenu("Templates", "/templates"));
    auto *screen = waitNamed<kx::TemplatesScreen>(QStringLiteral("kxTemplatesScreen"));
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->tabs()->count() == 3; }));

    // A message template: named, made, and its chat takes the screen's place.
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxTemplatesAdd")));
    ASSERT_TRUE(waitRoute(QStringLiteral("create_message_template")));
    auto *name = waitNamed<QLineEdit>(QStringLiteral("kxCreateName"));
    ASSERT_NE(name, nullptr);
    click(name);
    QTest::keyClicks(name, QStringLiteral("Weekly greeting"));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxCreateCheck")));
    ASSERT_TRUE(waitFor([&] { return chatScreen() != nullptr; }));
    ASSERT_NO_FATAL_FAILURE(typeAndSend(QStringLiteral("Good morning, plot holders")));
    ASSERT_TRUE(waitFor([&] {
        return serverHolds([](const Json &m) {
            return kx::json::readString(m, "Body") == QLatin1String("Good morning, plot holders");
        });
    }));
    ASSERT_TRUE(waitFor([&] { return hasMessage(QStringLiteral("Good morning, plot holders")); }));
    shoot(QStringLiteral("template-chat"));

    // Back on the templates: a form template made from the Forms tab.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitRoute(QStringLiteral("/templates")));
    ASSERT_NO_FATAL_FAILURE(clickTab(QStringLiteral("Forms")));
    auto *forms = waitNamed<kx::FormTemplates>(QStringLiteral("kxFormTemplates"));
    ASSERT_NE(forms, nullptr);
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxTemplatesAdd")));
    ASSERT_TRUE(waitRoute(QStringLiteral("create_form_template")));
    auto *formName = waitNamed<QLineEdit>(QStringLiteral("kxFormTemplateName"));
    ASSERT_NE(formName, nullptr);
    click(formName);
    QTest::keyClicks(formName, QStringLiteral("Plot survey"));
    auto *settings = waitNamed<kx::FormContainerForm>(QStringLiteral("kxFormContainerForm"));
    ASSERT_NE(settings, nullptr);
    click(settings->itemsRow());
    kx::FormItemsSelection *add = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (add = named<kx::FormItemsSelection>(QStringLiteral("kxFormItemsSelection"))) != nullptr; }));
    click(add->row(1)); // Text Box
    click(add->checkAction());
    kx::FormContainerConfig *items = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (items = named<kx::FormContainerConfig>(QStringLiteral("kxFormContainerConfig"))) != nullptr; }));
    ASSERT_EQ(items->cardCount(), 1);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitRoute(QStringLiteral("create_form_template")));
    ASSERT_EQ(settings->container()->formItems.size(), 1);
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxFormTemplateCheck")));
    ASSERT_TRUE(waitRoute(QStringLiteral("/templates")));

    // The server's copy arrives in the list; a click on it opens the form to fill in.
    QWidget *row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = formRow(forms, QStringLiteral("Plot survey"))) != nullptr; }));
    shoot(QStringLiteral("templates-forms"));
    // The list may have made its rows again meanwhile (a theme change, a refresh): the row is found again.
    ASSERT_TRUE(waitFor([&] { return (row = formRow(forms, QStringLiteral("Plot survey"))) != nullptr; }));
    click(row);
    auto *view = waitNamed<kx::FormContainerView>(QString());
    ASSERT_NE(view, nullptr);
    QWidget *field = nullptr;
    ASSERT_TRUE(waitFor([&] { return (field = named<QPlainTextEdit>(QString(), view)) != nullptr; }));
    click(field);
    QTest::keyClicks(field, QStringLiteral("Two beds of beans"));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxFormSubmit")));
    ASSERT_TRUE(waitFor([&] { return toast() == QStringLiteral("Message sent."); }));
    // The answer reached the server as a reply to the template.
    ASSERT_TRUE(waitFor([&] {
        return serverHolds([](const Json &m) {
            return kx::json::readString(m, "TypeID") == QLatin1String("792aded3-d814-4dfb-b8b8-92ba247871f0")
                   && m.dump().find("Two beds of beans") != std::string::npos;
        });
    }));
    shoot(QStringLiteral("form-filled"));

    // In a chat, the composer's "Message Template" entry sends the template made above.
    for (int i = 0; i < 4 && route() != QLatin1String("/home"); ++i) key(Qt::Key_Escape);
    ASSERT_NO_FATAL_FAILURE(backHome());
    ASSERT_NO_FATAL_FAILURE(createChatWith(kTeoName));
    ASSERT_NO_FATAL_FAILURE(clickName(QStringLiteral("kxComposerSheet")));
    ASSERT_TRUE(waitFor([&] { return withText(QStringLiteral("Message Template"), dialog()) != nullptr; }));
    click(withText(QStringLiteral("Message Template"), dialog()));
    kx::ObjectPickers *picker = nullptr;
    ASSERT_TRUE(waitFor([&] {
        picker = dialog() ? qobject_cast<kx::ObjectPickers *>(dialog()->content()) : nullptr;
        return picker && !picker->isLoading();
    }));
    kx::SlideMe *templateRow = nullptr;
    QString templateId;
    for (const auto &o : picker->shown())
        if (o->name == QLatin1String("Weekly greeting")) {
            templateRow = picker->list()->rowWidget(o->objectID);
            templateId = o->objectID;
        }
    ASSERT_NE(templateRow, nullptr);
    click(templateRow->findChild<kx::ObjectListTile *>());
    shoot(QStringLiteral("template-picker"));
    click(picker->confirmButton());
    // The chat tells the server which templates to post in it.
    ASSERT_TRUE(waitFor([&] {
        for (const Json &f : wsServer->clientFrames())
            if (kx::json::readString(f, "TypeID") == QLatin1String("0ad94b8c-f283-4ed6-a055-ae48bd35ac67")
                && kx::json::readString(f, "Body") == QLatin1String("Weekly greeting")
                && f.value("MessageTemplateIDs", Json::array()).dump().find(templateId.toStdString())
                       != std::string::npos)
                return true;
        return false;
    }));
}

} // namespace
} // namespace kxtest
