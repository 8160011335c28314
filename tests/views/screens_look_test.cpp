// The moved screens in both themes at the two desktop sizes: pictures into
// build/screenshots, and what a person would notice checked.
#include "config/app_theme.h"
#include "config/size_config.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "screenshots.h"
#include "views/screens/placeholder_screen.h"
#include "views/screens/sign_in_screen.h"
#include "views/screens/updater_screen.h"
#include "views/screens/welcome_screen.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace kx;

namespace {

// A test places one screen with place(), then hands its checks to inEveryLook(), which runs them
// once per size and theme. place() must come first, because `window` is null until then and the
// other helpers use it.
class ScreensLook : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared first, so the only account data is what is set here. The tests build their
        // screens after SetUp, so the fields are already filled by then.
        Data::reset();
        Data::authInfo()->token = QStringLiteral("t");
        Data::authInfo()->uid = QStringLiteral("u");
        Data::authInfo()->name = QStringLiteral("Ann Example");
        Data::authInfo()->countryCode = QStringLiteral("+84");
        Data::authInfo()->phone = QStringLiteral("901234567");
    }
    void TearDown() override
    {
        // The window goes first, while the theme and Data its screen was built on are still in
        // place. Events already posted then run before both are reset.
        window.reset();
        QCoreApplication::processEvents();
        AppTheme::reset();
        Data::reset();
    }

    // `screen` alone in a shown window.
    QWidget *place(QWidget *screen)
    {
        // Assigning destroys the window before it together with its screen, which is how the
        // updater test can place two screens in one run.
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The layout makes the window the parent of `screen`. The window therefore owns it, and
        // tests pass a bare `new` without deleting it.
        layout->addWidget(screen);
        window->resize(800, 600);
        window->show();
        // EXPECT and not ASSERT: a fatal check returns nothing, which does not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return screen;
    }

    // In each theme and size: `check` runs on the laid out window.
    void inEveryLook(const QString &name, const std::function<void(const ThemeData &)> &check)
    {
        // Pictures are taken first. The loop below sets its own theme and size each time, so it
        // does not depend on what the picture helper leaves behind.
        ASSERT_TRUE(kxtest::screenshotSizesAndThemes(window.get(), name));
        // Two sizes by two themes make four runs on the same screen object. A screen that takes
        // its colours only when built fails at the second theme.
        for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
            for (const char *theme : {"Light", "Dark"}) {
                SCOPED_TRACE(QStringLiteral("%1 %2x%3").arg(theme).arg(size.width()).arg(size.height()).toStdString());
                const ThemeData &data = AppTheme::getThemeData(QString::fromLatin1(theme));
                AppTheme::apply(data);
                window->resize(size);
                // Lets the posted layout and style events run, so that `check` reads the new
                // geometry.
                QCoreApplication::processEvents();
                check(data);
            }
        }
    }

    // Whole inside the window and not squeezed below what its text needs.
    void expectUnclipped(const QWidget *w) const
    {
        // A name that findChild() does not find arrives here as null and is reported as a failure.
        ASSERT_NE(w, nullptr);
        // Both rectangles are in window coordinates. In a window 800 wide, a widget 100 wide at x
        // = 750 ends at 849, past the last column 799, and fails.
        const QRect inWindow(w->mapTo(window.get(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(window->rect().contains(inWindow)) << w->objectName().toStdString();
        // A label that wraps may be narrower than its size hint, since it breaks its lines instead
        // of losing text.
        if (auto *label = qobject_cast<const QLabel *>(w); label && !label->wordWrap()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << w->objectName().toStdString();
        }
        if (auto *button = qobject_cast<const QPushButton *>(w)) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << w->objectName().toStdString();
        }
    }

    // Renders the whole window on each call. `at` counts image pixels, so at a screen scale of 2
    // the pixel (4, 4) is the point (2, 2), still in the corner.
    QColor pixel(QPoint at) const { return window->grab().toImage().pixelColor(at); }

    std::unique_ptr<QWidget> window;
};

TEST_F(ScreensLook, Placeholder)
{
    place(new PlaceholderScreen(QStringLiteral("/settings"), QStringLiteral("SettingScreen")));
    inEveryLook(QStringLiteral("placeholder"), [&](const ThemeData &theme) {
        EXPECT_EQ(pixel({4, 4}), theme.scaffoldBackground);
        auto *route = window->findChild<QLabel *>(QStringLiteral("kxPlaceholderRoute"));
        expectUnclipped(route);
        // The title reads larger than the screen's name.
        EXPECT_GT(route->fontInfo().pointSize(),
                  window->findChild<QLabel *>(QStringLiteral("kxPlaceholderScreenName"))->fontInfo().pointSize());
    });
}

TEST_F(ScreensLook, Splash)
{
    place(new SplashScreen);
    inEveryLook(QStringLiteral("splash"), [&](const ThemeData &theme) {
        EXPECT_EQ(pixel({4, 4}), theme.scaffoldBackground);
        for (const char *name :
             {"kxLogo", "kxSplashHello", "kxSplashName", "kxSplashPhone", "kxSplashProgress", "kxSplashLoading"})
            expectUnclipped(window->findChild<QWidget *>(QString::fromLatin1(name)));
    });
}

TEST_F(ScreensLook, SignIn)
{
    // Kept under its own type, since place() returns a plain QWidget and the check needs
    // pinField().
    auto *screen = new SignInScreen;
    place(screen);
    inEveryLook(QStringLiteral("sign_in"), [&](const ThemeData &theme) {
        EXPECT_EQ(pixel({4, 4}), theme.scaffoldBackground);
        EXPECT_EQ(screen->pinField()->width(), SizeConfig::formWidth);
        for (const char *name : {"kxLogo", "kxSignInHello", "kxSignInName", "kxSignInPrompt", "kxPinBox0", "kxPinBox5",
                                 "kxSignInForgot", "kxSignInExit"})
            expectUnclipped(window->findChild<QWidget *>(QString::fromLatin1(name)));
    });
}

TEST_F(ScreensLook, Updater)
{
    // The second pass replaces the window of the first. Its pictures have their own name, so they
    // do not overwrite the earlier ones.
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force);
        place(new UpdaterScreen(new PlaceholderScreen(QStringLiteral("/home"), QStringLiteral("HomeScreen")), force));
        inEveryLook(force ? QStringLiteral("updater_forced") : QStringLiteral("updater"), [&](const ThemeData &) {
            auto *panel = window->findChild<QWidget *>(QStringLiteral("kxUpdaterPanel"));
            expectUnclipped(panel);
            EXPECT_LE(panel->width(), SizeConfig::dialogMaxWidth);
            // Centred across.
            const QRect r(panel->mapTo(window.get(), QPoint(0, 0)), panel->size());
            // Leaves room for rounding: a panel 500 wide at x = 150 in an 800 window has its
            // centre at 399, one off 400.
            EXPECT_LE(std::abs(r.center().x() - window->width() / 2), 2);
            for (const char *name : {"kxUpdaterTitle", "kxUpdaterUpdate"})
                expectUnclipped(window->findChild<QWidget *>(QString::fromLatin1(name)));
            // The way out depends on `force`: a close button when the update is forced, the
            // no-thanks button otherwise.
            expectUnclipped(window->findChild<QWidget *>(force ? QStringLiteral("kxUpdaterClose")
                                                               : QStringLiteral("kxUpdaterNoThanks")));
        });
    }
}

} // namespace
