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

#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

using namespace kxtest;

namespace {

std::shared_ptr<kx::UserSetting> templateSwitches(bool messages, bool forms, bool buckets, bool tags = false)
{
    auto settings = std::make_shared<kx::UserSetting>();
    settings->accountFunctions.messageTemplate = messages;
    settings->accountFunctions.form = forms;
    settings->accountFunctions.objectTemplate = buckets;
    settings->accountFunctions.tagFilter = tags;
    return settings;
}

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
    const kx::TemplatesPlan plan = kx::TemplatesPlan::fromSettings(settings.get(), c.initial);
    QStringList labels;
    for (kx::TemplateKind kind : plan.tabs) labels << kx::TemplatesPlan::label(kind);
    EXPECT_EQ(labels, c.tabs);
    EXPECT_EQ(plan.index, c.index);
    EXPECT_EQ(plan.screen(), c.screen);
}

using S = kx::SCREEN;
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
    void TearDown() override
    {
        kx::Data::setUserSettings(nullptr);
        ConversationFixture::TearDown();
    }
    kx::TemplatesScreen *open(int tab)
    {
        kx::spawn(navigator->pushNamed(QStringLiteral("/templates"), tab));
        waitFor([&] { return qobject_cast<kx::TemplatesScreen *>(here()) != nullptr; });
        return qobject_cast<kx::TemplatesScreen *>(here());
    }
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
    EXPECT_EQ(screen->tabs()->count(), 2);
    EXPECT_EQ(screen->tabs()->currentIndex(), 1);
    EXPECT_EQ(screen->frameOptions().screen, kx::SCREEN::BUCKET_TEMPLATE_LIST);
    ASSERT_EQ(screen->frameOptions().navigationItems.size(), 1);
    EXPECT_EQ(screen->frameOptions().navigationItems.front().icon, kx::MdiIcons::pail_plus_outline);
    screen->navigationItemTapped(QStringLiteral("create_template"));
    ASSERT_TRUE(waitFor([&] { return stack().last() == QStringLiteral("/object_create"); }));
    EXPECT_EQ(topArguments().value(QStringLiteral("ObjectTypeID")).toString(),
              QString(kx::ObjectTypes::BucketTemplate));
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
    QTest::keyClicks(screen->filterField()->edit(), QStringLiteral("abc"));
    clickTab(screen, 1);
    EXPECT_EQ(screen->plan().current(), kx::TemplateKind::Forms);
    ASSERT_TRUE(screen->forms());
    EXPECT_EQ(screen->forms()->filterText(), QStringLiteral("abc"));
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
    auto *add = qobject_cast<QToolButton *>(screen->frameOptions().appBarActions.value(0).data());
    ASSERT_TRUE(add);
    add->click();
    ASSERT_TRUE(waitFor([&] { return stack().last() == QStringLiteral("create_message_template"); }));
}

} // namespace
