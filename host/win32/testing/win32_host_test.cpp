// The Windows program under Wine (or Windows): the window classes in-process
// over the stand-in engine, and kavendrix.exe as a process.
#include "app_window.h"
#include "engine_project.h"
#include "plugin_registry.h"
#include "stub_engine.h"
#include "system_theme.h"
#include "text_conversion.h"
#include "win32_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace kx::host;

namespace {

// Cuts the running module's path at its last slash or backslash and leaves no trailing separator,
// so callers add their own: C:\out\tests.exe gives C:\out. The logs, the program under test and
// the copied layouts are all located from this folder.
std::wstring binDir()
{
    wchar_t module[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring dir(module, n);
    return dir.substr(0, dir.find_last_of(L"\\/"));
}

// Each UTF-16 unit from 0x80 up becomes '?', so the result names the same file only when the path
// is plain ASCII. readLines and runHost open their files through it.
std::string narrow(const std::wstring &w)
{
    std::string out;
    for (wchar_t c : w) out += static_cast<char>(c < 0x80 ? c : '?');
    return out;
}

// A file that does not exist gives an empty list, because getline fails at once on a stream that
// did not open. Tests rely on this to show that the engine logged nothing.
std::vector<std::string> readLines(const std::wstring &path)
{
    std::vector<std::string> lines;
    std::ifstream in(narrow(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Keeps the matching lines in log order and matches plain text anywhere in the line. A short part
// such as "frame" therefore picks up both the frame event and the "after frame callback" event.
std::vector<std::string> linesWith(const std::vector<std::string> &lines, const std::string &part)
{
    std::vector<std::string> out;
    for (const std::string &l : lines) {
        if (l.find(part) != std::string::npos) out.push_back(l);
    }
    return out;
}

// Dispatches this thread's messages until `done` or the time is up.
bool pumpUntil(const std::function<bool()> &done, int milliseconds = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        MSG m;
        // The queue is emptied before the condition is tested, so done() sees the effect of
        // everything dispatched so far. WM_QUIT is taken out like any other message and does not
        // end the loop.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (done()) return true;
        Sleep(5);
    }
    // One last test after the deadline, for a condition that came true during the final sleep.
    return done();
}

// Asks Windows itself whether the class exists for this module, so it holds with or without a
// Win32Window object at hand.
bool classRegistered()
{
    WNDCLASSW info;
    return GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::kClassName, &info);
}

RECT windowRect(HWND w)
{
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

bool sameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string rectText(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + ","
           + std::to_string(r.bottom);
}

// Each test writes the stand-in engine's log to a file of its own.
class Win32Host : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateDirectoryW((binDir() + L"\\test-logs").c_str(), nullptr);
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Builds <suite>.<test>.jsonl, for example
        // Win32Host.ProgramWithoutArgumentsPassesAnEmptyList.jsonl. Copying char by char into a
        // wide string is enough because the suite and test names are ASCII identifiers.
        logPath = binDir() + L"\\test-logs\\"
                  + std::wstring(info->test_suite_name(), info->test_suite_name() + strlen(info->test_suite_name()))
                  + L"." + std::wstring(info->name(), info->name() + strlen(info->name())) + L".jsonl";
        // The engine appends to its log, so lines from an earlier run would otherwise be read as
        // this test's events.
        DeleteFileW(logPath.c_str());
        // Processes started by runHost inherit this environment, so the engine inside
        // kavendrix.exe writes to the same file that log() reads.
        SetEnvironmentVariableW(L"KX_STUB_ENGINE_LOG", logPath.c_str());
        // Both settings live in the engine library and outlast a test, so each test starts again
        // from 96 DPI and no handled message.
        KxStubEngineSetDpi(96);
        KxStubEngineSetHandledMessage(0);
    }
    void TearDown() override { SetEnvironmentVariableW(L"KX_STUB_ENGINE_LOG", nullptr); }
    std::vector<std::string> log() const { return readLines(logPath); }
    std::wstring logPath;
};

// ---- in-process: Win32Window -------------------------------------------------

TEST_F(Win32Host, WindowClassLivesFromFirstCreationToTheLastWindowObject)
{
    // The class is shared by the whole process, so this holds only if no earlier test left a
    // Win32Window object behind. The rest of the test ties the registration to the object's
    // lifetime and not to that of the native window.
    ASSERT_FALSE(classRegistered());
    {
        Win32Window window;
        ASSERT_TRUE(window.CreateHostWindow(u"t", {10, 10}, {300, 200}));
        HWND first = window.handle();
        ASSERT_TRUE(IsWindow(first));
        EXPECT_FALSE(IsWindowVisible(first)) << "created visible";
        WNDCLASSW info;
        ASSERT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::kClassName, &info));
        EXPECT_EQ(info.style, UINT(CS_HREDRAW | CS_VREDRAW));

        // A second creation replaces the first window.
        ASSERT_TRUE(window.CreateHostWindow(u"t", {10, 10}, {300, 200}));
        EXPECT_FALSE(IsWindow(first));
        EXPECT_TRUE(IsWindow(window.handle()));

        // The native window goes, the object stays: so does the class.
        HWND second = window.handle();
        DestroyWindow(second);
        // Destroying the native window from outside must also clear the object's handle, otherwise
        // later calls would use a dead HWND.
        EXPECT_EQ(window.handle(), nullptr);
        EXPECT_TRUE(classRegistered());
    }
    EXPECT_FALSE(classRegistered()) << "class left registered after the last window object";

