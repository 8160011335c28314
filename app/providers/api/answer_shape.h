#pragma once
// The shape check of an answer's data: the endpoint operations name the keys
// their callers read and the kind each must have, so that a malformed answer
// reaches the caller as a failed result instead of a type error deep inside
// a screen.
#include "providers/api/api_result.h"

#include <span>

namespace kx::answer {

enum class Kind { Text, Bool, Int, Map, List, MapList, TextOrMap };

struct Field {
    const char *key;
    Kind kind;
};
// Tables of fields live outside the coroutines that use them (braced lists
// inside a coroutine trip g++ 12).

// A successful result whose data is not a map, or holds one of `fields` with
// a value of another kind, becomes a failed result (its data kept). Missing
// or null keys are left to the callers, which read their defaults. Failed
// results pass unchanged.
APIResult check(APIResult result, std::span<const Field> fields);

// The same test on a map; the text of the first fault, or empty.
QString fault(const Json &data, std::span<const Field> fields);

} // namespace kx::answer
