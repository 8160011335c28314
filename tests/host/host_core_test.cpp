// The host's portable logic: scaling, theme, argument texts, plug-in order,
// window-class bookkeeping.
#include "engine_project.h"
#include "geometry.h"
#include "plugin_registry.h"
#include "system_theme.h"
#include "text_conversion.h"
#include "window_class_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx::host;

namespace {

TEST(HostScaling, WindowBoundsFollowMonitorDpiTruncatedTowardZero)
{
    struct Case {
        unsigned dpi;
        Point origin;
        Bounds expected;
    };
    const Case cases[] = {
        {96, {10, 10}, {10, 10, 1280, 720}},
        {120, {10, 10}, {12, 12, 1600, 900}}, // 12.5 truncated
        {144, {10, 10}, {15, 15, 1920, 1080}},
        {120, {-10, -3}, {-12, -3, 1600, 900}}, // -12.5 and -3.75 toward zero, not down
        {144, {-1, 0}, {-1, 0, 1920, 1080}},    // -1.5
        {72, {10, 10}, {7, 7, 960, 540}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(scaleToDpi(c.origin, {1280, 720}, c.dpi), c.expected) << "dpi " << c.dpi;
    }
}

TEST(HostScaling, SuggestedRectangleBecomesOriginAndExtent)
{
    EXPECT_EQ(boundsOf(Rect{-20, 5, 1580, 905}), (Bounds{-20, 5, 1600, 900}));
}

TEST(HostTheme, AppThemeValueDecidesDarkTitleBar)
{
    EXPECT_EQ(darkTitleBarFor(0u), std::optional<bool>(true));
    EXPECT_EQ(darkTitleBarFor(1u), std::optional<bool>(false));
    EXPECT_EQ(darkTitleBarFor(2u), std::optional<bool>(false));
    EXPECT_EQ(darkTitleBarFor(0xFFFFFFFFu), std::optional<bool>(false));
    EXPECT_EQ(darkTitleBarFor(std::nullopt), std::nullopt);
}

TEST(HostText, WideToUtf8IsStrict)
{
    struct Case {
        const char *what;
        std::u16string in;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", u"", ""},
        {"ascii", u"a b", "a b"},
        {"bmp", u"\u00e9\u20ac\u4e2d", "\xc3\xa9\xe2\x82\xac\xe4\xb8\xad"},
        {"surrogate pair", u"x\U0001F600y", "x\xf0\x9f\x98\x80y"},
        {"last code point", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        {"lone high at end", std::u16string{u'a', u'b', char16_t(0xD83D)}, ""},
        {"lone high before letter", std::u16string{char16_t(0xD83D), u'a'}, ""},
        {"lone low", std::u16string{u'a', char16_t(0xDE00)}, ""},
        {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(WideToUtf8(c.in.c_str()), c.expected) << c.what;
    EXPECT_EQ(WideToUtf8(nullptr), "");
    // The text ends at its first zero.
    const char16_t embedded[] = {u'a', 0, u'b', 0};
    EXPECT_EQ(WideToUtf8(embedded), "a");
}

TEST(HostText, ArgumentsSkipProgramPathAndKeepInvalidOnesInPlace)
{
    const std::u16string bad{u'x', char16_t(0xDC00)};
    const char16_t *argv[] = {u"C:\\kavendrix.exe", u"a", bad.c_str(), u"b c", u""};
    EXPECT_EQ(entrypointArgumentsFrom(argv), (std::vector<std::string>{"a", "", "b c", ""}));

    const char16_t *onlyProgram[] = {u"kavendrix"};
    EXPECT_TRUE(entrypointArgumentsFrom(onlyProgram).empty());
    EXPECT_TRUE(entrypointArgumentsFrom({}).empty());
}

TEST(HostProject, PathsStayRelativeUnderTheDataFolder)
{
    const EngineProject win = makeEngineProject(kDataFolder, u'\\');
    EXPECT_EQ(win.assetsPath, u"data\\assets");
    EXPECT_EQ(win.icuDataPath, u"data\\icudtl.dat");
    EXPECT_EQ(win.appLibraryPath, u"data\\app.so");
    EXPECT_TRUE(win.entrypoint.empty());
    EXPECT_TRUE(win.entrypointArguments.empty());
    EXPECT_EQ(makeEngineProject(kDataFolder, u'/').appLibraryPath, u"data/app.so");
}

class RecordingEngine : public PluginRegistrarSource {
public:
    void *registrarFor(std::string_view name) override
    {
        asked.emplace_back(name);
        return &tokens[asked.size() - 1];
    }
    std::vector<std::string> asked;
    int tokens[kPluginCount] = {};
};

std::vector<std::pair<int, void *>> g_registered;

template <int I>
void recordRegistration(void *registrar)
{
    g_registered.emplace_back(I, registrar);
}

TEST(HostPlugins, RegisteredInTheFixedOrderWithTheirOwnRegistrar)
{
    const std::vector<std::string> order = {"connectivity", "web_view_window", "file_selector", "firebase_core",
                                            "webrtc",       "geolocation",     "media_rooms",   "local_auth",
                                            "permissions",  "share",           "url_launcher"};
    RecordingEngine engine;
    g_registered.clear();
    // Slot 4 has no side on this platform: its registrar is taken, nothing registers.
    const PluginFunctions functions = {
        recordRegistration<0>, recordRegistration<1>, recordRegistration<2>, nullptr,
        recordRegistration<4>, recordRegistration<5>, recordRegistration<6>, recordRegistration<7>,
        recordRegistration<8>, recordRegistration<9>, recordRegistration<10>};
    RegisterAllPlugins(engine, functions);
    EXPECT_EQ(engine.asked, order);
    ASSERT_EQ(g_registered.size(), kPluginCount - 1);
    for (const auto &[slot, registrar] : g_registered) {
        EXPECT_EQ(registrar, &engine.tokens[slot]) << "slot " << slot << " got another plug-in's registrar";
    }
    EXPECT_EQ(kPluginOrder[3].binding, PluginBinding::LinkedIn);
    for (size_t i = 0; i < kPluginCount; ++i) {
        if (i != 3) {
            EXPECT_EQ(kPluginOrder[i].binding, PluginBinding::ImportedLibrary) << i;
        }
    }
}

TEST(HostWindowClass, RegisteredOnceAndUnregisteredOnlyWhenNoWindowObjectRemains)
{
    WindowClassBook::reset();
    WindowClassBook &book = WindowClassBook::instance();
    book.windowConstructed();
    ASSERT_TRUE(book.needsRegistration());
    book.markRegistered();
    EXPECT_FALSE(book.needsRegistration());
    // The native window goes while its object lives: the class stays.
    EXPECT_FALSE(book.takeUnregistration());
    EXPECT_TRUE(book.registered());
    book.windowDestructed();
    EXPECT_TRUE(book.takeUnregistration());
    EXPECT_FALSE(book.registered());
    EXPECT_FALSE(book.takeUnregistration()); // once only
    // Never registered: nothing to unregister.
    EXPECT_FALSE(book.takeUnregistration());
    WindowClassBook::reset();
}

} // namespace
