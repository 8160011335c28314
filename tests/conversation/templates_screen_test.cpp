// The templates screen: its tabs by the account's switches, the tab it
// starts on, its report, the filter across tabs and the create actions.
#include "conversation_fixture.h"

#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "views/screens/templates/form_templates.h"
#include "views/screens/templates/template_lists.h"
#include "views/screens/templates/templates_screen.h"
#include "views/widgets/others/filter_field.h"
#include "handler_util.h"
#include "providers/api/endpoint_guid.h"
#include "blocs/object_list/object_list_bloc.h"
#include "views/lists/object_list_model.h"
#include "views/widgets/list_view/list_view_object.h"
#include "views/widgets/others/refresh_loading.h"
#include "config/config.h"
#include "models/form/form_data.h"
#include "endpoint_handlers.h"
#include "screenshots.h"
#include "server_state.h"
#include "views/screens/templates/form_template_screens.h"
#include "views/widgets/form/form_container_view.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace kxtest;

namespace {

// Tests the templates screen in two layers. The tab plan is computed from the account's switches
// alone, so its table needs no window or server; the other tests open the real screen through its
// route, with the switches built here stored as the user's settings beforehand. From there they
// click tabs, type in the filter, refresh and start the create actions, then look at the screen's
// frame options, the route stack or the server's requests. The settings are process-wide, so they
// must be set before the screen opens and are cleared after each test.
std::shared_ptr<kx::UserSetting> templateSwitches(bool messages, bool forms, bool buckets, bool tags = false)
{
    auto settings = std::make_shared<kx::UserSetting>();
    settings->accountFunctions.messageTemplate = messages;
    settings->accountFunctions.form = forms;
    settings->accountFunctions.objectTemplate = buckets;
    settings->accountFunctions.tagFilter = tags;
    return settings;
}

// The three switches and the requested tab go in; the labels, the index after clamping and the
// reported screen are expected out.
struct TemplateTabsCase {
    const char *name;
    bool messages, forms, buckets;
    int initial;
    QStringList tabs;
    int index;
    kx::SCREEN screen;
};

class TemplateTabsTest : public ::testing::TestWithParam<TemplateTabsCase> {};

TEST_P(TemplateTabsTest, TabsFollowTheSwitchesAndTheIndexIsClamped)
{
    const TemplateTabsCase &c = GetParam();
    const auto settings = templateSwitches(c.messages, c.forms, c.buckets);
    // The plan is built from a raw pointer, so the shared settings are held in a local for the
    // whole test.
    const kx::TemplatesPlan plan = kx::TemplatesPlan::fromSettings(settings.get(), c.initial);
    QStringList labels;
    for (kx::TemplateKind kind : plan.tabs) labels << kx::TemplatesPlan::label(kind);
    EXPECT_EQ(labels, c.tabs);
    EXPECT_EQ(plan.index, c.index);
    EXPECT_EQ(plan.screen(), c.screen);
}

using S = kx::SCREEN;
// The requested index is cut to the tabs that exist: "NoFormSwitch" asks for 2 but has two tabs,
// giving 1, and "OnlyMessages" asks for 5 and gets 0. Forms appear only together with messages, so
// "FormNeedsMessages" is left with buckets. With no tabs at all the index is 0 and the reported
// screen falls back to FORM_LIST, the same value the Messages tab reports.
INSTANTIATE_TEST_SUITE_P(
    TemplatesScreenTest, TemplateTabsTest,
    ::testing::Values(
        TemplateTabsCase{"All", true, true, true, 0, {"Messages", "Forms", "Buckets"}, 0, S::FORM_LIST},
        TemplateTabsCase{
            "AllOnBuckets", true, true, true, 2, {"Messages", "Forms", "Buckets"}, 2, S::BUCKET_TEMPLATE_LIST},
        TemplateTabsCase{"FormNeedsMessages", false, true, true, 0, {"Buckets"}, 0, S::BUCKET_TEMPLATE_LIST},
        TemplateTabsCase{"NoFormSwitch", true, false, true, 2, {"Messages", "Buckets"}, 1, S::BUCKET_TEMPLATE_LIST},
        TemplateTabsCase{"OnlyMessages", true, false, false, 5, {"Messages"}, 0, S::FORM_LIST},
        TemplateTabsCase{"None", false, false, false, 1, {}, 0, S::FORM_LIST}),
    [](const auto &info) { return std::string(info.param.name); });

class TemplatesScreenTest : public ConversationFixture {
protected:
    // The settings live in static data and would carry over into the next test, so they go before
    // the base class takes the rest down.
    void TearDown() override
    {
        kx::Data::setUserSettings(nullptr);
        ConversationFixture::TearDown();
    }
    // The tab travels as the route's argument and is clamped like the plan's index. The wait's
    // result is not returned; if the screen never gets on top the cast gives null, which is why
    // callers assert the pointer first.
    kx::TemplatesScreen *open(int tab)
    {
        kx::spawn(navigator->pushNamed(QStringLiteral("/templates"), tab));
        waitFor([&] { return qobject_cast<kx::TemplatesScreen *>(here()) != nullptr; });
        return qobject_cast<kx::TemplatesScreen *>(here());
    }
    // Clicks the middle of the tab as a user would, so the tab bar's own signals run. The index
    // counts the tabs shown, not the template kinds: with forms off, buckets are at 1.
    void clickTab(kx::TemplatesScreen *screen, int index)
    {
        QTabBar *tabs = screen->tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }
};

TEST_F(TemplatesScreenTest, TheBucketCreateActionOpensTheBucketTemplateScreen)
{
    kx::Data::setUserSettings(templateSwitches(true, false, true));
    auto *screen = open(2);
    ASSERT_TRUE(screen);
    // Forms are off, so the requested 2 lands on index 1, which is the buckets tab.
    EXPECT_EQ(screen->tabs()->count(), 2);
    EXPECT_EQ(screen->tabs()->currentIndex(), 1);
    EXPECT_EQ(screen->frameOptions().screen, kx::SCREEN::BUCKET_TEMPLATE_LIST);
    ASSERT_EQ(screen->frameOptions().navigationItems.size(), 1);
    EXPECT_EQ(screen->frameOptions().navigationItems.front().icon, kx::MdiIcons::pail_plus_outline);
    screen->navigationItemTapped(QStringLiteral("create_template"));
    ASSERT_TRUE(waitFor([&] { return stack().last() == QStringLiteral("/object_create"); }));
    EXPECT_EQ(topArguments().value(QStringLiteral("ObjectTypeID")).toString(),
              QString(kx::ObjectTypes::BucketTemplate));
    // The create screen is shared with other objects, so the route must carry the flag as well as
    // the bucket template type.
    EXPECT_TRUE(topArguments().value(QStringLiteral("IsBucketTemplate")).toBool());
}

TEST_F(TemplatesScreenTest, ATabChangeFiltersAgainAndFormsHaveNoTagButton)
{
    kx::Data::setUserSettings(templateSwitches(true, true, true, true));
    auto *screen = open(0);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->frameOptions().screen, kx::SCREEN::FORM_LIST);
    ASSERT_TRUE(screen->filterField()->tagButton());
    EXPECT_TRUE(screen->filterField()->tagButton()->isVisible());
    // The text is typed while Messages is showing and is expected in Forms after the switch,
    // because one filter field serves the whole screen.
    QTest::keyClicks(screen->filterField()->edit(), QStringLiteral("abc"));
    clickTab(screen, 1);
    EXPECT_EQ(screen->plan().current(), kx::TemplateKind::Forms);
    ASSERT_TRUE(screen->forms());
    EXPECT_EQ(screen->forms()->filterText(), QStringLiteral("abc"));
    // The button is hidden here, not removed: the Buckets tab shows it again below.
    EXPECT_FALSE(screen->filterField()->tagButton()->isVisible());
    clickTab(screen, 2);
    EXPECT_EQ(screen->frameOptions().screen, kx::SCREEN::BUCKET_TEMPLATE_LIST);
    EXPECT_TRUE(screen->filterField()->tagButton()->isVisible());
}