    // And again after the class was unregistered, with the native window still
    // open when the object goes.
    {
        Win32Window window;
        ASSERT_TRUE(window.CreateHostWindow(u"t", {10, 10}, {300, 200}));
        EXPECT_TRUE(classRegistered());
    }
    EXPECT_FALSE(classRegistered());
}

// Position and size are both given at 96 DPI and scaled by dpi / 96, with fractions dropped. At
// 120 the factor is 1.25, so 1280 x 720 becomes 1600 x 900 and the origin 10 becomes 12.5, cut to
// 12. At 144 the factor is 1.5, giving origin 15 and 1920 x 1080.
TEST_F(Win32Host, WindowIsScaledForTheMonitorDpi)
{
    struct Case {
        UINT dpi;
        RECT expected;
    };
    const Case cases[] = {
        {96, {10, 10, 10 + 1280, 10 + 720}},
        {120, {12, 12, 12 + 1600, 12 + 900}},
        {144, {15, 15, 15 + 1920, 15 + 1080}},
    };
    for (const Case &c : cases) {
        // Must come before creation, because the window is scaled while it is being created.
        KxStubEngineSetDpi(c.dpi);
        Win32Window window;
        ASSERT_TRUE(window.CreateHostWindow(u"kavendrix", {10, 10}, {1280, 720}));
        EXPECT_TRUE(sameRect(windowRect(window.handle()), c.expected))
            << "dpi " << c.dpi << ": " << rectText(windowRect(window.handle()));
    }
}

TEST_F(Win32Host, ChildFillsClientAreaAndTakesFocus)
{
    Win32Window window;
    ASSERT_TRUE(window.CreateHostWindow(u"t", {10, 10}, {400, 300}));
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, window.handle(), nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    window.EmbedView(child);
    // Undoes whatever size EmbedView gave the child, so that only the WM_SIZE handling below can
    // make it fill the client area.
    MoveWindow(child, 3, 3, 5, 5, FALSE);

    MoveWindow(window.handle(), 20, 20, 700, 500, TRUE); // sends WM_SIZE
    RECT client = window.ClientArea();
    RECT inParent = windowRect(child);
    // A RECT is laid out as two POINTs, so a count of 2 converts both corners from screen to
    // client coordinates. ClientArea() is in client coordinates, and the two could not be compared
    // otherwise.
    MapWindowPoints(HWND_DESKTOP, window.handle(), reinterpret_cast<POINT *>(&inParent), 2);
    EXPECT_TRUE(sameRect(inParent, client)) << rectText(inParent) << " vs " << rectText(client);

    // The result tells whether the window was visible before the call, as with ShowWindow: false
    // the first time, true the second.
    EXPECT_FALSE(window.ShowHostWindow());
    EXPECT_TRUE(window.ShowHostWindow());
    // Puts the focus on the parent first, so that the activation message has to move it for the
    // last check to pass.
    SetFocus(window.handle());
    ASSERT_NE(GetFocus(), child);
    SendMessageW(window.handle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), child);
}

