// Copy and paste: the panel stays on the window across a page switch, its
// paste reaches the server with the switches' values, and a paste the
// destination does not take ends in the warning with the clipboard empty.
#include "../objects/object_fixture.h"

#include "config/app_theme.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "screenshots.h"
#include "spawn.h"
#include "test_util.h"
#include "views/widgets/copy_paste/dialog_copy_paste.h"
#include "registry.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace kxtest {
namespace {

namespace O = kx::EndpointGuid::Object;
using kx::DialogCopyPaste;

// Gives the panel a real window with a navigator inside it, so pages can be replaced while the
// window stays. The clipboard, the navigator entry and the paste controller are shared beyond the
// fixture, so TearDown clears them.
class CopyPasteTest : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(420, 720);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new kx::Navigator(window.get());
        layout->addWidget(navigator);
        kx::Registry::instance().setNavigator(navigator);
        // Each page carries its route as object name; open() recognises the page by it and
        // target() passes it on.
        navigator->setRouteFactory([](const kx::RouteSettings &s) -> QWidget * {
            auto *page = new QLabel(QStringLiteral("page ") + s.name);
            page->setObjectName(s.name);
            return page;
        });
        open(QStringLiteral("/first"));
        window->show();
    }
    void TearDown() override
    {
        kx::PasteController::reset();
        window.reset();
        QCoreApplication::processEvents();
        kx::Registry::instance().setNavigator(nullptr);
        kx::Data::clipboardData().clear();
        ObjectFixture::TearDown();
    }
    void open(const QString &route)
    {
        // The push is started without being awaited; the wait below goes by what the navigator
        // shows, so the new page is current before the test goes on.
        kx::spawn(navigator->pushNamed(route));
        ASSERT_TRUE(
            waitFor([&] { return navigator->currentPage() && navigator->currentPage()->objectName() == route; }));
    }
    void copy(const QString &id)
    {
        const kx::ObjectModelPtr object = await(objects().getLazyObject(id));
        ASSERT_NE(object, nullptr);
        // A reference to the shared clipboard, so these two assignments are the whole copy step
        // and replace whatever was copied before.
        kx::ClipboardDataInfo &clip = kx::Data::clipboardData();
        clip.type = QStringLiteral("Object");
        clip.value = object;
    }
    // A paste target on the current page, copying into `destination`.
    kx::ObjectPasteTarget *target(const QString &destination)
    {
        auto *t = new kx::ObjectPasteTarget(navigator->currentPage()->objectName(), navigator->currentPage());
        t->setDestination(destination);
        return t;
    }

    // Warnings shown or waiting on the window (bands stay while the clock stands).
    int warnings() const
    {
        // The showing band counts only if its text matches, while waiting ones count whatever they
        // say: the warning on show with two more behind it gives 3. Since bands stay, tests
        // compare with an earlier count instead of expecting 1.
        kx::Overlay *o = kx::Overlay::of(window.get());
        const bool showing = o->currentToast() && o->currentToast()->text() == QStringLiteral("Unable paste in here");
        return int(showing) + o->pendingToasts();
    }

    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
};

TEST_F(CopyPasteTest, ThePanelsGlyphsFollowAThemeSwitchedToWhileItIsUp)
{
    // Starts from Light so that both rounds of the loop, Dark and then Light, are real switches
    // made under the same open panel.
    kx::AppTheme::apply(kx::AppTheme::getThemeData(QStringLiteral("Light")));
    copy(kGarden);
    DialogCopyPaste *panel = DialogCopyPaste::show(navigator->currentPage());
    ASSERT_NE(panel, nullptr);
    for (const char *theme : {"Dark", "Light"}) {
        const kx::ThemeData &data = kx::AppTheme::getThemeData(QString::fromLatin1(theme));
        kx::AppTheme::apply(data);
        for (const char *name : {"copyPasteClose", "copyPasteGo"})
            EXPECT_EQ(iconInk(panel->findChild<QToolButton *>(QString::fromLatin1(name))).rgb(), data.iconColor.rgb())
                << theme << " " << name;
    }
    // The theme is application-wide, so it is put back for the tests that follow.
    kx::AppTheme::reset();
}

