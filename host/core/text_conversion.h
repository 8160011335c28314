#pragma once
// Command-line texts: UTF-16 as the system hands them over, UTF-8 for the engine.
#include <span>
#include <string>
#include <vector>

namespace kx::host {

// Strict UTF-16 to UTF-8 up to the first zero. Null, empty text and text with
// an unpaired surrogate all give "".
std::string WideToUtf8(const char16_t *text);

// The arguments after the first (the program path), in order, each through
// WideToUtf8; an invalid one stays in its place as "".
std::vector<std::string> entrypointArgumentsFrom(std::span<const char16_t *const> argv);

} // namespace kx::host