TEST_F(Win32Host, DpiChangeAppliesTheSuggestedRectangle)
{
    Win32Window window;
    ASSERT_TRUE(window.CreateHostWindow(u"t", {10, 10}, {400, 300}));
    // Differs from the created window in both position and size (800 x 600 at 40,30), so a handler
    // that applied only one of them would fail.
    RECT suggested{40, 30, 840, 630};
    EXPECT_EQ(SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested)),
              0);
    EXPECT_TRUE(sameRect(windowRect(window.handle()), suggested)) << rectText(windowRect(window.handle()));
}

struct AttributeCall {
    HWND window;
    DWORD attribute;
    BOOL value;
    DWORD size;
};
std::vector<AttributeCall> g_attributeCalls;

// Takes the place of the system call behind g_setWindowAttribute. The value is copied out at once
// because the pointer is only good during the call, and it is read as a BOOL, so the caller must
// pass at least that many bytes.
HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    g_attributeCalls.push_back({window, attribute, *static_cast<const BOOL *>(value), size});
    return S_OK;
}

// The static setters write to the current user's real registry settings. An instance notes the
// number found at construction and puts it back on destruction, or removes the value if there was
// none, so it must be constructed before the first setter runs.
class ThemeValue {
public:
    ThemeValue() { m_had = read(&m_original); }
    ~ThemeValue()
    {
        if (m_had)
            set(m_original);
        else
            remove();
    }
    static bool read(DWORD *value)
    {
        DWORD size = sizeof(*value);
        return RegGetValueW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t *>(kPersonalizeKey),
                            reinterpret_cast<const wchar_t *>(kAppsUseLightThemeValue), RRF_RT_REG_DWORD, nullptr,
                            value, &size)
               == ERROR_SUCCESS;
    }
    static void set(DWORD value)
    {
        RegSetKeyValueW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t *>(kPersonalizeKey),
                        reinterpret_cast<const wchar_t *>(kAppsUseLightThemeValue), REG_DWORD, &value, sizeof(value));
    }
    // Stores the text "0" with its terminator: two wide characters of two bytes each, 4 bytes in
    // all, the same size as a DWORD. Only the registry type tells it from a real number.
    static void setText()
    {
        const wchar_t text[] = L"0";
        RegSetKeyValueW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t *>(kPersonalizeKey),
                        reinterpret_cast<const wchar_t *>(kAppsUseLightThemeValue), REG_SZ, text, sizeof(text));
    }
    static void remove()
    {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t *>(kPersonalizeKey),
                           reinterpret_cast<const wchar_t *>(kAppsUseLightThemeValue));
    }

private:
    DWORD m_original = 0;
    bool m_had = false;
};

TEST_F(Win32Host, TitleBarFollowsTheAppTheme)
{
    ThemeValue restore;
    const SetWindowAttributeFn original = g_setWindowAttribute;
    g_setWindowAttribute = recordAttribute;
    g_attributeCalls.clear();

    // Set before the window is created, because creation reads the theme once and must make
    // exactly one attribute call.
    ThemeValue::set(0);
    Win32Window window;
    ASSERT_TRUE(window.CreateHostWindow(u"t", {10, 10}, {400, 300}));
    ASSERT_EQ(g_attributeCalls.size(), 1u) << "theme not applied at creation";
    EXPECT_EQ(g_attributeCalls[0].window, window.handle());

    struct Case {
        const char *what;
        std::function<void()> setUp;
        int calls;
        BOOL dark;
    };
    // Only 0 means dark; 1 and any other number, such as 7, mean light. With the value missing or
    // of the wrong type no call is expected, so the title bar keeps the look it had.
    const Case cases[] = {
        {"dark", [] { ThemeValue::set(0); }, 1, TRUE},
        {"light", [] { ThemeValue::set(1); }, 1, FALSE},
        {"other value", [] { ThemeValue::set(7); }, 1, FALSE},
        {"missing", [] { ThemeValue::remove(); }, 0, FALSE},
        {"not a number", [] { ThemeValue::setText(); }, 0, FALSE},
    };
    for (const Case &c : cases) {
        c.setUp();
        // Cleared after the set-up and before the message, so the count covers only what this one
        // message caused.
        g_attributeCalls.clear();
        EXPECT_EQ(SendMessageW(window.handle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
        ASSERT_EQ(int(g_attributeCalls.size()), c.calls) << c.what;
        if (c.calls) {
            EXPECT_EQ(g_attributeCalls[0].attribute, 20u) << c.what;
            EXPECT_EQ(g_attributeCalls[0].value, c.dark) << c.what;
            EXPECT_EQ(g_attributeCalls[0].size, 4u) << c.what;
        }
    }
    g_setWindowAttribute = original;
}

// Uses the system's own conversion with WC_ERR_INVALID_CHARS as the reference. With that flag a
// single unpaired surrogate fails the whole string, so the expected result is empty and not partly
// converted.
TEST(Win32Text, MatchesTheSystemsStrictConversion)
{
    const std::vector<std::u16string> cases = {
        u"",
        u"a b",
        u"\u00e9\u20ac\u4e2d",
        u"x\U0001F600y",
        std::u16string{u'a', char16_t(0xD83D)},
        std::u16string{char16_t(0xDE00), u'a'},
        std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
    };
    for (const std::u16string &c : cases) {
        const wchar_t *w = reinterpret_cast<const wchar_t *>(c.c_str());
        const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w, -1, nullptr, 0, nullptr, nullptr);
        std::string expected;
        // A length of -1 makes the count include the terminator. The empty string gives 1 and a
        // failed conversion gives 0, and both leave expected empty; "a b" gives 4 and is sized to
        // 3, with the terminator landing on the string's own closing null.
        if (n > 1) {
            expected.resize(n - 1);
            WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w, -1, expected.data(), n, nullptr, nullptr);
        }
        EXPECT_EQ(WideToUtf8(c.c_str()), expected) << "case of length " << c.size();
    }
}

