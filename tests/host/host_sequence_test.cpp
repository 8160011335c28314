// The start-up sequence and the window message tables over fake platforms.
#include "host_main.h"
#include "window_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kx::host;

namespace {

using Log = std::vector<std::string>;

class FakeWindow : public HostWindow {
public:
    FakeWindow(Log &log, bool creates)
        : m_log(log)
        , m_creates(creates)
    {}
    ~FakeWindow() override { m_log.push_back("window destroyed"); }
    bool CreateHostWindow(std::u16string_view title, Point origin, Size size) override
    {
        m_log.push_back("create");
        EXPECT_EQ(title, u"kavendrix");
        EXPECT_EQ(origin, (Point{10, 10}));
        EXPECT_EQ(size, (Size{1280, 720}));
        return m_creates;
    }
    void EnableQuitOnClose(bool enabled) override { m_log.push_back(enabled ? "quit on close" : "no quit on close"); }

private:
    Log &m_log;
    bool m_creates;
};

class FakePlatform : public HostPlatform {
public:
    bool attaches = true;
    bool debugger = false;
    bool windowCreates = true;
    std::vector<std::string> arguments{"a", "b c"};
    EngineProject project;
    Log log;

    bool attachParentConsole() override
    {
        log.push_back("attach");
        return attaches;
    }
    bool debuggerPresent() override
    {
        log.push_back("debugger?");
        return debugger;
    }
    void openDebugConsole() override { log.push_back("open console"); }
    void initializeCom() override { log.push_back("com init"); }
    void uninitializeCom() override { log.push_back("com uninit"); }
    char16_t pathSeparator() const override { return u'\\'; }
    std::vector<std::string> entrypointArguments() override { return arguments; }
    std::unique_ptr<HostWindow> makeAppWindow(const EngineProject &p) override
    {
        log.push_back("window object");
        project = p;
        return std::make_unique<FakeWindow>(log, windowCreates);
    }
    void runMessageLoop() override { log.push_back("loop"); }
};

TEST(HostStartUp, SuccessRunsTheLoopThenUninitialisesAndExitsZero)
{
    FakePlatform platform;
    EXPECT_EQ(HostMain(platform), 0);
    EXPECT_EQ(platform.log, (Log{"attach", "com init", "window object", "create", "quit on close", "loop", "com uninit",
                                 "window destroyed"}));
    EXPECT_EQ(platform.project.appLibraryPath, u"data\\app.so");
    EXPECT_EQ(platform.project.entrypointArguments, (std::vector<std::string>{"a", "b c"}));
}

TEST(HostStartUp, FailedCreationExitsOneWithoutLoopOrComUninit)
{
    FakePlatform platform;
    platform.windowCreates = false;
    EXPECT_EQ(HostMain(platform), 1);
    EXPECT_EQ(platform.log, (Log{"attach", "com init", "window object", "create", "window destroyed"}));
}

TEST(HostStartUp, ConsoleIsOpenedOnlyUnderADebuggerWithoutAParentConsole)
{
    struct Case {
        bool attaches;
        bool debugger;
        Log consoleSteps;
    };
    const Case cases[] = {
        {true, true, {"attach"}},
        {true, false, {"attach"}},
        {false, true, {"attach", "debugger?", "open console"}},
        {false, false, {"attach", "debugger?"}},
    };
    for (const Case &c : cases) {
        FakePlatform platform;
        platform.attaches = c.attaches;
        platform.debugger = c.debugger;
        HostMain(platform);
        const Log firstSteps(platform.log.begin(), platform.log.begin() + c.consoleSteps.size() + 1);
        Log expected = c.consoleSteps;
        expected.push_back("com init");
        EXPECT_EQ(firstSteps, expected) << "attach " << c.attaches << " debugger " << c.debugger;
    }
}

// Records the actions the tables take.
class FakeWindowActions : public BaseWindowActions {
public:
    bool child = true;
    bool quit = false;
    Log log;
    Bounds bounds;

