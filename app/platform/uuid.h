#pragma once
// UUIDs as lower-case text without braces.
#include <QString>

namespace kx::uuid {

QString v4();
// Time-based (version 1): 100 ns intervals since 1582-10-15 from kx::Clock,
// a random clock sequence and a random multicast node id made once per process.
QString v1();

} // namespace kx::uuid