// ---- in-process: AppWindow over the stand-in engine ---------------------------

EngineProject projectWith(std::vector<std::string> arguments)
{
    EngineProject project = makeEngineProject(kDataFolder, u'\\');
    project.entrypointArguments = std::move(arguments);
    return project;
}

TEST_F(Win32Host, AppWindowStartsEngineRegistersPluginsAndShowsOnFirstFrame)
{
    AppWindow window(projectWith({"x", "y z"}));
    ASSERT_TRUE(window.CreateHostWindow(u"kavendrix", {10, 10}, {640, 480}));
    ASSERT_NE(window.viewController(), nullptr);
    // The window stays hidden after creation, because showing it waits for the engine's first
    // frame, which arrives only once messages are pumped.
    EXPECT_FALSE(IsWindowVisible(window.handle()));
    HWND view = KxViewControllerGetViewWindow(window.viewController());
    EXPECT_EQ(GetParent(view), window.handle());

    ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(window.handle()) != FALSE; })) << "never shown";
    const std::vector<std::string> lines = log();
    ASSERT_FALSE(lines.empty());
    const RECT client = window.ClientArea();
    // A client rectangle starts at 0,0, so right and bottom are its width and height. The doubled
    // backslashes in the expected text are JSON escapes: data\\assets in the log stands for the
    // path data\assets.
    EXPECT_EQ(lines[0],
              "{\"event\":\"create\",\"width\":" + std::to_string(client.right)
                  + ",\"height\":" + std::to_string(client.bottom)
                  + ",\"assets\":\"data\\\\assets\",\"icu\":\"data\\\\icudtl.dat\",\"app\":\"data\\\\app.so\","
                    "\"entrypoint\":\"\",\"arguments\":[\"x\",\"y z\"]}");

    std::vector<std::string> expected;
    for (const PluginSlot &slot : kPluginOrder) {
        const std::string name(slot.name);
        expected.push_back("{\"event\":\"registrar\",\"plugin\":\"" + name + "\"}");
        if (slot.binding == PluginBinding::ImportedLibrary) {
            expected.push_back("{\"event\":\"register\",\"plugin\":\"" + name + "\",\"registrar\":\"" + name + "\"}");
        }
    }
    // Skips the create line. The min keeps the slice inside the log when too few lines were
    // written, so the comparison fails with a readable difference and does not run past the end.
    const std::vector<std::string> registration(lines.begin() + 1,
                                                lines.begin() + 1 + std::min(lines.size() - 1, expected.size()));
    EXPECT_EQ(registration, expected);
    const std::vector<std::string> frames = linesWith(lines, "frame");
    ASSERT_GE(frames.size(), 2u);
    // The first frame is drawn while the window is still hidden, and the window is visible once
    // the frame callback has run. That order keeps an empty window from appearing.
    EXPECT_EQ(frames[0], "{\"event\":\"frame\",\"windowVisible\":false}");
    EXPECT_EQ(frames[1], "{\"event\":\"after frame callback\",\"windowVisible\":true}");

    // Closing the window releases the engine.
    DestroyWindow(window.handle());
    // The AppWindow object is still alive here, so the controller must be released by the window's
    // destruction and not by the destructor. The single destroy line shows that it is not released
    // twice.
    EXPECT_EQ(window.viewController(), nullptr);
    EXPECT_FALSE(IsWindow(view));
    EXPECT_EQ(linesWith(log(), "\"destroy\"").size(), 1u);
}

