#include "config/config.h"
#include "helpers/storage_helper.h"
#include "helpers/utils.h"
#include "models/data.h"
#include "platform/clock.h"
#include "platform/icon_font.h"
#include "platform/preferences.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>

using namespace kx;

namespace {

class UtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Preferences::setFolder(m_dir.path());
        Config::reset();
        Utils::reset();
        Utils::setConsoleSink([this](const QString &line) { console << line; });
    }
    void TearDown() override
    {
        Data::appInForeground() = true;
        Utils::reset();
        Config::reset();
        Preferences::setFolder({});
    }
    QStringList console;

private:
    QTemporaryDir m_dir;
};

// Bound, not copied: a copy at static initialisation would read another
// library's global before its own initialisation is guaranteed.
const QString &M = Utils::kMask;

// QCoro::waitFor never returns from a task that throws; catch inside.
template <typename T>
bool failsWithKxException(QCoro::Task<T> task)
{
    bool failed = false;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const KxException &) {
            failed = true;
        }
    }());
    return failed;
}

TEST_F(UtilsTest, MaskingCopiesAndMasksSecretsAtAnyDepth)
{
    const Json input = kxtest::fixture("log_secrets.json");
    const Json before = input;
    const Json masked = Utils::maskSecrets(input);
    EXPECT_EQ(input, before); // the caller's map is untouched
    EXPECT_EQ(masked, kxtest::fixture("log_secrets_masked.json"));
}

TEST_F(UtilsTest, SecretKeysByRule)
{
    for (const char *key : {"AuthToken", "Token", "PIN", "NewPIN", "CurrentPIN", "PinCode", "SignInToken",
                            "LoginTokenID", "TunnelTokenID", "CodeValue", "ShareCode", "codevalue", "refresh_token",
                            "Password", "OldPassword", "pincode", "WebSocketPingInterval"})
        EXPECT_TRUE(Utils::isSecretKey(QString::fromUtf8(key))) << key;
    for (const char *key : {"Body", "ObjectID", "Code", "Share", "Value", "Tok", "Phone"})
        EXPECT_FALSE(Utils::isSecretKey(QString::fromUtf8(key))) << key;
}

