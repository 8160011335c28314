// Random clicks, drags, keys, text, scrolls, window sizes and clock steps
// over whatever the window shows, from home after a sign-up (or as the demo
// user), with the demo contacts answering. Every action is what a person
// could do: a click lands on the widget at its point, so nothing behind a
// dialog or an overlay is reached. The run fails on a crash, on a
// sanitizer's report, and on a hang (no action for 30 s).
//
// By hand only: KX_MONKEY_ACTIONS=N (none: skipped), KX_MONKEY_SEED=S
// (default 1), KX_MONKEY_DEMO_USER=1 (starts as the demo user, with her
// chats and objects, instead of a new number). Each action goes to
// monkey-<seed>.log in the build folder as it is done, so the last lines say
// what set a crash off.
#include "walk_fixture.h"

#include "platform/file_dialogs.h"
#include "services/application_service.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <thread>

namespace kxtest {
namespace {

const QString kMiraId = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e01");

class MonkeyLog {
public:
    void open(int seed)
    {
        m_file.setFileName(QStringLiteral(KX_BUILD_DIR "/monkey-%1.log").arg(seed));
        m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    }
    void line(const QString &text)
    {
        if (!m_ok) return;
        m_file.write(text.toUtf8() + '\n');
        m_file.flush();
    }

private:
    QFile m_file;
    bool m_ok = false;
};

// Aborts the run when the main thread makes no progress for this long.
class HangWatch {
public:
    explicit HangWatch(std::chrono::seconds limit)
        : m_thread([this, limit] {
            while (!m_stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                const auto idle = std::chrono::steady_clock::now().time_since_epoch() - m_beat.load();
                if (!m_stop && idle > limit) {
                    std::fprintf(stderr, "*** no action for %lld s: the app hangs (see the monkey log)\n",
                                 static_cast<long long>(limit.count()));
                    // Aborted on the main thread, so the stack printed is the one that hangs.
                    pthread_kill(m_main, SIGABRT);
                    return;
                }
            }
        })
    {}
    ~HangWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    void beat() { m_beat = std::chrono::steady_clock::now().time_since_epoch(); }

private:
    const pthread_t m_main = pthread_self();
    std::atomic<bool> m_stop{false};
    std::atomic<std::chrono::steady_clock::duration> m_beat{std::chrono::steady_clock::now().time_since_epoch()};
    std::thread m_thread;
};

QString describe(const QWidget *w)
{
    if (!w) return QStringLiteral("(nothing)");
    QString text;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    else if (auto *l = qobject_cast<const QLabel *>(w))
        text = l->text().left(40);
    return QStringLiteral("%1 '%2' \"%3\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text.simplified());
}

bool takesClicks(const QWidget *w)
{
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QAbstractItemView *>(w)
           || qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
           || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QTabBar *>(w) || qobject_cast<const QAbstractSlider *>(w)
           || w->cursor().shape() == Qt::PointingHandCursor;
}

// Sends `event` as the window system would; false once `target` is gone, so
// nothing more of a sequence goes to a widget an earlier event took away.
bool sendAsSystem(const QPointer<QWidget> &target, QEvent &event)
{
    if (!target) return false;
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
    return !target.isNull();
}

class MonkeyWalk : public WalkFixture {
protected:
    // What input goes to now: an open popup, a dialog window, else the main window.
    QWidget *surface() const
    {
        if (QWidget *popup = QApplication::activePopupWidget()) return popup;
        if (QWidget *modal = QApplication::activeModalWidget()) return modal;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top != window.get() && top->isVisible() && top->windowType() == Qt::Dialog) return top;
        return window.get();
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, std::max(0, n - 1))(rng); }
    bool chance(int percent) { return pick(100) < percent; }
    QPoint pointIn(const QWidget *w) { return QPoint(pick(w->width()), pick(w->height())); }

    // The widget a click at `at` (in `root`) reaches: the topmost one there.
    static QWidget *under(QWidget *root, QPoint at)
    {
        QWidget *w = root->childAt(at);
        return w ? w : root;
    }

    void clickAt(QWidget *root, QPoint at, Qt::MouseButton button, bool twice)
    {
        QWidget *target = under(root, at);
        const QPoint local = target->mapFrom(root, at);
        log.line(QStringLiteral("%1 %2click %3 at %4,%5")
                     .arg(route(), twice ? QStringLiteral("double-") : QString(),
                          button == Qt::RightButton ? QStringLiteral("right ") + describe(target) : describe(target))
                     .arg(local.x())
                     .arg(local.y()));
        if (button == Qt::RightButton) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
            QCoreApplication::sendEvent(target, &menu);
            return;
        }
        const QPointer<QWidget> guard(target);
        const QPointF global = QPointF(target->mapToGlobal(local));
        const QEvent::Type sequence[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                         QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
        for (int i = 0; i < (twice ? 4 : 2); ++i) {
            const bool down = sequence[i] != QEvent::MouseButtonRelease;
            QMouseEvent event(sequence[i], QPointF(local), global, button, down ? button : Qt::NoButton, {});
            if (!sendAsSystem(guard, event)) return;
        }
    }