TEST_F(TemplatesScreenTest, TheMessageCreateActionOpensCreateTemplate)
{
    kx::Data::setUserSettings(templateSwitches(true, true, false));
    auto *screen = open(0);
    ASSERT_TRUE(screen);
    // Asking for value(0) gives an empty entry when there are no actions, so a missing button
    // fails the next assertion instead of reading past the list.
    auto *add = qobject_cast<QToolButton *>(screen->frameOptions().appBarActions.value(0).data());
    ASSERT_TRUE(add);
    add->click();
    ASSERT_TRUE(waitFor([&] { return stack().last() == QStringLiteral("create_message_template"); }));
}

// A template tab asks the server again when refreshed: by the refresh
// button, by F5 in its list, and by F5 on an empty tab clicked on, which has
// nothing else to take the focus. The ring turns until the list is back.
TEST_F(TemplatesScreenTest, ATemplateTabReloadsWhenRefreshed)
{
    enum class By { Button, KeyInList, KeyOnPage };
    // One refresh to try: the tab, the server list behind it, the type of its templates, how many
    // are listed before the refresh and how the refresh is asked for.
    struct Case {
        const char *name;
        int tab;
        const char *list;
        QString type;
        int listed;
        By by;
    };
    const QString chats = kx::ObjectTypes::ChatTemplate;
    const QString buckets = kx::ObjectTypes::BucketTemplate;
    // The buckets' cases share their list: the first leaves one template.
    const Case cases[] = {
        {"messages from empty by the button", 0, "TEMPLATE_LIST", chats, 0, By::Button},
        {"buckets from empty by F5 on the page", 1, "BUCKET_TEMPLATE_LIST", buckets, 0, By::KeyOnPage},
        {"buckets from listed by F5 in the list", 1, "BUCKET_TEMPLATE_LIST", buckets, 1, By::KeyInList},
    };
    // With forms off the buckets are tab 1, which the table's tab numbers depend on.
    kx::Data::setUserSettings(templateSwitches(true, false, true));
    const std::string me = kx::ss(QString(kMe).toLower());
    for (const Case &c : cases) {
        // Each case starts from an empty server list and then adds what it needs. Otherwise the
        // second bucket case would add the id ending in 100000000000 a second time.
        server->state().lists[me][c.list] = Json::array();
        auto add = [&](int n) {
            // The last group is the tab digit followed by the number padded to eleven digits, so
            // tab 1 and number 0 give 100000000000. The digit keeps message and bucket ids apart.
            const QString id =
                QStringLiteral("7e000000-0000-4000-8000-%1%2").arg(c.tab).arg(n, 11, 10, QLatin1Char('0'));
            // The list holds ids only, so the object itself must be stored as well for the row to
            // have something to load.
            server->state().objects[id.toStdString()] =
                kx::testserver::util::newObject(id, c.type, QString(kMe).toLower(), QStringLiteral("T%1").arg(n));
            server->state().lists[me][c.list].push_back(kx::ss(id));
        };
        for (int i = 0; i < c.listed; ++i) add(i);
        auto *screen = open(c.tab);
        ASSERT_TRUE(screen) << c.name;
        kx::TemplateList *tab = c.tab == 0 ? screen->messages() : screen->buckets();
        ASSERT_TRUE(tab) << c.name;
        // The first load has to be over before the rows are counted; a late answer could also be
        // mistaken for the refresh's result.
        ASSERT_TRUE(waitFor([&] { return !tab->bloc()->isLoadingPage(); })) << c.name;
        QCoreApplication::processEvents();
        EXPECT_EQ(tab->model()->rowCount(), c.listed) << c.name;
        EXPECT_EQ(tab->emptyLabel()->isVisible(), c.listed == 0) << c.name;
        if (c.listed == 0) {
            EXPECT_EQ(tab->emptyLabel()->text(), QStringLiteral("No data")) << c.name;
        }
        ASSERT_TRUE(tab->listLoading()->refreshButton()->isVisible()) << c.name;

        // Added after the first load, so the row can only show up if the tab really asks again.
        // With one template listed, T1 joins T0.
        add(c.listed);
        // Counted just before the refresh, so that the comparison with asked + 1 covers this
        // refresh alone and would catch a doubled request.
        const qsizetype asked =
            server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Object::getObjectsOfListRequest)).size();
        if (c.by == By::Button) {
            QTest::mouseClick(tab->listLoading()->refreshButton(), Qt::LeftButton);
        } else {
            // Qt has a focus widget only while one of the application's windows is active, so the
            // key cases wait for that.
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << c.name;
            // The list's view is given the focus directly. On the empty page the click has to
            // bring the focus into the tab by itself, which is the behaviour under test.
            if (c.by == By::KeyInList)
                tab->list()->view()->setFocus();
            else
                QTest::mouseClick(tab->emptyLabel(), Qt::LeftButton);
            // The key goes to whatever holds the focus, after checking that this is the tab or
            // something inside it. Sending it straight to the tab would hide a focus that went
            // elsewhere.
            QWidget *focused = QApplication::focusWidget();
            ASSERT_TRUE(focused && (focused == tab || tab->isAncestorOf(focused))) << c.name;
            QTest::keyClick(focused, Qt::Key_F5);
        }
        // Looked at straight after the click or key, before the test waits for the server's
        // answer.
        EXPECT_TRUE(tab->listLoading()->isRefreshing()) << c.name;
        advance(1);
        ASSERT_TRUE(waitFor([&] { return tab->model()->rowCount() == c.listed + 1; })) << c.name;
        EXPECT_TRUE(waitFor([&] { return !tab->listLoading()->isRefreshing(); })) << c.name;
        EXPECT_FALSE(tab->emptyLabel()->isVisible()) << c.name;
        EXPECT_EQ(server->requestsTo(QString::fromLatin1(kx::EndpointGuid::Object::getObjectsOfListRequest)).size(),
                  asked + 1)
            << c.name;
        // The next case needs a fresh screen. If this one stayed on top, open() would find it at
        // once and return it with the old tab.
        navigator->pop();
        ASSERT_TRUE(waitFor([&] { return qobject_cast<kx::TemplatesScreen *>(here()) == nullptr; })) << c.name;
    }
}