TEST_F(Win32Host, EngineSeesMessagesFirstAndFontChangesReloadFonts)
{
    AppWindow window(projectWith({}));
    ASSERT_TRUE(window.CreateHostWindow(u"kavendrix", {10, 10}, {640, 480}));
    const RECT before = windowRect(window.handle());
    RECT suggested{50, 60, 450, 360};

    // The same message is sent twice, first claimed by the engine and then not. While claimed, the
    // engine's answer 0x5A comes back and the window must not move; unclaimed, it takes the
    // suggested rectangle.
    KxStubEngineSetHandledMessage(WM_DPICHANGED);
    EXPECT_EQ(SendMessageW(window.handle(), WM_DPICHANGED, 0, reinterpret_cast<LPARAM>(&suggested)), 0x5A);
    EXPECT_TRUE(sameRect(windowRect(window.handle()), before)) << "a handled message reached the window's table";
    KxStubEngineSetHandledMessage(0);
    SendMessageW(window.handle(), WM_DPICHANGED, 0, reinterpret_cast<LPARAM>(&suggested));
    EXPECT_TRUE(sameRect(windowRect(window.handle()), suggested));

    // SetUp does not reset this counter, so the checks compare against its value at this point.
    const int reloads = KxStubEngineFontReloads();
    EXPECT_EQ(SendMessageW(window.handle(), WM_FONTCHANGE, 0, 0), 0);
    EXPECT_EQ(KxStubEngineFontReloads(), reloads + 1);
    // When the engine claims the font message, its answer is returned and the window's own reload
    // is skipped, so the count stays where it was.
    KxStubEngineSetHandledMessage(WM_FONTCHANGE);
    EXPECT_EQ(SendMessageW(window.handle(), WM_FONTCHANGE, 0, 0), 0x5A);
    EXPECT_EQ(KxStubEngineFontReloads(), reloads + 1);
}

TEST_F(Win32Host, AppWindowWithoutAppLibraryFailsAndIsNeverShown)
{
    EngineProject project = projectWith({});
    project.appLibraryPath = u"data\\missing.so";
    AppWindow window(project);
    EXPECT_FALSE(window.CreateHostWindow(u"kavendrix", {10, 10}, {640, 480}));
    EXPECT_EQ(window.viewController(), nullptr);
    // The condition never comes true, so this pumps for the full 100 ms and gives a late show
    // request the chance to arrive before visibility is checked.
    pumpUntil([] { return false; }, 100);
    EXPECT_FALSE(window.handle() && IsWindowVisible(window.handle()));
    EXPECT_TRUE(linesWith(log(), "registrar").empty());
}

// ---- kavendrix.exe as a process -----------------------------------------------

// A copy of the program folder, less the files named.
std::wstring copyLayout(const std::wstring &name, const std::vector<std::wstring> &leaveOut)
{
    const std::wstring src = binDir();
    const std::wstring dst = src + L"\\" + name;
    CreateDirectoryW(dst.c_str(), nullptr);
    CreateDirectoryW((dst + L"\\data").c_str(), nullptr);
    std::vector<std::wstring> files = {L"kavendrix.exe", L"data\\app.so", L"data\\icudtl.dat"};
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((src + L"\\*.dll").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do files.push_back(found.cFileName);
        while (FindNextFileW(h, &found));
        FindClose(h);
    }
    for (const std::wstring &f : files) {
        bool skip = false;
        for (const std::wstring &l : leaveOut) skip = skip || l == f;
        // Deletes before copying because the folder outlives the run: a file now left out may
        // still be there from an earlier one.
        DeleteFileW((dst + L"\\" + f).c_str());
        if (!skip) CopyFileW((src + L"\\" + f).c_str(), (dst + L"\\" + f).c_str(), FALSE);
    }
    return dst;
}