    // A press, a sideways or upward drag in a few steps, a release: rows
    // slide open, lists and maps pan.
    void dragAt(QWidget *root, QPoint at)
    {
        QWidget *target = under(root, at);
        const QPoint from = target->mapFrom(root, at);
        const QPoint by = chance(70) ? QPoint(pick(400) - 200, 0) : QPoint(0, pick(400) - 200);
        log.line(QStringLiteral("%1 drag %2 from %3,%4 by %5,%6")
                     .arg(route(), describe(target))
                     .arg(from.x())
                     .arg(from.y())
                     .arg(by.x())
                     .arg(by.y()));
        const QPointer<QWidget> guard(target);
        const QPoint origin = target->mapToGlobal(QPoint());
        auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(local), QPointF(origin + local),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, {});
            sendAsSystem(guard, event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, from + by * step / 4, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
    }

    // A key's press and release to where the focus is, the release only if the press left it there.
    void keyToFocus(Qt::Key k, Qt::KeyboardModifiers mods)
    {
        // An open menu takes the keys.
        QWidget *popup = QApplication::activePopupWidget();
        const QPointer<QWidget> target(popup ? popup : keyTarget());
        QKeyEvent press(QEvent::KeyPress, k, mods);
        if (!sendAsSystem(target, press)) return;
        QKeyEvent release(QEvent::KeyRelease, k, mods);
        sendAsSystem(target, release);
    }

    // A click on something that takes clicks, where a person could reach it.
    bool clickSomething(QWidget *root)
    {
        QList<QWidget *> candidates;
        for (QWidget *w : root->findChildren<QWidget *>())
            if (w->isVisible() && w->isEnabled() && takesClicks(w) && w->width() > 0 && w->height() > 0)
                candidates << w;
        if (candidates.isEmpty()) return false;
        QWidget *w = candidates[pick(int(candidates.size()))];
        // A list's rows are anywhere in it; a button's middle is where people press.
        auto *view = qobject_cast<QAbstractItemView *>(w);
        QWidget *area = view ? view->viewport() : w;
        const QPoint local = view ? pointIn(area) : area->rect().center();
        const QPoint at = area->mapTo(root, local);
        if (!root->rect().contains(at)) return false;
        // Covered by something else (an overlay, a sheet): the click goes to that.
        clickAt(root, at, chance(8) ? Qt::RightButton : Qt::LeftButton, chance(5));
        return true;
    }

