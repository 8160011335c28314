// The update decision: semantic versions of the running build against the
// minimum and latest versions the server's update information names.
#include "app_fixture.h"
#include "blocs/application/app_services.h"
#include "blocs/application/application_bloc.h"
#include "config/config.h"

#include <QCoroTask>
#include <gtest/gtest.h>

using namespace kx;
using kxtest::ScriptedAppServices;

namespace {

// Console prints (qInfo) made while alive.
class Prints {
public:
    // The handler is process-wide, so the one it displaces is kept for the destructor to put back.
    // While an instance lives, messages do not reach that earlier handler.
    Prints()
        : m_previous(qInstallMessageHandler(&Prints::handle))
    {
        // The list is static and outlives each instance. Without the clear, the second pass of a
        // loop would still hold the first pass's print.
        s_lines.clear();
    }
    ~Prints() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    // Qt takes a plain function pointer here, so the handler is static and has no instance to
    // write to; that is why the list is static as well.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        // Messages of other severities are dropped: neither recorded nor passed on.
        if (type == QtInfoMsg) s_lines << text;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

class UpdateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Config and Registry are static state shared by the whole test process, so both are reset
        // before and after each test.
        Config::reset();
        Registry::reset();
        // The registry gets a pointer to a member of this fixture. TearDown resets the registry
        // while that member still exists.
        Registry::instance().setAppServices(&app);
        Config::operatingSystem = QStringLiteral("linux");
    }
    void TearDown() override
    {
        Registry::reset();
        Config::reset();
    }

    // Sets what the platform reports as the running build. Version and build are separate here and
    // come out joined by a plus: "2.5.17" and "4" become "2.5.17+4" in Config::clientVersion.
    void runningVersion(const QString &version, const QString &build)
    {
        app.package = PackageInfo{QStringLiteral("kavendrix"), QStringLiteral("com.kavendrix.test"), version, build};
    }

    ScriptedAppServices app;

    // Runs the coroutine to its end while spinning the event loop, so a test can compare the
    // result directly.
    static UpdateAppInfo check() { return QCoro::waitFor(ApplicationBloc::isForceUpdateApp()); }
};

} // namespace

TEST(UpdateDecision, VersionTable)
{
    // Force means current is below minimum; optional means current is below latest but not below
    // minimum. In the first row 2.5.17 is below both 2.5.18 values, yet optional stays false
    // because force excludes it.
    struct Case {
        const char *current, *minimum, *latest;
        bool force, optional;
    } cases[] = {
        {"2.5.17+4", "2.5.18", "2.5.18", true, false},
        {"2.5.17+4", "2.5.17+9", "2.5.17+9", false, false}, // build parts take no part
        {"2.5.17+4", "2.5.0", "2.6.0-beta", false, true},
        {"2.5.17+4", "2.5.0", "2.5.17-rc.1", false, false}, // a pre-release is lower than its release
        {"2.5.17+4", "2.5.17", "2.5.17", false, false},
        {"2.5+4", "2.5.0", "2.5.1", false, true}, // minor and patch default to 0
        {"2", "2.0.0", "2.0.0", false, false},
        {"2.5.17-beta.2", "2.5.17-beta.11", "2.5.17", true, false},    // numeric identifiers compare as numbers
        {"2.5.17-beta", "2.5.17-alpha", "2.5.17-beta.1", false, true}, // more identifiers are higher
        {"3.0.0", "2.0.0", "2.9.9", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2 / %3").arg(c.current, c.minimum, c.latest).toStdString());
        const UpdateAppInfo info = ApplicationBloc::decideUpdate(c.current, c.minimum, c.latest);
        EXPECT_EQ(info.force, c.force);
        EXPECT_EQ(info.optional, c.optional);
    }
}

TEST(UpdateDecision, TextsThatAreNotVersions)
{
    // Blank text has its own error, and three spaces count as blank. Spaces are not trimmed
    // otherwise: " 1.2.3" is malformed. A plus sign with nothing after it is malformed too.
    struct Case {
        const char *text, *error;
    } cases[] = {
        {"", "Cannot parse empty string into version"},        {"   ", "Cannot parse empty string into version"},
        {"abc", "Not a properly formatted version string"},    {"1.2.x", "Not a properly formatted version string"},
        {"1..2", "Not a properly formatted version string"},   {" 1.2.3", "Not a properly formatted version string"},
        {"1.2.3+", "Not a properly formatted version string"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ApplicationBloc::parseVersion(QString::fromUtf8(c.text));
            // Reached when nothing was thrown; without it a text that parses would pass unnoticed.
            ADD_FAILURE() << "parsed";
        } catch (const KxException &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.error));
        }
    }
}