    void forgetHandle() override { log.push_back("forget handle"); }
    void destroyHostWindow() override { log.push_back("destroy"); }
    bool quitOnClose() const override { return quit; }
    void postQuit() override { log.push_back("post quit"); }
    void setBounds(const Bounds &b) override
    {
        log.push_back("bounds");
        bounds = b;
    }
    bool hasChild() const override { return child; }
    void fitChildToClientArea() override { log.push_back("fit child"); }
    void focusChild() override { log.push_back("focus child"); }
    void applySystemTheme() override { log.push_back("theme"); }
    intptr_t defaultHandling(const WindowMessage &) override
    {
        log.push_back("default");
        return 77;
    }
};

class FakeEngine : public EngineMessageSink {
public:
    uint32_t swallow = 0;
    Log log;
    std::optional<intptr_t> offer(const WindowMessage &m) override
    {
        log.push_back("offer " + std::to_string(m.id));
        if (m.id == swallow) return 5;
        return std::nullopt;
    }
    void reloadSystemFonts() override { log.push_back("reload fonts"); }
};

TEST(HostWindowMessages, BaseTable)
{
    const Rect suggested{100, 50, 1700, 950};
    struct Case {
        const char *what;
        WindowMessage message;
        bool child;
        bool quit;
        Log actions;
        intptr_t result;
    };
    const Case cases[] = {
        {"destroy with quit", {msg::kDestroy}, true, true, {"forget handle", "destroy", "post quit"}, 0},
        {"destroy without quit", {msg::kDestroy}, true, false, {"forget handle", "destroy"}, 0},
        {"dpi change", {msg::kDpiChanged, 0x00780078, 0, &suggested}, true, false, {"bounds"}, 0},
        {"size", {msg::kSize}, true, false, {"fit child"}, 0},
        {"size without child", {msg::kSize}, false, false, {}, 0},
        {"activate", {msg::kActivate}, true, false, {"focus child"}, 0},
        {"activate without child", {msg::kActivate}, false, false, {}, 0},
        {"colorization", {msg::kDwmColorizationColorChanged}, false, false, {"theme"}, 0},
        {"font change", {msg::kFontChange}, true, false, {"default"}, 77},
        {"close", {msg::kClose}, true, true, {"default"}, 77},
    };
    for (const Case &c : cases) {
        FakeWindowActions window;
        window.child = c.child;
        window.quit = c.quit;
        EXPECT_EQ(handleBaseWindowMessage(window, c.message), c.result) << c.what;
        EXPECT_EQ(window.log, c.actions) << c.what;
    }
    FakeWindowActions window;
    handleBaseWindowMessage(window, {msg::kDpiChanged, 0, 0, &suggested});
    EXPECT_EQ(window.bounds, (Bounds{100, 50, 1600, 900}));
}

TEST(HostWindowMessages, EngineSeesEveryMessageFirst)
{
    struct Case {
        const char *what;
        uint32_t id;
        uint32_t swallowed;
        Log engineLog;
        Log windowLog;
        intptr_t result;
    };
    const Case cases[] = {
        {"handled by engine", msg::kSize, msg::kSize, {"offer 5"}, {}, 5},
        {"handled destroy goes no further", msg::kDestroy, msg::kDestroy, {"offer 2"}, {}, 5},
        {"not handled", msg::kSize, 0, {"offer 5"}, {"fit child"}, 0},
        {"font change reloads fonts", msg::kFontChange, 0, {"offer 29", "reload fonts"}, {"default"}, 77},
        {"font change handled by engine", msg::kFontChange, msg::kFontChange, {"offer 29"}, {}, 5},
    };
    for (const Case &c : cases) {
        FakeEngine engine;
        engine.swallow = c.swallowed;
        FakeWindowActions window;
        EXPECT_EQ(handleAppWindowMessage(&engine, window, {c.id}), c.result) << c.what;
        EXPECT_EQ(engine.log, c.engineLog) << c.what;
        EXPECT_EQ(window.log, c.windowLog) << c.what;
    }
    // No controller: straight to the base table.
    FakeWindowActions window;
    EXPECT_EQ(handleAppWindowMessage(nullptr, window, {msg::kFontChange}), 77);
    EXPECT_EQ(window.log, (Log{"default"}));
}

} // namespace
