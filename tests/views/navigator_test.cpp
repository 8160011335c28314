/*
 * Drives the fixture's navigator through named pages and dialogs and checks the route stack, the
 * page on top, the results handed back and the calls made to observers. A push returns a task that
 * finishes with a value when its route leaves the stack. Tests that do not need that value pass
 * the task to kx::spawn, while the others keep it and wait after the pop or replacement. The
 * recorder lives on the test's stack, so it is removed from the navigator before the test ends.
 */
#include "spawn.h"
#include "ui_fixture.h"
#include "registry.h"

using namespace kx;

namespace {

// Writes down what the navigator reports.
class Recorder : public NavigatorObserver {
public:
    QStringList log;
    // Keeps a missing route ("-") apart from one without a name ("<dialog>") in the log.
    static QString n(const RoutePtr &r)
    {
        return r ? (r->name().isEmpty() ? QStringLiteral("<dialog>") : r->name()) : QStringLiteral("-");
    }
    void didPush(const RoutePtr &r, const RoutePtr &p) override { log << "push " + n(r) + " over " + n(p); }
    void didPop(const RoutePtr &r, const RoutePtr &p) override { log << "pop " + n(r) + " to " + n(p); }
    void didRemove(const RoutePtr &r, const RoutePtr &p) override { log << "remove " + n(r) + " above " + n(p); }
    // The new route is the first argument but comes second in the text.
    void didReplace(const RoutePtr &r, const RoutePtr &o) override { log << "replace " + n(o) + " by " + n(r); }
};

// Bottom of the stack first, so the current route is the last entry.
QStringList names(const Navigator *nav)
{
    QStringList out;
    for (const auto &r : nav->routes()) out << r->name();
    return out;
}

// Gives an empty string when the current page is null or not a QLabel. It relies on the fixture's
// pages being labels.
QString shown(const Navigator *nav)
{
    auto *label = qobject_cast<QLabel *>(nav->currentPage());
    return label ? label->text() : QString();
}

} // namespace

TEST_F(UiTest, NavigatorPushReplacePopAndTheObserversRecord)
{
    Recorder rec;
    navigator->addObserver(&rec);

    kx::spawn(navigator->pushNamed("/settings"));
    auto profile = navigator->pushNamed("/profile", 7);
    EXPECT_EQ(navigator->currentRoute()->arguments().toInt(), 7);
    EXPECT_EQ(shown(navigator), "page /profile");

    // The third argument is the result of the route being replaced, so the /profile task finishes
    // with it.
    kx::spawn(navigator->pushReplacementNamed("/chat", {}, QStringLiteral("replaced")));
    EXPECT_EQ(names(navigator), (QStringList{"/home", "/settings", "/chat"}));
    EXPECT_EQ(QCoro::waitFor(std::move(profile)).toString(), "replaced");

    // The task has to be taken before the pop, because afterwards the current route is /settings.
    auto chat = navigator->result(navigator->currentRoute());
    EXPECT_TRUE(navigator->pop(42));
    EXPECT_EQ(QCoro::waitFor(std::move(chat)).toInt(), 42);
    EXPECT_EQ(shown(navigator), "page /settings");

    EXPECT_EQ(rec.log, (QStringList{"push /settings over /home", "push /profile over /settings",
                                    "replace /profile by /chat", "pop /chat to /settings"}));

    EXPECT_TRUE(navigator->pop());
    EXPECT_FALSE(navigator->canPop());
    EXPECT_FALSE(navigator->pop()); // the first page stays
    EXPECT_EQ(shown(navigator), "page /home");
    navigator->removeObserver(&rec);
}

TEST_F(UiTest, NavigatorUnknownRouteThrowsAndChangesNothing)
{
    Recorder rec;
    navigator->addObserver(&rec);
    // Nothing waits for the returned task, so the exception must leave the call itself. One stored
    // inside a task would go unnoticed here.
    EXPECT_THROW(navigator->pushNamed("/nowhere"), KxException);
    EXPECT_THROW(navigator->pushReplacementNamed("/nowhere"), KxException);
    EXPECT_EQ(names(navigator), QStringList{"/home"});
    EXPECT_TRUE(rec.log.isEmpty());
    navigator->removeObserver(&rec);
}

TEST_F(UiTest, NavigatorPopUntilAndPushAndRemoveUntil)
{
    for (const char *r : {"/a", "/b", "/c"}) kx::spawn(navigator->pushNamed(r));
    // The route that satisfies the predicate stays: /home, /a, /b, /c becomes /home, /a.
    navigator->popUntil([](const Route &r) { return r.name() == "/a"; });
    EXPECT_EQ(names(navigator), (QStringList{"/home", "/a"}));

    kx::spawn(navigator->pushNamed("/b"));
    Recorder rec;
    navigator->addObserver(&rec);
    // A predicate that is false for each route clears the whole old stack, even /home. The log
    // below shows the order: the new page is pushed first, then the old ones go from the top down.
    kx::spawn(navigator->pushNamedAndRemoveUntil("/signup", [](const Route &) { return false; }));
    EXPECT_EQ(names(navigator), QStringList{"/signup"});
    EXPECT_EQ(shown(navigator), "page /signup");
    EXPECT_EQ(rec.log, (QStringList{"push /signup over /b", "remove /b above /a", "remove /a above /home",
                                    "remove /home above -"}));
    navigator->removeObserver(&rec);
}

TEST_F(UiTest, TheRegistrysContextIsTheCurrentPage)
{
    kx::spawn(navigator->pushNamed("/settings"));
    Registry &registry = Registry::instance();
    EXPECT_EQ(registry.context(), navigator->currentPage());
    EXPECT_EQ(Navigator::of(navigator->currentPage()), navigator);
    EXPECT_EQ(registry.navigatorOf(navigator->currentPage()), navigator);
    QWidget loose;
    EXPECT_EQ(Navigator::of(&loose), nullptr);
    EXPECT_EQ(registry.navigatorOf(&loose), navigator); // outside any navigator: the app's
    // Without a navigator the registry has no page to offer, so its context is null.
    registry.setNavigator(nullptr);
    EXPECT_EQ(registry.context(), nullptr);
}

TEST_F(UiTest, DialogsAreRoutesThatPopCloses)
{
    Recorder rec;
    navigator->addObserver(&rec);
    auto *content = new QLabel("question");
    DialogOptions o;
    o.routeName = "longPressedDialog";
    auto answer = showDialog(navigator->currentPage(), content, o);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(navigator->currentRoute()->name(), "longPressedDialog");
    EXPECT_EQ(shown(navigator), "page /home"); // the page stays under the dialog
    EXPECT_TRUE(navigator->pop(QStringLiteral("picked")));
    EXPECT_EQ(QCoro::waitFor(std::move(answer)).toString(), "picked");
    // The event loop runs once before the window is looked for, so closing work left to it is
    // done.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(rec.log, (QStringList{"push longPressedDialog over /home", "pop longPressedDialog to /home"}));
    navigator->removeObserver(&rec);
}
