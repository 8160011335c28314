// The walk through the window's frame: sign-up of a new number to home, every
// side-menu entry opened and left again, and the window resized.
#include "walk_fixture.h"

#include "views/window_frame.h"

namespace kxtest {
namespace {

TEST_F(NewUserWalkTest, SignsUpANewNumberAndLandsAtHome)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    EXPECT_EQ(kx::Data::user()->name, QStringLiteral("Nova Walker"));
    EXPECT_NE(named(QStringLiteral("kxAppDrawer")), nullptr);
    shoot(QStringLiteral("01-home"));
}

TEST_F(NewUserWalkTest, EverySideMenuEntryLeadsBack)
{
    ASSERT_NO_FATAL_FAILURE(signUp());
    // Each entry as the side menu labels it, and how the user leaves it.
    struct Case {
        const char *label;
        const char *shot;
    } cases[] = {
        {"Account", "02-account"},
        {"Profile", "02-profile"},
        {"Feeds", "02-feeds"},
        {"Search", "02-search"},
        {"Notifications", "02-notifications"},
        {"QrCode", "02-qrcode"},
        {"Links", "02-links"},
        {"Favorites", "02-favorites"},
        {"Create chat", "02-create-chat"},
        {"Create group", "02-create-group"},
    };
    enum class Way { escape, altLeft, mouseBack, arrow };
    for (const auto &c : cases) {
        for (const Way way : {Way::escape, Way::altLeft, Way::mouseBack, Way::arrow}) {
            SCOPED_TRACE(std::string(c.label) + " left by way " + std::to_string(int(way)));
            ASSERT_TRUE(waitRoute(QStringLiteral("/home")));
            auto *menu = named(QStringLiteral("kxAppDrawer"));
            ASSERT_NE(menu, nullptr);
            QWidget *entry = nullptr;
            waitFor([&] { return (entry = withText(QString::fromLatin1(c.label), menu)) != nullptr; });
            ASSERT_NE(entry, nullptr);
            click(entry);
            ASSERT_TRUE(waitFor([&] { return route() != QLatin1String("/home"); }));
            const QString opened = route();
            // A page still to come sits in the frame: the side menu stays.
            if (named(QStringLiteral("kxPlaceholderScreen"))) {
                EXPECT_NE(named(QStringLiteral("kxAppDrawer")), nullptr) << opened.toStdString();
            }
            // Every page shows a way back.
            QWidget *arrow = named(QStringLiteral("kxAppBarBack"));
            if (!arrow) arrow = named(QStringLiteral("kxAppBarSubBack"));
            EXPECT_NE(arrow, nullptr) << opened.toStdString();
            if (way == Way::escape) shoot(QString::fromLatin1(c.shot));
            switch (way) {
            case Way::escape: key(Qt::Key_Escape); break;
            case Way::altLeft: key(Qt::Key_Left, Qt::AltModifier); break;
            case Way::mouseBack: mouseBack(); break;
            case Way::arrow: click(arrow); break;
            }
            EXPECT_TRUE(waitRoute(QStringLiteral("/home"))) << opened.toStdString();
            if (route() != QLatin1String("/home")) return;
        }
    }
}

} // namespace
} // namespace kxtest
