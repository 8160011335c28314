#pragma once
// The start-up sequence's platform on Windows.
#include "host_main.h"

namespace kx::host {

// The program's command-line arguments after the program path, as UTF-8.
std::vector<std::string> EntrypointArguments();
// A new console for a process started from the desktop under a debugger.
void OpenDebugConsole();

class Win32Platform : public HostPlatform {
public:
    bool attachParentConsole() override;
    bool debuggerPresent() override;
    void openDebugConsole() override { OpenDebugConsole(); }
    void initializeCom() override;
    void uninitializeCom() override;
    char16_t pathSeparator() const override { return u'\\'; }
    std::vector<std::string> entrypointArguments() override { return EntrypointArguments(); }
    std::unique_ptr<HostWindow> makeAppWindow(const EngineProject &project) override;
    void runMessageLoop() override;
};

} // namespace kx::host
