/*
 * Checks the choice of theme, the navigation table with its icons and labels, the logo's size and
 * the rule for landscape layout. Most tests are plain tables of input and expected result. The
 * last one also changes the shared SizeConfig instance and must reset it before it ends.
 */
#include "config/app_theme.h"
#include "config/size_config.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace kx;

TEST(AppTheme, OnlyDarkSelectsTheDarkTheme)
{
    const std::pair<const char *, bool> cases[] = {
        {"Dark", true}, {"dark", false}, {"Light", false}, {"", false}, {"DARK", false}};
    // The match is exact and case-sensitive: "dark" and "DARK" give the light theme, as does an
    // empty name.
    for (const auto &[name, dark] : cases) EXPECT_EQ(AppTheme::getThemeData(name).dark, dark) << name;
    const ThemeData &light = AppTheme::getThemeData("Light");
    EXPECT_EQ(light.schemePrimary, QColor("#009DDC"));
    EXPECT_EQ(light.error, QColor("#F0343E"));
    EXPECT_EQ(light.dividerColor, QColor("#E1E3E6"));
    EXPECT_EQ(light.dialogBackground, QColor("#EEEEEE"));
}

TEST(AppTheme, NavigationTable)
{
    const auto &table = AppTheme::navigationConfig();
    ASSERT_EQ(table.size(), 12u);
    // The first and last entries are fixed because the table keeps a set order; a reordering shows
    // up here.
    EXPECT_EQ(table.front().first, "/home");
    EXPECT_EQ(table.back().first, "/links");

    struct Case {
        const char *route;
        IconData icon;
        IconData active;
        const char *label;
    };
    // Not every entry pairs an outlined icon with a filled active one: "/links" does it the other
    // way round, and "/object_view" has one icon for both states and its own route as label.
    const Case cases[] = {
        {"/home", IconsOutlined::chat, Icons::chat, "Messages"},
        {"/links", Icons::link, IconsOutlined::link, "Links"},
        {"/bookmark", MdiIcons::star_settings_outline, MdiIcons::star_settings, "Favorites"},
        {"/settings", IconsOutlined::settings, Icons::settings, "Account"},
        {"/templates", MdiIcons::text_box_multiple_outline, MdiIcons::text_box_multiple, "Templates"},
        {"/object_view", IconsOutlined::info, IconsOutlined::info, "/object_view"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.route);
        EXPECT_EQ(AppTheme::getNavigationIcon(c.route), c.icon);
        EXPECT_EQ(AppTheme::getNavigationIcon(c.route, true), c.active);
        EXPECT_EQ(AppTheme::getNavigationLabel(c.route), c.label);
    }
    for (const auto &[route, entry] : table) {
        // Both icons are dereferenced, so every entry has to carry the two of them.
        EXPECT_TRUE(IconFont::hasGlyph(*entry.icon)) << route.toStdString();
        EXPECT_TRUE(IconFont::hasGlyph(*entry.iconActive)) << route.toStdString();
    }
}

TEST(AppTheme, LogoIsFortyPointsHigh)
{
    // The logo is created without a parent, so the test owns it and has to free it.
    std::unique_ptr<QWidget> logo(AppTheme::widgetLogo());
    EXPECT_EQ(logo->height(), 40);
    // Only the height is fixed; the width just must not collapse to zero.
    EXPECT_GT(logo->width(), 0);
}

TEST(SizeConfig, LandscapeDecision)
{
    // Both conditions count: 1023 by 700 is wider than high but too narrow, and 1024 by 1024 is
    // wide enough but square.
    const std::pair<QSizeF, bool> sizes[] = {
        {{1024, 768}, true}, {{1023, 700}, false}, {{1024, 1024}, false}, {{1280, 800}, true}, {{400, 900}, false},
    };
    for (const auto &[size, landscape] : sizes) EXPECT_EQ(SizeConfig::isLandscapeSize(size), landscape) << size.width();

    QWidget narrow;
    // By size alone 300 by 900 would not be landscape, which shows that the layout decision
    // ignores the size.
    narrow.resize(300, 900);
    EXPECT_TRUE(SizeConfig::isLandscapeLayout(&narrow)); // the desktop always uses the side menu
    SizeConfig::instance().init(&narrow);
    EXPECT_EQ(SizeConfig::instance().screenWidth, 300);
    EXPECT_EQ(SizeConfig::instance().screenHeight, 900);
    // The instance is shared by the whole process, so without the reset later tests would see 300
    // by 900.
    SizeConfig::reset();
    EXPECT_EQ(SizeConfig::instance().screenWidth, 0);
}
