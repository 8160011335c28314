/*
 * Keeps one replaceable function that tells whether the app is online; until one is set, the
 * answer is yes.
 */
#include "providers/ws/ws_online.h"

namespace kx::ws {
namespace {

std::function<bool()> &source()
{
    static std::function<bool()> s;
    return s;
}

} // namespace

bool isOnline() { return !source() || source()(); }

void setOnlineSource(std::function<bool()> s) { source() = std::move(s); }

} // namespace kx::ws
