// The Linux host: the window in-process over the probe app, and the program
// itself as a process (offscreen, and under Xvfb when it is there).
#include "engine.h"
#include "plugin_registry.h"
#include "qt_app_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace kx::host;

namespace {

const QString kProbeApp = QStringLiteral(KX_BUILD_DIR "/host-probe/data/app.so");
const QString kHostProgram = QStringLiteral(KX_BUILD_DIR "/kavendrix");

// Reads one JSON object per non-empty line. A file that cannot be opened gives an empty list, so a
// caller may poll before the probe has written anything. A line that does not parse, such as one
// caught half written, still counts as an entry, but an empty object whose event is an empty
// string.
QList<QJsonObject> readProbeLog(const QString &path)
{
    QList<QJsonObject> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.isEmpty()) lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

// Keeps what makeEngineProject derives and replaces only the library and the arguments. The space
// inside "y z" exposes a list that gets joined and split again on its way to the engine.
EngineProject probeProject(const QString &appLibrary)
{
    EngineProject project = makeEngineProject(kDataFolder, u'/');
    project.appLibraryPath = appLibrary.toStdU16String();
    project.entrypointArguments = {"x", "y z"};
    return project;
}

class LinuxHostWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(kProbeApp));
        ASSERT_TRUE(dir.isValid());
        logPath = dir.filePath("probe.jsonl");
        qputenv("KX_PROBE_LOG", logPath.toUtf8());
    }
    // The environment belongs to the whole test process and would otherwise keep pointing into a
    // removed temporary folder.
    void TearDown() override { qunsetenv("KX_PROBE_LOG"); }
    QTemporaryDir dir;
    QString logPath;
};

TEST_F(LinuxHostWindow, StartsEngineRegistersPluginsInOrderAndShowsOnFirstFrame)
{
    QtAppWindow window(probeProject(kProbeApp));
    ASSERT_TRUE(window.CreateHostWindow(u"kavendrix", {10, 10}, {1280, 720}));
    EXPECT_FALSE(window.isVisible()) << "shown before the engine drew a frame";
    EXPECT_EQ(window.windowTitle(), "kavendrix");
    EXPECT_EQ(window.size(), QSize(1280, 720));

    ASSERT_NE(window.viewController(), nullptr);
    QStringList expected;
    for (const PluginSlot &slot : kPluginOrder)
        expected << QString::fromUtf8(slot.name.data(), qsizetype(slot.name.size()));
    EXPECT_EQ(window.viewController()->registeredPlugins(), expected);

    QWidget *view = window.viewController()->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), &window);
    // The first frame arrives through the event loop, which this macro keeps running for up to
    // 5000 ms. The log is read only after this wait, when the arguments line and the first-frame
    // line must both be there.
    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);

    const QList<QJsonObject> log = readProbeLog(logPath);
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[0]["arguments"].toArray(), QJsonArray({"x", "y z"}));
    EXPECT_EQ(log[1]["event"].toString(), "first frame");
    // The wait above cannot tell when the window appeared; the probe's own record of the window's
    // state at its first frame can.
    EXPECT_FALSE(log[1]["windowVisible"].toBool());

    // The view keeps filling the client area.
    window.resize(900, 500);
    QTRY_COMPARE(view->geometry(), QRect(0, 0, 900, 500));
    // Activation gives the view the focus.
    QWidget other;
    other.show();
    other.activateWindow();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 2000));
    QTRY_COMPARE(QApplication::focusWidget(), view);

    // Closing releases the engine and its view.
    QPointer<QWidget> guard(view);
    // A QPointer becomes null when its widget is destroyed, so the checks below tell a deleted
    // view from a hidden one. No event loop runs in between, so the release has to happen inside
    // close(); a deleteLater() would leave the pointer set. After this line the raw view pointer
    // must not be used.
    window.close();
    EXPECT_EQ(window.viewController(), nullptr);
    EXPECT_TRUE(guard.isNull());
    EXPECT_FALSE(window.isVisible());
}

