#pragma once
// The host's start-up sequence over what the platform provides.
#include "engine_project.h"
#include "geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace kx::host {

inline constexpr char16_t kWindowTitle[] = u"kavendrix";
inline constexpr Point kWindowOrigin{10, 10};
inline constexpr Size kWindowSize{1280, 720};

// The one top-level window as the start-up sequence sees it.
class HostWindow {
public:
    virtual ~HostWindow() = default;
    virtual bool CreateHostWindow(std::u16string_view title, Point origin, Size size) = 0;
    virtual void EnableQuitOnClose(bool enabled) = 0;
};

class HostPlatform {
public:
    virtual ~HostPlatform() = default;
    virtual bool attachParentConsole() = 0;
    virtual bool debuggerPresent() = 0;
    virtual void openDebugConsole() = 0;
    virtual void initializeCom() = 0; // single-threaded apartment; result not examined
    virtual void uninitializeCom() = 0;
    virtual char16_t pathSeparator() const = 0;
    virtual std::vector<std::string> entrypointArguments() = 0;
    virtual std::unique_ptr<HostWindow> makeAppWindow(const EngineProject &project) = 0;
    virtual void runMessageLoop() = 0; // returns when the quit message arrives
};

// Console, COM, project and arguments, the window, the loop. Exit code 0 after
// the loop ended; 1 when the window could not be created (then no loop runs and
// COM stays initialised).
int HostMain(HostPlatform &platform);

} // namespace kx::host