TEST_F(TemplatesScreenTest, Screenshots)
{
    const QString formsUser = QStringLiteral("3b0e6f52-7c1d-4a8e-9f21-5d6a0c4b8e77");
    // The remembered conversation is static data too; it is dropped so that the forms are looked
    // up for the user set below.
    kx::Data::formTemplateConversationId().reset();
    const QString receiverBefore = kx::Config::formTemplateReceiverId;
    kx::Config::formTemplateReceiverId = formsUser;
    // The same id must be the configured receiver, a user on the server and the endpoint's form
    // user, or the three would speak of different senders.
    server->state().addUser(kx::testserver::User(formsUser, QStringLiteral("Forms")));
    endpoints().formTemplateUser = formsUser;
    kx::FormContainerData container;
    container.formSubmitButtonLabel = QStringLiteral("Send");
    container.formItems.append(std::make_shared<kx::FormItemData>(kx::FormItemData::create(kx::FormTypes::TextBox)));
    // The form's own JSON is the base, and the message fields are laid over it, since a form
    // template arrives as a message with the form inside.
    Json form = container.toJson();
    form["Type"] = "Chat";
    form["TypeID"] = "457d1d4f-c982-4caf-bcc4-4b435860efa3";
    form["Body"] = "Form";
    form["FormName"] = "My form";
    endpoints().formTemplates = Json::array({form});
    kx::testserver::seedObjectLists(server->state(), kMe, 4, QDateTime::currentMSecsSinceEpoch());
    kx::Data::setUserSettings(templateSwitches(true, true, true, true));

    auto *screen = open(0);
    ASSERT_TRUE(screen);
    // This only gives the rows time to arrive; the result is not checked, and the picture is taken
    // either way.
    waitFor([&] { return screen->messages()->model()->rowCount() > 0; });
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("templates-messages")));
    clickTab(screen, 1);
    waitFor([&] { return !screen->forms()->messages().isEmpty(); });
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("templates-forms")));
    clickTab(screen, 2);
    waitFor([&] { return screen->buckets()->model()->rowCount() > 0; });
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("templates-buckets")));

    // create() follows the current tab: from Messages it opens create_message_template, and from
    // Forms, further down, create_form_template.
    clickTab(screen, 0);
    screen->create();
    ASSERT_TRUE(waitFor([&] { return stack().last() == QStringLiteral("create_message_template"); }));
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("create-template")));
    navigator->pop();
    clickTab(screen, 1);
    screen->create();
    ASSERT_TRUE(waitFor([&] { return stack().last() == QStringLiteral("create_form_template"); }));
    EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("create-form")));
    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return qobject_cast<kx::TemplatesScreen *>(here()) != nullptr; }));
    // Calling first() needs a non-empty list, so a missing form is reported as a failure in the
    // other branch.
    if (!screen->forms()->messages().isEmpty()) {
        const kx::MessageModelPtr first = screen->forms()->messages().first();
        screen->forms()->openTemplate(first);
        // The form screens are found by class inside the window, as their route names play no part
        // here.
        ASSERT_TRUE(waitFor([&] { return window->findChild<kx::ViewFormScreen *>() != nullptr; }));
        EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("view-form")));
        window->findChild<kx::ViewFormScreen *>()->editButton()->click();
        ASSERT_TRUE(waitFor([&] { return window->findChild<kx::EditFormScreen *>() != nullptr; }));
        EXPECT_TRUE(screenshotSizesAndThemes(window.get(), QStringLiteral("edit-form")));
    } else {
        ADD_FAILURE() << "no form template listed";
    }
    kx::Config::formTemplateReceiverId = receiverBefore;
}

} // namespace
