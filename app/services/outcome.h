#pragma once
// What a cache service's request to the server answers: its value and, when
// the server refused or could not be reached, the reason. Services tell the
// user nothing; the caller that started the action decides what to show.
//
//   auto created = co_await objects.serverCreateConversation(...);
//   if (created.failed()) tellTheUser(*created.error);
#include <QString>
#include <optional>
#include <utility>

namespace kx {

template <typename T>
struct Outcome {
    T value{};
    std::optional<QString> error; // the text for the user when it failed

    bool failed() const { return error.has_value(); }
    static Outcome of(T value) { return Outcome{std::move(value), std::nullopt}; }
    static Outcome failure(QString why, T value = T{}) { return Outcome{std::move(value), std::move(why)}; }
};

} // namespace kx