TEST_F(UtilsTest, MaskingTexts)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"plain text", "plain text"},
        {R"({"Token":"abc","Body":"hi"})", R"({"Token":"**** **** ****","Body":"hi"})"},
        {R"( [{"pin": 1234}] )", R"([{"pin":"**** **** ****"}])"},
        {R"(request {"AuthToken": "abc", "N": 1} sent)", R"(request {"AuthToken": "**** **** ****", "N": 1} sent)"},
        {R"({"broken": "PIN": 1234)", R"({"broken": "PIN": "**** **** ****")"},
        {"GET https://h.kavendrix.com/file?FileID=7&Token=abc&x=1",
         "GET https://h.kavendrix.com/file?FileID=7&Token=**** **** ****&x=1"},
        {"code pin=9876 accepted", "code pin=**** **** **** accepted"},
        {"a=b c=d", "a=b c=d"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(Utils::maskText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

TEST_F(UtilsTest, AddressesLoseTheirSecretQueryValues)
{
    EXPECT_EQ(Utils::maskUrl(QUrl("https://u:secret@h.kavendrix.com/f?FileID=7&Token=abc&SignInToken=x#frag")),
              QStringLiteral("https://u@h.kavendrix.com/f?FileID=7&Token=****&SignInToken=****#frag"));
    EXPECT_EQ(Utils::maskUrl(QUrl("https://h.kavendrix.com/f")), QStringLiteral("https://h.kavendrix.com/f"));
}

TEST_F(UtilsTest, LevelsLabelsAndColours)
{
    Utils::enableLogging(true);
    struct Case {
        int level;
        const char *name;
        int value;
        const char *line;
    } cases[] = {
        {1, "INFO", 800, "\x1b[32m <<< INFO >>> : m \x1b[0m"},
        {2, "FINE", 500, "\x1b[34m <<< FINE >>> : m \x1b[0m"},
        {3, "SEVERE", 1000, "\x1b[31m <<< ERROR >>> : m \x1b[0m"},
        {4, "WARNING", 900, "\x1b[33m <<< WARNING >>> : m \x1b[0m"},
        {5, "FINEST", 300, "\x1b[36m <<< FINEST >>> : m \x1b[0m"},
        {7, "ALL", 0, "\x1b[34m <<< ALL >>> : m \x1b[0m"},
        {0, "ALL", 0, "\x1b[34m <<< ALL >>> : m \x1b[0m"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        console.clear();
        Utils::logScreen("m", c.level);
        ASSERT_FALSE(Utils::records().empty());
        EXPECT_EQ(Utils::records().back().level.name, QString::fromUtf8(c.name));
        EXPECT_EQ(Utils::records().back().level.value, c.value);
        EXPECT_EQ(console, QStringList{QString::fromUtf8(c.line)});
    }
    EXPECT_EQ(Utils::textBeauty("x", 400), QStringLiteral("\x1b[35m x \x1b[0m"));

    Utils::logError("e");
    EXPECT_EQ(Utils::records().back().level, LogLevels::SEVERE);
    Utils::logWarning("w");
    EXPECT_EQ(Utils::records().back().level, LogLevels::WARNING);
    Utils::logDebug("d");
    EXPECT_EQ(Utils::records().back().level, LogLevels::FINEST);
}

TEST_F(UtilsTest, MapsAreMaskedAndTheCallersMapKeepsItsToken)
{
    Utils::enableLogging(true);
    const Json message = {{"AuthToken", "tok-123"}, {"Body", "hi"}};
    Utils::logScreen(message, 3);
    EXPECT_EQ(message["AuthToken"], "tok-123");
    const LogRecord &r = Utils::records().back();
    EXPECT_EQ(r.level, LogLevels::SEVERE);
    EXPECT_TRUE(r.message.contains(M));
    EXPECT_FALSE(r.message.contains("tok-123"));
    EXPECT_FALSE(console.join('\n').contains("tok-123"));

    Utils::logDebug(QStringLiteral(R"({"Data":{"ShareCode":"S-1"}})"));
    EXPECT_FALSE(Utils::records().back().message.contains("S-1"));
}

TEST_F(UtilsTest, NothingIsLoggedWhileLoggingIsOff)
{
    Utils::logScreen("quiet", 1);
    Utils::logError(Json{{"a", 1}});
    EXPECT_TRUE(Utils::records().empty());
    EXPECT_TRUE(console.isEmpty());
}

TEST_F(UtilsTest, RecordsAreKeptInABoundedRing)
{
    Utils::enableLogging(true);
    Utils::setConsoleSink([](const QString &) {});
    const int total = Utils::kMaxRecords + 25;
    for (int i = 0; i < total; ++i) Utils::logScreen(QString::number(i), 1);
    ASSERT_EQ(Utils::records().size(), size_t(Utils::kMaxRecords));
    EXPECT_EQ(Utils::records().front().message, QString::number(25));
    EXPECT_EQ(Utils::records().back().message, QString::number(total - 1));
}

TEST_F(UtilsTest, RecordsCarryTheClockTime)
{
    const QDateTime t(QDate(2024, 5, 1), QTime(8, 0));
    Clock::useFake(t);
    Utils::enableLogging(true);
    Utils::logScreen("x", 1);
    Clock::useReal();
    EXPECT_EQ(Utils::records().back().time, t);
}

TEST_F(UtilsTest, BackgroundLinesGoToThePreferenceStore)
{
    Config::loadEnvironment("STAGING");
    Utils::setConsoleSink([this](const QString &line) { console << line; });

    EXPECT_EQ(QCoro::waitFor(Utils::getBgLogDebug()), std::nullopt);

    Data::appInForeground() = true;
    QCoro::waitFor(Utils::bgLogDebug("front"));
    EXPECT_EQ(Utils::records().back().message, QStringLiteral("front"));
    EXPECT_EQ(QCoro::waitFor(Utils::getBgLogDebug()), std::nullopt);

    Data::appInForeground() = false;
    const size_t recordsBefore = Utils::records().size();
    QCoro::waitFor(Utils::bgLogDebug("back, with \"quotes\", commas"));
    QCoro::waitFor(Utils::bgLogDebug("url ?Token=abc"));
    QCoro::waitFor(Utils::bgLogDebug(""));
    EXPECT_EQ(Utils::records().size(), recordsBefore);
    const QStringList expected{"back, with \"quotes\", commas", "url ?Token=" + M};
    EXPECT_EQ(QCoro::waitFor(Utils::getBgLogDebug()), expected);

    // Survives a restart of the store.
    Preferences::reset();
    EXPECT_EQ(QCoro::waitFor(Utils::getBgLogDebug()), expected);
    EXPECT_FALSE(QFile(Preferences::filePath()).readAll().contains("abc"));

    QCoro::waitFor(Utils::clearBgLogDebug());
    EXPECT_EQ(QCoro::waitFor(Utils::getBgLogDebug()), QStringList{});
    QCoro::waitFor(Utils::bgLogDebug("@one, alone"));
    Preferences::reset();
    EXPECT_EQ(QCoro::waitFor(Utils::getBgLogDebug()), QStringList{"@one, alone"});

    // Not in LOCAL: no console echo of background lines.
    for (const QString &line : console) EXPECT_FALSE(line.contains("back, with")) << line.toStdString();
}

TEST_F(UtilsTest, BackgroundListKeepsTheNewestLines)
{
    Config::loadEnvironment("DEV");
    Data::appInForeground() = false;
    QStringList many;
    for (int i = 0; i < Utils::kMaxBgLogs; ++i) many << QString::number(i);
    Preferences::setValue(Utils::kBgLogsKey, many);
    QCoro::waitFor(Utils::bgLogDebug("newest"));
    const auto lines = QCoro::waitFor(Utils::getBgLogDebug()).value_or(QStringList{});
    ASSERT_EQ(lines.size(), Utils::kMaxBgLogs);
    EXPECT_EQ(lines.first(), QStringLiteral("1"));
    EXPECT_EQ(lines.last(), QStringLiteral("newest"));
}

TEST_F(UtilsTest, LocalEchoesBackgroundLinesEvenWithLoggingOff)
{
    Config::loadEnvironment("LOCAL");
    Utils::enableLogging(false);
    Utils::setConsoleSink([this](const QString &line) { console << line; });
    QCoro::waitFor(Utils::bgLogDebug("echo pin=1234"));
    QCoro::waitFor(Utils::bgLogDebug(""));
    EXPECT_EQ(console, (QStringList{"echo pin=" + M, ""}));
    EXPECT_TRUE(Utils::records().empty());
    EXPECT_EQ(QCoro::waitFor(Utils::getBgLogDebug()), std::nullopt);
}

TEST_F(UtilsTest, StorageHelperKeys)
{
    EXPECT_EQ(QCoro::waitFor(StorageHelper::get("UniqueDeviceId")), QString());

    QCoro::waitFor(StorageHelper::set("device-1"));
    QCoro::waitFor(StorageHelper::setString(R"({"CallID":"c1"})"));
    Preferences::reset();
    EXPECT_EQ(QCoro::waitFor(StorageHelper::get("UniqueDeviceId")), QStringLiteral("device-1"));
    EXPECT_EQ(QCoro::waitFor(StorageHelper::get("ACTION_CALL_ACCEPT", true)), QStringLiteral(R"({"CallID":"c1"})"));
    EXPECT_FALSE(Preferences::contains("ACTION_CALL_ACCEPT"));
    EXPECT_EQ(QCoro::waitFor(StorageHelper::get("ACTION_CALL_ACCEPT")), QString());

    QCoro::waitFor(StorageHelper::remove());
    EXPECT_EQ(QCoro::waitFor(StorageHelper::get("UniqueDeviceId")), QString());

    // The file is readable by its owner only.
    const auto perms = QFile::permissions(Preferences::filePath());
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

TEST_F(UtilsTest, WritesToAnUnwritableStoreFail)
{
    // The store's folder cannot be made: a file stands in its way.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Preferences::setFolder(dir.filePath("blocker/prefs"));
    EXPECT_TRUE(failsWithKxException(StorageHelper::set("x")));
    Data::appInForeground() = false;
    Utils::enableLogging(true);
    EXPECT_TRUE(failsWithKxException(Utils::bgLogDebug("line")));
    EXPECT_FALSE(failsWithKxException(StorageHelper::get("x")));
}

TEST_F(UtilsTest, TabIcons)
{
    const auto outlined = [](char32_t cp) { return IconData{cp, IconFamily::MaterialOutlined}; };
    struct Case {
        const char *name;
        std::optional<IconData> icon;
    } cases[] = {
        {"Chats", IconsOutlined::chat},
        {"messages", IconsOutlined::chat},
        {"All", std::nullopt},
        {"Group Chats", IconsOutlined::group},
        {"user_groups", IconData{0xF0B58, IconFamily::Mdi}},
        {"Templates", MdiIcons::text_box_multiple_outline},
        {"Shared by me", IconData{0xe9c5, IconFamily::Material}},
        {"Files", IconsOutlined::file_present},
        {"Main Accounts", outlined(0xf8e4)},
        {"Something else", outlined(0xe896)},
        {"", outlined(0xe896)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utils::getTabIcon(QString::fromUtf8(c.name)), c.icon);
    }
    // Every icon of the table exists in its font.
    for (const char *name : {"chats", "groups", "user_groups", "channels", "feeds", "contacts", "profiles", "buckets",
                             "forms", "sub accounts", "templates", "tunnels", "connected applications",
                             "contact requests", "files", "shared with me", "shared by me", "other"}) {
        const auto icon = Utils::getTabIcon(QString::fromUtf8(name));
        ASSERT_TRUE(icon);
        ASSERT_TRUE(IconFont::isAvailable(icon->family)) << name;
        EXPECT_TRUE(IconFont::hasGlyph(*icon)) << name;
    }
}

TEST_F(UtilsTest, TabLabels)
{
    std::unique_ptr<QWidget> selected(Utils::widgetTabIconWithText("Chats", Utils::getTabIcon("Chats"), true));
    auto *label = selected->findChild<QLabel *>("tabLabel");
    auto *icon = selected->findChild<QLabel *>("tabIcon");
    ASSERT_TRUE(label && icon);
    EXPECT_EQ(label->text(), QStringLiteral("Chats"));
    EXPECT_EQ(label->font().weight(), QFont::Bold);
    EXPECT_EQ(icon->text(), IconFont::text(IconsOutlined::chat));
    EXPECT_EQ(icon->font().pixelSize(), 20);

    std::unique_ptr<QWidget> plain(Utils::widgetTabIconWithText("Contacts", Utils::getTabIcon("Contacts"), false));
    EXPECT_EQ(plain->findChild<QLabel *>("tabLabel")->font().weight(), QFont::Normal);
    EXPECT_EQ(plain->findChild<QLabel *>("tabIcon")->font().pixelSize(), 24);
    std::unique_ptr<QWidget> templates(
        Utils::widgetTabIconWithText("Templates", Utils::getTabIcon("Templates"), false));
    EXPECT_EQ(templates->findChild<QLabel *>("tabIcon")->font().pixelSize(), 20);

    std::unique_ptr<QWidget> all(Utils::widgetTabIconWithText("All", IconsOutlined::chat, false));
    EXPECT_EQ(all->findChild<QLabel *>("tabIcon"), nullptr);
    std::unique_ptr<QWidget> none(Utils::widgetTabIconWithText("Files", std::nullopt, false));
    EXPECT_EQ(none->findChild<QLabel *>("tabIcon"), nullptr);
}

TEST_F(UtilsTest, FormBoxIsCentredAndAtMost800Wide)
{
    auto *child = new QWidget;
    std::unique_ptr<QWidget> box(Utils::webFormConstrainedBox(child));
    box->resize(1200, 300);
    box->show();
    EXPECT_EQ(child->geometry(), QRect(200, 0, 800, 300));
    box->resize(500, 200);
    EXPECT_EQ(child->geometry(), QRect(0, 0, 500, 200));
}

TEST_F(UtilsTest, WebAddresses)
{
    struct Case {
        QString text;
        bool web;
    } cases[] = {
        {"kavendrix.com", true},
        {"https://a.kavendrix.com/path?q=1#top", true},
        {"ftp://files.example.org", true},
        {"www.example.co.uk:8080/x", true},
        {"mailto:a@kavendrix.com", false},
        {"hello world", false},
        {"https://a.com/?q=a b", false},
        {"localhost", false},
        {"gopher://a.com", false},
        {"", false},
        {"https://a.com/" + QString(2070, 'x'), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        EXPECT_EQ(Utils::isWebAddress(c.text), c.web);
    }
}

TEST_F(UtilsTest, SharingPutsTheTextOnTheClipboard)
{
    QClipboard *clipboard = QApplication::clipboard();
    QCoro::waitFor(Utils::shareOtherApp(nullptr, "see https://cloud.kavendrix.com later"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("see https://cloud.kavendrix.com later"));
    EXPECT_FALSE(clipboard->mimeData()->hasUrls());
    QCoro::waitFor(Utils::shareOtherApp(nullptr, "https://cloud.kavendrix.com/x"));
    EXPECT_EQ(clipboard->text(), QStringLiteral("https://cloud.kavendrix.com/x"));
    ASSERT_TRUE(clipboard->mimeData()->hasUrls());
    EXPECT_EQ(clipboard->mimeData()->urls().value(0), QUrl("https://cloud.kavendrix.com/x"));
}

TEST_F(UtilsTest, OwnWebSite)
{
    struct Case {
        const char *root, *url;
        bool own;
    } cases[] = {
        {"https://cloud.kavendrix.com/CloudServer/", "https://cloud.kavendrix.com/page", true},
        {"https://cloud.kavendrix.com/CloudServer/", "https://WEB.Kavendrix.com/page", true},
        {"https://cloud.kavendrix.com/CloudServer/", "https://kavendrix.com", true},
        {"https://cloud.kavendrix.com/CloudServer/", "https://attacker.example/?x=cloud.kavendrix.com", false},
        {"https://cloud.kavendrix.com/CloudServer/", "https://kavendrix.com.attacker.example/", false},
        {"https://cloud.kavendrix.com/CloudServer/", "https://notkavendrix.com/", false},
        {"https://cloud.kavendrix.com/CloudServer/", "http://cloud.kavendrix.com/", false},
        {"https://cloud.kavendrix.com/CloudServer/", "not an address", false},
        {"https://cloud.kavendrix.com/CloudServer/", "", false},
        {"https://kavendrix.com/CloudServer/", "https://a.kavendrix.com/", true},
        {"https://kavendrix.com/CloudServer/", "https://a.other.com/", false},
        {"https://127.0.0.1:18443/CloudServer/", "https://127.0.0.1:9/x", true},
        {"https://127.0.0.1:18443/CloudServer/", "https://10.0.0.1/x", false},
        {"", "https://cloud.kavendrix.com/", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.root) + " " + c.url);
        Config::serverRootUrl = QString::fromUtf8(c.root);
        EXPECT_EQ(Utils::isKavendrixWeb(QString::fromUtf8(c.url)), c.own);
    }
}

} // namespace