// The exit code stays 0xFFFFFFFF when the program could not be started, and is 99 when runHost
// ended it after the time limit.
struct HostRun {
    DWORD exitCode = 0xFFFFFFFF;
    bool wasShown = false;
    std::string stdErr;
};

HWND findHostWindow(DWORD pid)
{
    HWND found = nullptr;
    HWND w = nullptr;
    // Passing the last hit back in continues the search behind it. The owner check is needed
    // because the windows these tests create in-process have the same class name.
    while ((w = FindWindowExW(nullptr, w, Win32Window::kClassName, nullptr))) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid) found = w;
    }
    return found;
}

// Starts the program with the given arguments, from another working folder;
// once its window shows, closes it with WM_CLOSE when asked to.
HostRun runHost(const std::wstring &dir, const std::wstring &arguments, bool closeWhenShown, int startShow = -1)
{
    HostRun run;
    const std::wstring errPath = dir + L"\\stderr.txt";
    // The TRUE makes the file handle inheritable, which the child needs in order to write its
    // output there.
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE err = CreateFileW(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdError = err;
    si.hStdOutput = err;
    if (startShow >= 0) {
        si.dwFlags |= STARTF_USESHOWWINDOW;
        si.wShowWindow = static_cast<WORD>(startShow);
    }
    // The program path is quoted because the folder may contain spaces. CreateProcessW may write
    // into this buffer, hence the non-const data() below.
    std::wstring commandLine = L"\"" + dir + L"\\kavendrix.exe\"" + (arguments.empty() ? L"" : L" " + arguments);
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                                        L"C:\\", &si, &pi);
    CloseHandle(err);
    if (!started) {
        ADD_FAILURE() << "could not start the program: " << GetLastError();
        return run;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The 20 ms wait doubles as the polling interval. With closeWhenShown, WM_CLOSE is posted in
    // each round that finds the window visible. Without it, the program has to end by itself
    // within 30 seconds or it is terminated and the test fails.
    while (WaitForSingleObject(pi.hProcess, 20) == WAIT_TIMEOUT) {
        HWND w = findHostWindow(pi.dwProcessId);
        if (w && IsWindowVisible(w)) {
            run.wasShown = true;
            if (closeWhenShown) PostMessageW(w, WM_CLOSE, 0, 0);
        }
        if (std::chrono::steady_clock::now() > end) {
            TerminateProcess(pi.hProcess, 99);
            ADD_FAILURE() << "program did not end";
            break;
        }
    }
    WaitForSingleObject(pi.hProcess, 5000);
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    std::ifstream in(narrow(errPath), std::ios::binary);
    run.stdErr.assign(std::istreambuf_iterator<char>(in), {});
    return run;
}

TEST_F(Win32Host, ProgramPassesArgumentsShowsOnFirstFrameAndExitsZeroOnClose)
{
    // SW_HIDE is the show state handed over at start, which Windows applies to a process's first
    // ShowWindow call in place of the caller's own choice. The window must become visible all the
    // same.
    const HostRun run = runHost(binDir(), L"a \"b c\"", true, SW_HIDE);
    EXPECT_EQ(run.exitCode, 0u) << run.stdErr;
    EXPECT_TRUE(run.wasShown);
    const std::vector<std::string> lines = log();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("\"arguments\":[\"a\",\"b c\"]}"), std::string::npos) << lines[0];
    // The full event text is needed here, because register lines also contain a "registrar" field
    // and would be counted too.
    EXPECT_EQ(linesWith(lines, "\"event\":\"registrar\"").size(), kPluginCount);
    const std::vector<std::string> frames = linesWith(lines, "frame");
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0], "{\"event\":\"frame\",\"windowVisible\":false}");
    EXPECT_EQ(frames[1], "{\"event\":\"after frame callback\",\"windowVisible\":true}");
    EXPECT_EQ(linesWith(lines, "\"destroy\"").size(), 1u);
}

TEST_F(Win32Host, ProgramWithoutArgumentsPassesAnEmptyList)
{
    const HostRun run = runHost(binDir(), L"", true);
    EXPECT_EQ(run.exitCode, 0u) << run.stdErr;
    const std::vector<std::string> lines = log();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("\"arguments\":[]}"), std::string::npos) << lines[0];
}