TEST_F(UpdateCheck, DesktopReadsTheWindowsEntriesAndTheRunningVersion)
{
    runningVersion(QStringLiteral("2.5.17"), QStringLiteral("4"));
    // The Android entries would ask for nothing: only the Windows ones count here.
    Config::appUpdateInfo = R"({"WindowsMinimumVersion":"2.5.18","WindowsLatestVersion":"2.6.0",
        "AndroidMinimumVersion":"1.0.0","AndroidLatestVersion":"1.0.0","WindowsStoreUrl":"https://store.test/k"})";
    EXPECT_EQ(check(), (UpdateAppInfo{true, false}));
    // The check also has a side effect: it copies the package information into Config, joining
    // version and build.
    EXPECT_EQ(Config::clientVersion, QStringLiteral("2.5.17+4"));
    EXPECT_EQ(Config::appName, QStringLiteral("kavendrix"));
    EXPECT_EQ(Config::packageName, QStringLiteral("com.kavendrix.test"));

    // The running 2.5.17 now meets the minimum 2.5.0 but is below 2.6.0-beta, so the update is
    // offered, not forced.
    Config::appUpdateInfo = R"({"WindowsMinimumVersion":"2.5.0","WindowsLatestVersion":"2.6.0-beta"})";
    EXPECT_EQ(check(), (UpdateAppInfo{false, true}));
}

TEST_F(UpdateCheck, NoInformationMeansNoUpdateAndNothingRead)
{
    runningVersion(QStringLiteral("9.9.9"), QStringLiteral("9"));
    // Compared with itself afterwards, so the test does not depend on what the reset leaves there.
    // Reading the package would have turned it into "9.9.9+9".
    const QString before = Config::clientVersion;
    Config::appUpdateInfo.clear();
    EXPECT_EQ(check(), UpdateAppInfo{});
    EXPECT_EQ(Config::clientVersion, before);
}

TEST_F(UpdateCheck, AVersionThatDoesNotParseIsPrintedAndGivesNoUpdate)
{
    runningVersion(QStringLiteral("2.5.17"), QStringLiteral("4"));
    struct Case {
        const char *info, *printed;
    } cases[] = {
        {R"({"WindowsMinimumVersion":"letters","WindowsLatestVersion":"9.0.0"})",
         "<<<<<_isForceUpdateApp():  >>>>>.Version.parse error: Not a properly formatted version string"},
        {R"({"WindowsMinimumVersion":"","WindowsLatestVersion":"9.0.0"})",
         "<<<<<_isForceUpdateApp():  >>>>>.Version.parse error: Cannot parse empty string into version"},
        {"not json", "<<<<<_isForceUpdateApp():  >>>>>.Version.parse error: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.info);
        Config::appUpdateInfo = QString::fromUtf8(c.info);
        // Made inside the loop, so each case starts with an empty list and the earlier handler is
        // back before the next pass.
        Prints prints;
        EXPECT_EQ(check(), UpdateAppInfo{});
        // An assertion that stops the test, because first() on an empty list is invalid.
        ASSERT_EQ(prints.lines().size(), 1);
        // Compared by prefix, since in the last case the JSON parser's own wording follows the
        // fixed part.
        EXPECT_TRUE(prints.lines().first().startsWith(QString::fromUtf8(c.printed)))
            << prints.lines().first().toStdString();
        // The running version read before the failure stays.
        EXPECT_EQ(Config::clientVersion, QStringLiteral("2.5.17+4"));
    }
}
