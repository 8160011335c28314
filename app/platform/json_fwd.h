#pragma once
// kx::Json by name only, for headers that pass it by reference or pointer:
// the full library (platform/json.h) is a large parse; include it where a
// value is held, built or read.
#include <nlohmann/json_fwd.hpp>

namespace kx {

using Json = nlohmann::ordered_json;

} // namespace kx