TEST_F(CopyPasteTest, ThePanelSurvivesAPageSwitchAndItsPasteReachesTheServer)
{
    copy(kGarden);
    DialogCopyPaste *panel = DialogCopyPaste::show(navigator->currentPage());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->size(), QSize(300, 140));
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("copyPasteTitle"))->text(), QStringLiteral("Copied"));
    // A second copy changes the clipboard, not the panel.
    copy(kKitchen);
    // While a panel is up, show() opens no second one and returns null. The open panel keeps the
    // garden although the clipboard now holds the kitchen, which the request body confirms further
    // down.
    EXPECT_EQ(DialogCopyPaste::show(navigator->currentPage()), nullptr);
    const QRect before = panel->geometry();

    open(QStringLiteral("/second"));
    QCoreApplication::processEvents();
    EXPECT_EQ(DialogCopyPaste::current(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), before);
    kxtest::screenshotThemes(window.get(), QStringLiteral("copy_panel"));

    // Created on the second page, long after the panel opened, so the paste has to find its target
    // at the moment of the click.
    kx::ObjectPasteTarget *into = target(kKitchen);
    (void)await(objects().getLazyObject(kKitchen));
    // Attached before the click so that the signal cannot be missed.
    QSignalSpy done(into, &kx::ObjectPasteTarget::pastedDone);
    QTest::mouseClick(panel->findChild<QCheckBox *>(QStringLiteral("copyPasteVisible")), Qt::LeftButton);
    QTest::mouseClick(panel->findChild<QCheckBox *>(QStringLiteral("copyPasteLock")), Qt::LeftButton);
    QTest::mouseClick(panel->findChild<QToolButton *>(QStringLiteral("copyPasteGo")), Qt::LeftButton);
    // The clipboard is already empty when the click returns, before the server's answer is waited
    // for.
    EXPECT_TRUE(kx::Data::clipboardData().isEmpty());
    ASSERT_TRUE(waitFor([&] { return done.count() == 1; }));
    // Read only after the done signal, when the request has been sent. One click on each switch
    // must show up as Visible 1 and Security Private.
    const Json body = lastBody(O::objectCopyRequest);
    EXPECT_EQ(body["SourceObjectID"], kx::ss(kGarden)); // the object the panel opened with
    EXPECT_EQ(body["DestinationObjectID"], kx::ss(kKitchen));
    EXPECT_EQ(body["Visible"], 1);
    EXPECT_EQ(body["Security"], "Private");
    EXPECT_EQ(warnings(), 0);
    // The panel closes on its own after a successful paste, possibly a little later than the
    // signal, hence the wait.
    ASSERT_TRUE(waitFor([&] { return DialogCopyPaste::current() == nullptr; }));
}

TEST_F(CopyPasteTest, APasteTheDestinationDoesNotTakeEndsInTheWarning)
{
    struct Case {
        const char *name;
        QString destination;
        bool claimMine; // the cached copy says it is mine, the server knows better
        qsizetype requests;
    };
    // The order matters, because the second case changes the owner on the cached shop. The first
    // paste is turned down locally and sends 0 requests; the second passes the local check, sends
    // 1 and is refused by the server.
    const Case cases[] = {
        {"someone else's object", kBobShop, false, 0},
        {"refused by the server", kBobShop, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both counts run on from one case to the next, so each round measures its own difference.
        const int warnedBefore = warnings();
        const qsizetype requestsBefore = requestCount(O::objectCopyRequest);
        const kx::ObjectModelPtr dest = await(objects().getLazyObject(c.destination));
        ASSERT_NE(dest, nullptr);
        if (c.claimMine) dest->objectOwnerID = kMe;
        copy(kGarden);
        DialogCopyPaste *panel = DialogCopyPaste::show(navigator->currentPage());
        // Also shows that the previous round's panel has gone, since show() returns null while one
        // is up.
        ASSERT_NE(panel, nullptr);
        kx::ObjectPasteTarget *into = target(c.destination);
        QSignalSpy done(into, &kx::ObjectPasteTarget::pastedDone);
        panel->paste();
        ASSERT_TRUE(waitFor([&] { return warnings() == warnedBefore + 1; }));
        EXPECT_TRUE(kx::Data::clipboardData().isEmpty());
        EXPECT_EQ(requestCount(O::objectCopyRequest) - requestsBefore, c.requests);
        // The warning is the only outcome: the target never reports a finished paste.
        EXPECT_EQ(done.count(), 0);
        // Removed so that the next round meets only its own target and the last paste below meets
        // none.
        delete into;
    }
    // No target at all.
    const int warnedBefore = warnings();
    copy(kGarden);
    // With no target to take it, the paste ends in the same single warning.
    DialogCopyPaste::show(navigator->currentPage())->paste();
    ASSERT_TRUE(waitFor([&] { return warnings() == warnedBefore + 1; }));
}

} // namespace
} // namespace kxtest