TEST_F(LinuxHostWindow, SecondCreationReplacesTheEngine)
{
    QtAppWindow window(probeProject(kProbeApp));
    ASSERT_TRUE(window.CreateHostWindow(u"kavendrix", {10, 10}, {1280, 720}));
    // Watched through a QPointer because a new view could be allocated at the old address, which
    // would make comparing raw pointers inconclusive.
    QPointer<QWidget> first(window.viewController()->view());
    ASSERT_TRUE(window.CreateHostWindow(u"kavendrix", {10, 10}, {640, 480}));
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(window.viewController()->view(), nullptr);
}

TEST_F(LinuxHostWindow, KeepsItsPlaceAcrossRunsAboveAMinimum)
{
    const QString store = dir.filePath("config/kavendrix/window.ini");
    {
        QtAppWindow window(probeProject(kProbeApp));
        window.setGeometryStore(store);
        ASSERT_TRUE(window.CreateHostWindow(u"kavendrix", {10, 10}, {1280, 720}));
        QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), 5000);
        window.resize(100, 100);
        EXPECT_EQ(window.size(), QSize(QtAppWindow::kMinWidth, QtAppWindow::kMinHeight));
        // 1000 x 700 differs from the requested 1280 x 720, so the next window can get it only
        // from the store.
        window.resize(1000, 700);
        window.close();
    }
    QtAppWindow again(probeProject(kProbeApp));
    again.setGeometryStore(store);
    ASSERT_TRUE(again.CreateHostWindow(u"kavendrix", {10, 10}, {1280, 720}));
    EXPECT_EQ(again.size(), QSize(1000, 700));

    // A store that holds something else leaves the size the start asked for.
    QFile::remove(store);
    QFile broken(store);
    // QFile does not create folders, so this works only because the first window made
    // config/kavendrix when it kept its place.
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // @ByteArray(...) is how QSettings writes a byte array in an INI file: the entry reads back
    // with the right type, but its bytes cannot be restored as a geometry.
    broken.write("[window]\ngeometry=@ByteArray(not a geometry)\n");
    broken.close();
    QtAppWindow third(probeProject(kProbeApp));
    third.setGeometryStore(store);
    ASSERT_TRUE(third.CreateHostWindow(u"kavendrix", {10, 10}, {1280, 720}));
    EXPECT_EQ(third.size(), QSize(1280, 720));
}

TEST_F(LinuxHostWindow, MissingAppLibraryFailsWithoutShowing)
{
    QtAppWindow window(probeProject(dir.filePath("data/app.so")));
    EXPECT_FALSE(window.CreateHostWindow(u"kavendrix", {10, 10}, {1280, 720}));
    EXPECT_EQ(window.viewController(), nullptr);
    QTest::qWait(50);
    EXPECT_FALSE(window.isVisible());
}

