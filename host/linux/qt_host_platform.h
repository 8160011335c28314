#pragma once
// The start-up sequence's platform on Linux, over a running QApplication.
#include "host_main.h"

namespace kx::host {

class QtHostPlatform : public HostPlatform {
public:
    // A process here keeps the terminal it was started from.
    bool attachParentConsole() override { return true; }
    bool debuggerPresent() override { return false; }
    void openDebugConsole() override {}
    // No COM here.
    void initializeCom() override {}
    void uninitializeCom() override {}
    char16_t pathSeparator() const override { return u'/'; }
    std::vector<std::string> entrypointArguments() override;
    std::unique_ptr<HostWindow> makeAppWindow(const EngineProject &project) override;
    void runMessageLoop() override;
};

} // namespace kx::host
