#pragma once
// Where the views reach the change bus.
namespace kx {

class ChangeBus;

// The process's change bus.
ChangeBus &changeBus();

} // namespace kx
