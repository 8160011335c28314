/*
 * Checks how a text is found for a locale: the English asset is loaded, the server's texts are
 * laid over it when online, and a key found in neither comes back as itself and may be reported.
 * LocalizationTest writes the asset into a temporary data folder and registers a ScriptedSource
 * with Registry, so KxLocalizationDelegate::load needs no server. Tests set the source's fields,
 * load and translate, then read back what it recorded. The asset path, the registry and
 * KxLocalization are process-wide, so the fixture resets them. Tests without the fixture cover
 * language codes, supported languages and language names.
 */
#include "config/config.h"
#include "locale/kx_localization.h"
#include "locale/language_code.h"
#include "locale/language_local.h"
#include "platform/asset_bundle.h"
#include "registry.h"
#include "test_util.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace kx;

namespace {

struct Report {
    QString key;
    QString lang;
    bool operator==(const Report &) const = default;
};

// What the lookup asks of the app, scripted: online or not, the server's
// texts, the report setting; reports are recorded.
class ScriptedSource : public LocalizationSource {
public:
    std::vector<Report> reports;
    bool configSettings = false;          // read the settings of Config instead
    std::optional<QString> reportSetting; // absent from the configuration
    bool online = false;
    std::optional<Json> serverTexts; // nullopt: the request fails
    QStringList asked;

