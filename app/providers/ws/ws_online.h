#pragma once
// The online flag the channel reads before it opens, resets or writes.
#include <functional>

namespace kx::ws {

bool isOnline();
// Where the flag comes from (online when none is set); the connectivity
// watcher installs its own, tests a fixed one.
void setOnlineSource(std::function<bool()> source);

} // namespace kx::ws
