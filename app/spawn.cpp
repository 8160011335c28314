/*
 * Hands the exception on to RootZone::report, moving the pointer along.
 */
#include "spawn.h"

#include "root_zone.h"

namespace kx::detail {

void reportSpawned(std::exception_ptr error) { RootZone::report(std::move(error)); }

} // namespace kx::detail