// The program copied beside a data folder, as it is shipped.
class LinuxHostProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::copy(kHostProgram, dir.filePath("kavendrix")));
        QFile::setPermissions(dir.filePath("kavendrix"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        logPath = dir.filePath("probe.jsonl");
    }
    // Called only by tests that need the app; without it the program has no data folder beside it.
    // A failed ASSERT in here leaves just this helper, and the calling test carries on.
    void installProbeApp()
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath("data"));
        ASSERT_TRUE(QFile::copy(kProbeApp, dir.filePath("data/app.so")));
    }
    struct Result {
        // -1 marks a run that timed out or crashed, so it cannot be mistaken for the 0 and 1 the
        // tests expect.
        int exitCode = -1;
        QByteArray stdErr;
        QList<QJsonObject> log;
    };
    // Runs the program from another working folder: the data folder is found
    // beside the program, not in the working folder.
    // The probe logging to logPath; it closes its window once on screen if asked.
    QProcessEnvironment probeEnvironment(bool closeOnScreen, const QString &platform = "offscreen") const
    {
        // Starts from the caller's environment, so variables that would change the run are set or
        // removed explicitly: a KX_PROBE_CLOSE left in the shell would close the window that the
        // signal test wants kept open.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KX_PROBE_LOG", logPath);
        if (closeOnScreen)
            env.insert("KX_PROBE_CLOSE", "1");
        else
            env.remove("KX_PROBE_CLOSE");
        env.insert("QT_QPA_PLATFORM", platform);
        env.insert("XDG_CONFIG_HOME", dir.filePath("config")); // the kept window place
        env.remove("KAVENDRIX_SCREENSHOT");
        return env;
    }
    Result run(const QStringList &arguments, const QString &platform = "offscreen", const QString &wrapper = {})
    {
        QProcess p;
        p.setProcessEnvironment(probeEnvironment(true, platform));
        p.setWorkingDirectory(QDir::rootPath());
        if (wrapper.isEmpty()) {
            p.start(dir.filePath("kavendrix"), arguments);
        } else {
            // -a lets xvfb-run pick a free display number, so runs side by side do not collide.
            p.start(wrapper, QStringList{"-a", dir.filePath("kavendrix")} + arguments);
        }
        Result r;
        // The killed process is waited for because a QProcess should not be destroyed while its
        // program runs. ADD_FAILURE is used since the fatal ASSERT macros cannot return from a
        // function that has a result.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "host did not end";
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.stdErr = p.readAllStandardError();
        r.log = readProbeLog(logPath);
        return r;
    }
    void expectShownAfterFirstFrameThenClosed(const Result &r, const QJsonArray &arguments)
    {
        EXPECT_EQ(r.exitCode, 0) << r.stdErr.constData();
        ASSERT_EQ(r.log.size(), 3) << r.stdErr.constData();
        EXPECT_EQ(r.log[0]["arguments"].toArray(), arguments);
        EXPECT_EQ(r.log[0]["data"].toString(), QDir(dir.path()).filePath("data"));
        EXPECT_EQ(r.log[1]["event"].toString(), "first frame");
        EXPECT_FALSE(r.log[1]["windowVisible"].toBool()) << "window shown before the first frame";
        EXPECT_EQ(r.log[2]["event"].toString(), "on screen");
        EXPECT_EQ(r.log[2]["title"].toString(), "kavendrix");
    }
    QTemporaryDir dir;
    QString logPath;
};

TEST_F(LinuxHostProgram, MissingAppLibraryExitsOneWithTheText)
{
    const Result r = run({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.stdErr.contains("Failed to create view controller.\n")) << r.stdErr.constData();
}

TEST_F(LinuxHostProgram, PassesArgumentsInOrderShowsOnFirstFrameAndExitsZeroOnClose)
{
    installProbeApp();
    // The empty argument must survive as its own entry, and the two UTF-8 bytes c3 a9 must come
    // back as the one character U+00E9.
    expectShownAfterFirstFrameThenClosed(run({"a", "b c", "", "\xc3\xa9"}), QJsonArray({"a", "b c", "", "\u00e9"}));
}

TEST_F(LinuxHostProgram, NoArgumentsGiveAnEmptyList)
{
    installProbeApp();
    expectShownAfterFirstFrameThenClosed(run({}), QJsonArray());
}

// A signal to end (a session logging out, kill, Ctrl+C) closes the window the
// way a user does: a normal exit, with the window's place kept.
TEST_F(LinuxHostProgram, EndsLikeAClosedWindowOnATerminationSignal)
{
    installProbeApp();
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        // All three signals share one folder. An old log would end the wait below at once with the
        // former run's "on screen", and an old window.ini would satisfy the last check without
        // this run having written it.
        QFile::remove(logPath);
        const QString place = dir.filePath("config/kavendrix/window.ini");
        QFile::remove(place);
        QProcess p;
        p.setProcessEnvironment(probeEnvironment(false));
        p.start(dir.filePath("kavendrix"), {});
        ASSERT_TRUE(p.waitForStarted());
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && p.state() == QProcess::Running) {
            const QList<QJsonObject> log = readProbeLog(logPath);
            if (!log.isEmpty() && log.back()["event"].toString() == "on screen") break;
            // Serves as the pause between two looks at the log, and returns early if the program
            // ends by itself.
            p.waitForFinished(20);
        }
        ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().constData();
        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(30000));
        // A signal left to its default action would end the process as CrashExit, so NormalExit
        // with code 0 shows that the program handled it.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        EXPECT_TRUE(QFileInfo::exists(place));
    }
}

TEST_F(LinuxHostProgram, UnderXvfb)
{
    const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run not installed";
    installProbeApp();
    expectShownAfterFirstFrameThenClosed(run({"a", "b c"}, "xcb", xvfbRun), QJsonArray({"a", "b c"}));
}

} // namespace
