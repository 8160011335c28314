#pragma once
// Failure lines of the store. The store never throws a failed write at its
// caller: it logs at level SEVERE and goes on. Logged records are masked.
#include "platform/json.h"

#include <QString>
#include <functional>

namespace kx::boxlog {

// One SEVERE line.
void severe(const QString &line);

// A copy of `value` with secret values ("AuthToken", PINs, tokens, passwords)
// replaced at any depth; the caller's value is not changed.
Json masked(const Json &value);

// Where SEVERE lines go; the default writes them to the console log.
// Tests capture them; nullptr restores the default.
void setSink(std::function<void(const QString &)> sink);

} // namespace kx::boxlog
