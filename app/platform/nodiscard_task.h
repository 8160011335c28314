#pragma once
// Makes a discarded QCoro::Task a compile error: a task nobody awaits keeps
// its exception in the promise, so its failure would vanish. Work that is
// meant to run on without a waiter goes through kx::spawn.
//
// The attribute only takes when this declaration comes before QCoro's own, so
// the build puts this header first in every precompiled header that reaches
// QCoro (see app/ and tests/ CMakeLists.txt); -Werror turns the warning into
// an error.
namespace QCoro {
template <typename T>
class [[nodiscard("start it with kx::spawn or co_await it")]] Task;
} // namespace QCoro
