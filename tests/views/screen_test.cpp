// The screen base: subscriptions end with the screen, handlers run in the
// root zone, theme and language changes reach it, routes open by name.
#include "config/app_theme.h"
#include "models/object_model.h"
#include "platform/json.h"
#include "providers/ws/change_bus.h"
#include "root_zone.h"
#include "ui_fixture.h"
#include "registry.h"
#include "views/screen.h"

#include <QMetaMethod>

using namespace kx;

namespace {

struct Bump {
    int by = 1;
};
struct Count {
    int n = 0;
    bool operator==(const Count &) const = default;
};

// The smallest bloc that can show a state change: Bump{2} on a count of 0 emits a count of 2.
class CounterBloc : public Bloc<Bump, Count> {
public:
    CounterBloc()
        : Bloc(Count{})
    {
        onSync<Bump>([this](const Bump &b, Emit out) { out(Count{state().n + b.by}); });
    }
};

// Writes what it hears into a log that outlives it.
class ProbeScreen : public Screen {
public:
    // Subscribes to one source of each kind. The log, the outside bloc and the subject are held or
    // watched by reference and not owned; only the bloc passed to own() belongs to the screen.
    ProbeScreen(QStringList &log, CounterBloc &outside, BehaviorSubject<int> &subject, QWidget *parent = nullptr)
        : Screen(parent)
        , m_log(log)
        , m_bloc(own(std::make_unique<CounterBloc>()))
    {
        watch(*m_bloc, [this](const Count &c) { m_log << QStringLiteral("own %1").arg(c.n); });
        watch(outside, [this](const Count &c) { m_log << QStringLiteral("bloc %1").arg(c.n); });
        // The subject hands over its current value on subscribing, so this handler runs while the
        // constructor is still at work.
        watch(subject, [this](int v) { m_log << QStringLiteral("subject %1").arg(v); });
        onBus(&ChangeBus::objectChanged,
              [this](const std::shared_ptr<ObjectModel> &o) { m_log << QStringLiteral("object ") + o->objectID; });
        onBus(&ChangeBus::listChanged, [this](const QString &name) {
            // Thrown before anything is logged, so a failing call leaves no entry, only a report.
            if (name == QLatin1String("boom")) throw KxException(QStringLiteral("list handler failed"));
            m_log << QStringLiteral("list ") + name;
        });
    }

    CounterBloc &bloc() { return *m_bloc; }
    using Screen::pushNamed;
    using Screen::replaceWithNamed;

protected:
    void applyTheme() override { m_log << QStringLiteral("theme ") + AppTheme::current().name; }
    void retranslate() override { m_log << QStringLiteral("retranslate"); }

private:
    // A reference, because entries are read after the screen is deleted; the list must outlive the
    // screen.
    QStringList &m_log;
    CounterBloc *m_bloc;
};

// QObject::receivers is protected; reached through a member pointer.
struct Receivers : QObject {
    // Naming the member through this derived class satisfies the access rule, while the pointer's
    // type is a plain QObject member and so fits any sender.
    static int of(const QObject *sender, const char *signal) { return (sender->*(&Receivers::receivers))(signal); }
};

int busReceivers()
{
    ChangeBus &bus = Registry::instance().bus();
    // The strings have to match the signals' declared signatures, including the kx:: prefix. A
    // signal that isn't found counts as 0 receivers, which would fail the +2 check.
    return Receivers::of(&bus, SIGNAL(objectChanged(std::shared_ptr<kx::ObjectModel>)))
           + Receivers::of(&bus, SIGNAL(listChanged(QString)));
}

// Collects what the root zone reports, beside the log written by the screens.
class ScreenBase : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The printer captures the fixture, so TearDown resets the root zone before the fixture is
        // destroyed.
        RootZone::setPrinter([this](const QString &line) { reports << line; });
    }
    void TearDown() override
    {
        // The theme is global; a test that applies another one must not colour the next.
        AppTheme::reset();
        RootZone::reset();
        UiTest::TearDown();
    }

    QStringList log;
    QStringList reports;
    CounterBloc outside;
    BehaviorSubject<int> subject{7};
};

} // namespace

