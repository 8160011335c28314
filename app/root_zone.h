#pragma once
// The app's outermost error handler. Whatever escapes a start-up step, a
// spawned coroutine (kx::spawn, spawn.h) or an event handler of the app shell
// ends up here and is printed; nothing it catches ends the process.
//
//   RootZone::run([] { ... });            // synchronous work
#include <QString>
#include <exception>
#include <functional>

namespace kx {

class RootZone {
public:
    static constexpr const char *kHeader = "runZonedGuarded: Caught error in my root zone.";

    // Prints the header immediately followed by the error's text.
    static void report(std::exception_ptr error);
    static void report(const QString &error);

    template <typename F>
    static void run(F &&work) noexcept
    {
        try {
            std::forward<F>(work)();
        } catch (...) {
            report(std::current_exception());
        }
    }

    // The text of an exception of any kind.
    static QString describe(std::exception_ptr error);

    // Where reports go (qInfo by default); tests capture them.
    static void setPrinter(std::function<void(const QString &)> printer);
    static void reset();
};

} // namespace kx