TEST_F(Win32Host, ProgramWithoutAppLibraryExitsOneUnshown)
{
    const std::wstring dir = copyLayout(L"case-no-app", {L"data\\app.so"});
    const HostRun run = runHost(dir, L"", false);
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_FALSE(run.wasShown);
    EXPECT_NE(run.stdErr.find("Failed to create view controller."), std::string::npos) << run.stdErr;
    EXPECT_TRUE(linesWith(log(), "frame").empty());
}

// The plug-in library is an import of the program, so Windows ends the process before any of its
// own code runs. That is why a non-zero exit code goes with an empty log.
TEST_F(Win32Host, ProgramWithoutAPluginLibraryIsRefusedByTheLoader)
{
    const std::wstring dir = copyLayout(L"case-no-plugin", {L"kx_share.dll"});
    const HostRun run = runHost(dir, L"", false);
    EXPECT_NE(run.exitCode, 0u);
    EXPECT_FALSE(run.wasShown);
    EXPECT_TRUE(log().empty()) << "the program ran without its plug-in";
}

// ---- what the program file carries ---------------------------------------------

std::wstring queryText(const std::vector<char> &block, const std::wstring &name)
{
    wchar_t *value = nullptr;
    UINT size = 0;
    // The block name joins language and code page in hex: 0409 and 04e4, which is 1252. These are
    // the same two numbers the Translation entry is checked for.
    const std::wstring path = L"\\StringFileInfo\\040904e4\\" + name;
    if (!VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<void **>(&value), &size) || !value)
        return L"<none>";
    return std::wstring(value);
}

TEST(Win32Program, VersionBlock)
{
    const std::wstring exe = binDir() + L"\\kavendrix.exe";
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &unused);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &len));
    // Each DWORD packs two version parts, the first in the high word. 2.5 is 0x00020005 and 17.4
    // is 0x00110004, matching the text 2.5.17+4 below.
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD((2 << 16) | 5));
    EXPECT_EQ(fixed->dwFileVersionLS, DWORD((17 << 16) | 4));
    EXPECT_EQ(fixed->dwProductVersionMS, DWORD((2 << 16) | 5));
    EXPECT_EQ(fixed->dwProductVersionLS, DWORD((17 << 16) | 4));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, DWORD(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);

    WORD *translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &len));
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1252);

    const std::pair<const wchar_t *, const wchar_t *> texts[] = {
        {L"FileDescription", L"kavendrix"},      {L"FileVersion", L"2.5.17+4"},  {L"InternalName", L"kavendrix"},
        {L"OriginalFilename", L"kavendrix.exe"}, {L"ProductName", L"kavendrix"}, {L"ProductVersion", L"2.5.17+4"},
    };
    for (const auto &[name, expected] : texts) {
        EXPECT_EQ(queryText(block, name), expected) << narrow(name);
    }
    // Only the presence of these two is required; their wording is left open.
    EXPECT_NE(queryText(block, L"CompanyName"), L"<none>");
    EXPECT_NE(queryText(block, L"LegalCopyright"), L"<none>");
}

TEST(Win32Program, ManifestAndIcon)
{
    const std::wstring exe = binDir() + L"\\kavendrix.exe";
    // Maps the file for its resources only, so none of the program's code runs and its imports are
    // not loaded.
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);

    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_NE(manifest, nullptr);
    // The resource has no terminating null, so the length must come from SizeofResource.
    const std::string text(static_cast<const char *>(LockResource(LoadResource(module, manifest))),
                           SizeofResource(module, manifest));
    for (const char *part : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }

    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    const auto *dir = static_cast<const BYTE *>(LockResource(LoadResource(module, group)));
    // The group begins with three WORDs, the last being the image count at offset 4, so entries
    // start at offset 6. In an entry, width and height are single bytes where 0 stands for 256,
    // and the bit depth is the WORD at offset 6.
    const WORD count = *reinterpret_cast<const WORD *>(dir + 4);
    ASSERT_EQ(count, 1);
    const BYTE *entry = dir + 6;
    EXPECT_EQ(entry[0], 0) << "width is not 256";
    EXPECT_EQ(entry[1], 0) << "height is not 256";
    EXPECT_EQ(*reinterpret_cast<const WORD *>(entry + 6), 32) << "bits per pixel";
    FreeLibrary(module);
}

} // namespace
