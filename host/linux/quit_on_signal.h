#pragma once
// Ending the program by signal (a session logging out, kill, Ctrl+C) takes
// the same way as closing its window: the window's place is kept and the
// stores are closed with everything written. A second signal ends it at once.
#include <functional>

namespace kx::host {

// Once the event loop runs, the first SIGTERM, SIGINT or SIGHUP calls
// `onSignal` on the main thread; later ones have their default effect.
void handleTerminationSignals(std::function<void()> onSignal);

} // namespace kx::host