TEST_F(ScreenBase, HearsEverySourceUntilDestroyedAndLeavesNothingBehind)
{
    // Other objects may be connected to the bus already, so only the difference is checked: one
    // receiver for objectChanged and one for listChanged.
    const int busBefore = busReceivers();
    auto *screen = new ProbeScreen(log, outside, subject, navigator->currentPage());
    EXPECT_EQ(log, QStringList{"subject 7"}); // the subject's value at once
    EXPECT_EQ(outside.listenerCount(), 1);
    EXPECT_EQ(subject.listenerCount(), 1);
    EXPECT_EQ(busReceivers(), busBefore + 2);

    log.clear();
    screen->bloc().add(Bump{2});
    outside.add(Bump{1});
    subject.add(8);
    Registry::instance().bus().notifyChanged(ObjectEventId::KeyObjectChanged, ObjectModel::empty(QStringLiteral("o1")));
    Registry::instance().bus().notifyListChanged(QStringLiteral("CHAT_LIST"));
    // Nothing pumps the event loop in between. All five sources deliver during the call, and the
    // log keeps the order of the calls.
    EXPECT_EQ(log, (QStringList{"own 2", "bloc 1", "subject 8", "object o1", "list CHAT_LIST"}));

    delete screen;
    // Deleting the screen has to remove every subscription. The counters show that first, then all
    // outside sources fire again and the log must stay empty.
    EXPECT_EQ(outside.listenerCount(), 0);
    EXPECT_EQ(subject.listenerCount(), 0);
    EXPECT_EQ(busReceivers(), busBefore);
    log.clear();
    outside.add(Bump{1});
    subject.add(9);
    Registry::instance().bus().notifyChanged(ObjectEventId::KeyObjectChanged, ObjectModel::empty(QStringLiteral("o2")));
    Registry::instance().bus().notifyListChanged(QStringLiteral("CHAT_LIST"));
    AppTheme::apply(AppTheme::getThemeData(QStringLiteral("Dark")));
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(ScreenBase, AHolderGoneFirstIsNotTouchedAgain)
{
    // Both sources are on the heap so that they can be destroyed before the screen that listens to
    // them, the reverse of the usual order.
    auto early = std::make_unique<CounterBloc>();
    auto subjectEarly = std::make_unique<BehaviorSubject<int>>();
    auto *screen = new ProbeScreen(log, *early, *subjectEarly, navigator->currentPage());
    early.reset();
    subjectEarly.reset();
    delete screen; // unlistens only from what still exists
    SUCCEED();
}

TEST_F(ScreenBase, AFailingHandlerIsReportedOnceAndTheOthersStillRun)
{
    ProbeScreen screen(log, outside, subject);
    // Drops the "subject 7" entry written during construction.
    log.clear();
    Registry::instance().bus().notifyListChanged(QStringLiteral("boom"));
    Registry::instance().bus().notifyListChanged(QStringLiteral("after"));
    // The exception doesn't escape from notifyListChanged. It becomes one report made of the
    // header and the message, and the same handler still receives the next notification.
    EXPECT_EQ(reports, QStringList{QString::fromLatin1(RootZone::kHeader) + QStringLiteral("list handler failed")});
    EXPECT_EQ(log, QStringList{"list after"});
}

TEST_F(ScreenBase, ThemeAndLanguageChangesReachTheScreen)
{
    auto *screen = new ProbeScreen(log, outside, subject, navigator->currentPage());
    screen->resize(200, 100);
    screen->show();
    log.clear();

    struct Case {
        const char *theme;
        QColor page;
    } cases[] = {{"Dark", QColor(0x30, 0x30, 0x30)}, {"Light", QColor(Qt::white)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme);
        AppTheme::apply(AppTheme::getThemeData(QString::fromLatin1(c.theme)));
        // Theme changes arrive during apply, so no events are processed first. Taking the entry
        // out also leaves the log empty: a theme logged twice would remain and fail the language
        // check below.
        EXPECT_EQ(log.takeLast(), QStringLiteral("theme ") + QString::fromLatin1(c.theme));
        // The application sheet paints the screen in the theme's page colour.
        EXPECT_EQ(screen->grab().toImage().pixelColor(5, 5), c.page);
    }

    KxLocalization::setCurrent(std::make_shared<KxLocalization>(QStringLiteral("en")));
    // Run before the log is compared, so that a language change delivered through the event loop
    // has arrived.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList{"retranslate"});
}

TEST_F(ScreenBase, RoutesOpenByNameAndAnUnknownNameChangesNothing)
{
    auto *screen = new ProbeScreen(log, outside, subject, navigator->currentPage());
    screen->pushNamed(QStringLiteral("/next"), 3);
    // The first page and "/next" make a depth of 2.
    ASSERT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->currentRoute()->name(), QStringLiteral("/next"));
    EXPECT_EQ(navigator->currentRoute()->arguments().toInt(), 3);

    // An unknown name throws nothing at the caller: the stack stays as it is and the root zone
    // gets a single report naming the route.
    screen->pushNamed(QStringLiteral("/nowhere"));
    EXPECT_EQ(navigator->depth(), 2);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(QStringLiteral("No route named \"/nowhere\""))) << reports[0].toStdString();

    auto *onTop = new ProbeScreen(log, outside, subject, navigator->currentPage());
    onTop->replaceWithNamed(QStringLiteral("/other"));
    // Replacing swaps the top route, so the depth stays at 2 where a push would have made it 3.
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->currentRoute()->name(), QStringLiteral("/other"));
}