    void typeSomething()
    {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || !focus->isVisible()) return;
        static const QStringList words = {
            QStringLiteral("hello"),       QStringLiteral("Zoë Åkesson 🌱"), QStringLiteral("https://example.org/x?y=1"),
            QStringLiteral("+1 555 0101"), QStringLiteral("1234"),          QStringLiteral("'; DROP TABLE x;--"),
            QStringLiteral("%1 %s %n {}"), QString(300, QLatin1Char('w')),  QStringLiteral("@teo #tag"),
            QStringLiteral("12/31/2026")};
        const QString text = words[pick(int(words.size()))];
        log.line(QStringLiteral("%1 type \"%2\" into %3").arg(route(), text.left(40), describe(focus)));
        // Key events carrying the text, a character (not half of one) each:
        // the test library's own typing takes ASCII only.
        const QPointer<QWidget> target(focus);
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype units = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString piece = text.mid(i, units);
            i += units;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, piece);
            if (!sendAsSystem(target, press)) return;
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, piece);
            if (!sendAsSystem(target, release)) return;
        }
    }

    void pressSomeKey()
    {
        static const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
            {Qt::Key_Escape, {}},
            {Qt::Key_Return, {}},
            {Qt::Key_Tab, {}},
            {Qt::Key_Backspace, {}},
            {Qt::Key_Left, Qt::AltModifier},
            {Qt::Key_PageUp, {}},
            {Qt::Key_PageDown, {}},
            {Qt::Key_Down, {}},
            {Qt::Key_Up, {}},
            {Qt::Key_Space, {}},
            {Qt::Key_A, Qt::ControlModifier},
        };
        const auto &[k, mods] = keys[pick(int(std::size(keys)))];
        QWidget *focus = QApplication::focusWidget();
        log.line(QStringLiteral("%1 key %2 (mods %3) to %4")
                     .arg(route())
                     .arg(int(k), 0, 16)
                     .arg(int(mods))
                     .arg(describe(focus)));
        keyToFocus(k, mods);
    }

    void scrollSomething(QWidget *root)
    {
        QList<QAbstractScrollArea *> areas;
        for (auto *a : root->findChildren<QAbstractScrollArea *>())
            if (a->isVisible()) areas << a;
        if (areas.isEmpty()) return;
        QAbstractScrollArea *a = areas[pick(int(areas.size()))];
        const int delta = chance(50) ? 360 : -360;
        log.line(QStringLiteral("%1 wheel %2 on %3").arg(route()).arg(delta).arg(describe(a)));
        QWidget *vp = a->viewport();
        const QPointF at = QPointF(vp->rect().center());
        QWheelEvent wheel(at, vp->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(vp, &wheel);
    }

    void act()
    {
        QWidget *root = surface();
        const int roll = pick(100);
        if (roll < 55) {
            if (!clickSomething(root)) pressSomeKey();
        } else if (roll < 61) {
            clickAt(root, pointIn(root), Qt::LeftButton, false);
        } else if (roll < 65) {
            dragAt(root, pointIn(root));
        } else if (roll < 75) {
            typeSomething();
        } else if (roll < 85) {
            pressSomeKey();
        } else if (roll < 92) {
            scrollSomething(root);
        } else if (roll < 95) {
            const QSize sizes[] = {{800, 600}, {1280, 800}, {480, 640}, {1600, 900}};
            const QSize size = sizes[pick(int(std::size(sizes)))];
            log.line(QStringLiteral("%1 resize %2x%3").arg(route()).arg(size.width()).arg(size.height()));
            window->resize(size);
        } else {
            const int seconds = 1 + pick(60);
            log.line(QStringLiteral("%1 clock +%2 s").arg(route()).arg(seconds));
            advance(std::chrono::seconds(seconds));
        }
    }

    std::mt19937 rng{1};
    MonkeyLog log;
};

TEST_F(MonkeyWalk, RandomActionsLeaveTheAppWhole)
{
    const int actions = qEnvironmentVariableIntValue("KX_MONKEY_ACTIONS");
    if (actions <= 0) GTEST_SKIP() << "set KX_MONKEY_ACTIONS to run";
    const int seed = qEnvironmentVariableIsSet("KX_MONKEY_SEED") ? qEnvironmentVariableIntValue("KX_MONKEY_SEED") : 1;
    rng.seed(unsigned(seed));
    log.open(seed);
    // No system dialog: a pick of files gets none.
    kx::FileDialogs::setInstance(std::make_shared<kx::FakeFileDialogs>());
    if (qEnvironmentVariableIsSet("KX_MONKEY_DEMO_USER")) {
        // The demo user's sign-in kept from before, as `scripts/run --demo-user` starts: her chats,
        // messages of every kind and objects to act on.
        kx::AuthInfo stored;
        stored.uid = kMiraId;
        stored.name = QStringLiteral("Mira Solen");
        stored.token = stored.tokenSignIn = server->state().issueToken(kMiraId);
        keyring.values[kx::ApplicationService::tokenKey()] = stored.toString();
        await(kx::Registry::instance().applicationService().init());
        startRoot();
        window->resize(1280, 800);
        ASSERT_TRUE(waitRoute(QStringLiteral("/home")));
    } else {
        ASSERT_NO_FATAL_FAILURE(signUp());
    }
    peer->setEnabled(true);
    HangWatch watch(std::chrono::seconds(30));
    // Each action schedules the next before it is done: an action that opens
    // a menu or dialog running its own loop gets the next one inside that
    // loop, as a person would answer it. Replies and the demo contacts'
    // answers come in between.
    int done = 0;
    int depth = 0;
    std::function<void()> step = [&] {
        if (done >= actions) {
            // The last actions may have left a menu running its own loop: it is closed, as a person would.
            if (depth > 0) {
                if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
                QTimer::singleShot(10, window.get(), step);
            }
            return;
        }
        QTimer::singleShot(pick(30), window.get(), step);
        // Inside an action's own processing of events, only an open menu or dialog waits for input.
        if (depth > 0 && !QApplication::activePopupWidget() && !QApplication::activeModalWidget()) return;
        watch.beat();
        log.line(QStringLiteral("#%1").arg(done));
        ++done;
        ++depth;
        act();
        --depth;
    };
    QTimer::singleShot(0, window.get(), step);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done >= actions && depth == 0; }, actions * 5000));
    QTest::qWait(100);
    log.line(QStringLiteral("done"));
    EXPECT_TRUE(window->isVisible());
    kx::FileDialogs::reset();
}

} // namespace
} // namespace kxtest