    bool isOnline() override { return online; }
    // The code is taken by value because a coroutine may outlive its caller's argument. Recording
    // it before answering lets a test tell a failed request from one never made.
    QCoro::Task<std::optional<Json>> fetchLanguage(QString code) override
    {
        asked << code;
        co_return serverTexts;
    }
    void reportMissed(const QString &key, const QString &lang) override { reports.push_back({key, lang}); }
    std::optional<QString> serverSetting(const QString &key) override
    {
        if (configSettings) return LocalizationSource::serverSetting(key);
        if (key == QLatin1String("ReportMissedLangText")) return reportSetting;
        return std::nullopt;
    }
};

// A data folder holding the given English asset, and a source that records reports.
class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("assets/locale"));
        writeAsset(readFixture(QStringLiteral("locale/en.json")));
        AssetBundle::setDataPath(dir.path());
        // The reset has to come first, or it would drop the source registered next. Registry is
        // given the address of a fixture member, so TearDown clears it before that member is
        // destroyed.
        Registry::reset();
        Registry::instance().setLocalization(&source);
    }
    void TearDown() override
    {
        AssetBundle::reset();
        Registry::reset();
        KxLocalization::reset();
    }

    static QByteArray readFixture(const QString &name)
    {
        QFile f(QStringLiteral(KX_FIXTURES_DIR "/") + name);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    void writeAsset(const QByteArray &bytes)
    {
        QFile f(dir.filePath(QStringLiteral("assets/locale/en.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    std::shared_ptr<KxLocalization> loaded(const QString &locale)
    {
        return QCoro::waitFor(KxLocalizationDelegate::load(locale));
    }
    // The failure a caller awaiting the load sees (waitFor itself does not carry exceptions).
    QString loadFailure(const QString &locale)
    {
        // The exception is caught inside the coroutine and turned into a plain result, so an empty
        // string means the load succeeded. Only KxException is handled.
        auto attempt = [](QString l) -> QCoro::Task<QString> {
            try {
                co_await KxLocalizationDelegate::load(l);
            } catch (const KxException &e) {
                co_return e.message();
            }
            co_return QString();
        };
        return QCoro::waitFor(attempt(locale));
    }

    QTemporaryDir dir;
    ScriptedSource source;
    // These two alias fields of source and must stay declared after it, since members are
    // initialised in declaration order.
    std::vector<Report> &reports = source.reports;
    std::optional<QString> &reportSetting = source.reportSetting;
};

} // namespace

TEST_F(LocalizationTest, KeysAreFoundUnderAnyCapitalisation)
{
    auto en = loaded("en");
    for (const QString key : {"Merge contact success", "MERGE CONTACT SUCCESS", "merge contact success"})
        EXPECT_EQ(en->translate(key), "Contacts merged") << key.toStdString();
}

TEST_F(LocalizationTest, MissesAreReportedOncePerKeyAndLanguageOutsideEnglish)
{
    struct Case {
        const char *locale;
        std::optional<QString> setting;
        std::vector<Report> expected;
    };
    // A missing setting counts as on, and "0" turns reporting off. English is not reported even
    // with "1". The vi_VN row expects its report under the plain language, vi.
    const Case cases[] = {
        {"en", std::nullopt, {}},
        {"en", QStringLiteral("1"), {}},
        {"vi", std::nullopt, {{"Turn on", "vi"}}},
        {"vi", QStringLiteral("1"), {{"Turn on", "vi"}}},
        {"vi", QStringLiteral("0"), {}},
        {"vi_VN", QStringLiteral("1"), {{"Turn on", "vi"}}},
    };
    for (const Case &c : cases) {
        // Several rows look up the same key in the same language, so each starts from a reset
        // KxLocalization and an empty report list.
        KxLocalization::reset();
        reports.clear();
        reportSetting = c.setting;
        auto l10n = loaded(c.locale);
        // A repaint asks again: still one report.
        EXPECT_EQ(l10n->translate("Turn on"), "Turn on");
        EXPECT_EQ(l10n->translate("Turn on"), "Turn on");
        EXPECT_EQ(reports, c.expected) << c.locale;
    }
}

TEST_F(LocalizationTest, ReportsKeepTheKeyAsWrittenAndSeparateLanguages)
{
    auto vi = loaded("vi");
    auto de = loaded("de");
    // Both spellings miss the same case-insensitive lookup, yet each is reported as it was
    // written. Reports are compared in call order, and de counts separately from vi.
    vi->translate("Not There");
    vi->translate("not there");
    de->translate("Not There");
    vi->translate("Delete"); // present: no report
    EXPECT_EQ(reports, (std::vector<Report>{{"Not There", "vi"}, {"not there", "vi"}, {"Not There", "de"}}));
}

TEST_F(LocalizationTest, PlaceholdersAreReplacedByName)
{
    auto en = loaded("en");
    // The asset's text holds ${itemLength} twice and both are filled. A placeholder with no value
    // stays in the text, and a value with no placeholder is ignored. For an unknown key the key
    // itself becomes the text and is filled the same way.
    EXPECT_EQ(en->translate("confirm_apply_selected_item", {{"itemLength", "3"}}), "Apply to 3 items? (3 selected)");
    EXPECT_EQ(en->translate("confirm_apply_selected_item", {{"other", "3"}}),
              "Apply to ${itemLength} items? (${itemLength} selected)");
    EXPECT_EQ(en->translate("no_text_for_this ${itemLength}", {{"itemLength", "3"}}), "no_text_for_this 3");
    reportSetting = QStringLiteral("0");
    auto vi = loaded("vi");
    EXPECT_EQ(vi->translate("CONFIRM_APPLY_SELECTED_ITEM", {{"itemLength", "7"}}), "Apply to 7 items? (7 selected)");
}

TEST_F(LocalizationTest, ServerTextsOverlayTheEnglishOnesWhenOnline)
{
    bool &online = source.online;
    const QStringList &asked = source.asked;
    online = true;
    source.serverTexts = kxtest::fixture(QStringLiteral("locale/server_vi.json"));
    auto vi = loaded("vi");
    EXPECT_EQ(asked, QStringList{"vi"});
    EXPECT_EQ(vi->translate("delete"), "Xóa");
    EXPECT_EQ(vi->translate("Greeting"), "Hello"); // null value keeps the English text
    EXPECT_EQ(vi->translate("Count"), "3");        // a number is stored as its text
    EXPECT_EQ(vi->translate("new only on the server"), "Mới");
    EXPECT_FALSE(vi->contains(""));

    // The request count stays at one after this load, so being offline skips the server
    // altogether. The text is "Delete" again: the overlay of the first load is not carried over.
    online = false;
    auto offline = loaded("vi");
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(offline->translate("Delete"), "Delete");

    online = true;
    source.serverTexts.reset();
    EXPECT_EQ(loaded("vi")->translate("Delete"), "Delete");
}

TEST_F(LocalizationTest, ABrokenAssetFailsTheLoad)
{
    // The first is valid JSON but not an object, the second does not parse at all; both must fail
    // the load.
    for (const QByteArray &bad : {QByteArray("[1, 2]"), QByteArray("{not json")}) {
        writeAsset(bad);
        EXPECT_FALSE(loadFailure("en").isEmpty()) << bad.toStdString();
    }
    QFile::remove(dir.filePath(QStringLiteral("assets/locale/en.json")));
    EXPECT_TRUE(loadFailure("en").contains("assets/locale/en.json"));
}

TEST_F(LocalizationTest, TransAnswersTheKeyWithoutAContextOrScope)
{
    QWidget screen;
    EXPECT_EQ(KxLocalization::trans(&screen, "Delete"), "Delete"); // no scope yet
    KxLocalization::setCurrent(loaded("vi"));
    // "Turn on" is missing from the asset and would be reported for vi if it were looked up, so
    // the empty report list shows that the null context stopped the lookup.
    EXPECT_EQ(KxLocalization::trans(nullptr, "Turn on"), "Turn on");
    EXPECT_TRUE(reports.empty()); // no context: no lookup, no report
    EXPECT_EQ(KxLocalization::trans(&screen, "merge contact success"), "Contacts merged");
    EXPECT_EQ(KxLocalization::transGlobal("Delete"), "Delete"); // no navigator: the key
}

TEST_F(LocalizationTest, ShippedAssetHasTheIdentifierKeys)
{
    // Drops the path set in SetUp, so this load reads the shipped asset instead of the fixture's.
    AssetBundle::reset(); // the build's data folder
    auto en = loaded("en");
    for (const QString key : {"call_busy", "exit", "confirm_exit_message", "permission_contact_title",
                              "permission_manage_external_storage_desc", "permission_alert_system_window_title"})
        EXPECT_TRUE(en->contains(key)) << key.toStdString();
    EXPECT_TRUE(en->translate("confirm_apply_selected_item").contains("${itemLength}"));
}

TEST(LanguageCode, DeprecatedSubtagsAndRegions)
{
    // in_ID needs two steps: dropping the region leaves in, and that deprecated code is then
    // replaced by id.
    const std::pair<const char *, const char *> cases[] = {
        {"iw", "he"}, {"in_ID", "id"}, {"ji", "yi"},    {"jw", "jv"},   {"mo", "ro"},
        {"vi", "vi"}, {"en-US", "en"}, {"EN_gb", "en"}, {"kzj", "dtp"}, {"de.UTF-8", "de"},
    };
    for (const auto &[locale, code] : cases) EXPECT_EQ(languageCodeOf(locale), code) << locale;
}

TEST(LocalizationDelegate, SupportedLanguagesAndReload)
{
    EXPECT_TRUE(KxLocalizationDelegate::isSupported("vi_VN"));
    EXPECT_FALSE(KxLocalizationDelegate::isSupported("he"));
    struct HebrewToo : LocalizationSource {
        QStringList supportedLocales() override { return {"en", "he"}; }
    } hebrewToo;
    Registry::instance().setLocalization(&hebrewToo);
    EXPECT_TRUE(KxLocalizationDelegate::isSupported("iw"));
    // hebrewToo lives on this stack frame and no fixture cleans up here, so the registry must let
    // go of it before the test ends.
    Registry::reset();
    EXPECT_TRUE(KxLocalizationDelegate("vi").shouldReload(KxLocalizationDelegate("en")));
    EXPECT_FALSE(KxLocalizationDelegate("vi").shouldReload(KxLocalizationDelegate("vi")));
}

TEST(LanguageLocal, NamesByCode)
{
    LanguageLocal table;
    EXPECT_EQ(table.size(), 182);
    const std::tuple<const char *, const char *, const char *> rows[] = {
        {"en", "English", "English"},
        {"vi", "Vietnamese", "Tiếng Việt"},
        {"es", "Spanish; Castilian", "español, castellano"},
        {"zh", "Chinese", "中文 (Zhōngwén), 汉语, 漢語"},
        {"ja", "Japanese", "日本語 (にほんご／にっぽんご)"},
        {"lu", "Luba-Katanga", ""},
        {"ie", "Interlingue", "Originally called Occidental; then Interlingue after WWII"},
        {"bh", "Bihari", "भोजपुरी"},
        {"zu", "zu", "zu"},
        {"dz", "dz", "dz"},
        {"xx", "xx", "xx"},
    };
    // A code without a name in the table answers itself, as xx does, while the empty native name
    // of lu stays empty and is not replaced by the code.
    for (const auto &[code, name, native] : rows) {
        EXPECT_EQ(table.getLanguageName(code), QString::fromUtf8(name)) << code;
        EXPECT_EQ(table.getLanguageNativeName(code), QString::fromUtf8(native)) << code;
    }
}

TEST_F(LocalizationTest, ReportSettingComesFromTheServerConfiguration)
{
    source.configSettings = true; // read Config::server
    Config::server.insert("ReportMissedLangText", "0");
    loaded("vi")->translate("Missing one");
    EXPECT_TRUE(reports.empty());
    // With the key gone the same miss is reported, so reporting is on unless the configuration
    // turns it off.
    Config::server.remove("ReportMissedLangText");
    loaded("vi")->translate("Missing one");
    EXPECT_EQ(reports, (std::vector<Report>{{"Missing one", "vi"}}));
    // Config is not among the things TearDown resets, so the test clears it itself.
    Config::reset();
}
