#pragma once
// Starting work without waiting for it: the one way.
//
//   kx::spawn(context, task);            // work that belongs to `context`
//   kx::spawn(context, task, onDone);    // onDone(result) only if `context` lives
//   kx::spawn(task);                     // process-wide work (stores, sign-out)
//
// The task runs to its end in any case: a coroutine cannot be stopped from
// outside. Only its outcome is tied to `context`: once the context is gone,
// onDone is not called and the value is dropped. An exception escaping the
// task (or onDone) is reported once through RootZone::report, with one log
// line, and the app goes on; it is reported whether or not the context lives.
//
// The lifetime guard, the same everywhere: a coroutine that uses an object
// after waiting on the outside world (a reply, a timer, a dialog, a store)
// holds it as QPointer and checks it after each such co_await, before the
// first use:
//
//   QCoro::Task<> Screen::load(QPointer<Screen> self) {
//       auto reply = co_await api.get(...);
//       if (!self) co_return;
//       self->show(reply);
//   }
//
// A raw pointer or `this` is never used across such a co_await.
#include "platform/nodiscard_task.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <exception>
#include <type_traits>
#include <utility>

namespace kx {
namespace detail {

// RootZone::report; out of line so this header stays light.
void reportSpawned(std::exception_ptr error);

struct NoHandler {};

template <typename T, typename OnDone>
QCoro::Task<> runSpawned(QPointer<QObject> context, QCoro::Task<T> task, OnDone onDone)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            if constexpr (!std::is_same_v<OnDone, NoHandler>) {
                if (context) onDone();
            }
        } else {
            auto value = co_await std::move(task);
            if constexpr (!std::is_same_v<OnDone, NoHandler>) {
                if (context) onDone(std::move(value));
            }
        }
    } catch (...) {
        reportSpawned(std::current_exception());
    }
}

} // namespace detail

template <typename T, typename OnDone>
void spawn(QObject *context, QCoro::Task<T> task, OnDone onDone)
{
    // The wrapper task is dropped here; its frame frees itself at its end.
    auto running = detail::runSpawned(QPointer<QObject>(context), std::move(task), std::move(onDone));
    (void)running;
}

template <typename T>
void spawn(QObject *context, QCoro::Task<T> task)
{
    spawn(context, std::move(task), detail::NoHandler{});
}

template <typename T>
void spawn(QCoro::Task<T> task)
{
    spawn(nullptr, std::move(task), detail::NoHandler{});
}

} // namespace kx
