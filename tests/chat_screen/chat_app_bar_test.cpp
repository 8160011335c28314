// The chat's bar redraws its icons in the colour of the theme it is shown in.
#include "config/app_theme.h"
#include "test_util.h"
#include "views/screens/chat/chat_app_bar.h"

#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(ChatAppBar, ItsIconsTakeTheColourOfEachThemeSwitchedTo)
{
    // The bar is built under Light, so the loop's first step, Dark, already changes the theme of a
    // living bar.
    kx::AppTheme::apply(kx::AppTheme::getThemeData(QStringLiteral("Light")));
    kx::ChatAppBar bar;
    // Dark comes twice, so a redraw that works only once would fail on the way back.
    for (const char *theme : {"Dark", "Light", "Dark"}) {
        SCOPED_TRACE(theme);
        const kx::ThemeData &data = kx::AppTheme::getThemeData(QString::fromLatin1(theme));
        kx::AppTheme::apply(data);
        for (const char *name : {"kxChatCall", "kxChatMenu", "kxChatBack", "kxChatAddMember"}) {
            auto *button = bar.findChild<QToolButton *>(QString::fromLatin1(name));
            ASSERT_TRUE(button) << name;
            // rgb() gives both colours as opaque, so a difference in alpha alone passes.
            EXPECT_EQ(kxtest::iconInk(button).rgb(), data.iconColor.rgb()) << name;
        }
    }
    kx::AppTheme::reset();
}

} // namespace
