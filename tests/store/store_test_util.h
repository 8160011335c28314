#pragma once
// Shared set-up of the store tests: a fresh store in a temporary folder and the
// SEVERE lines it logs.
#include "helpers/utils.h"
#include "platform/box_store.h"

#include <QCoroTask>
#include <QStringList>
#include <QTemporaryDir>
#include <exception>
#include <optional>
#include <gtest/gtest.h>

namespace kxtest {

// Runs a task to its end on a nested event loop and gives its result or
// rethrows its exception (QCoro::waitFor alone never returns when the task throws).
template <typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                co_await task;
            } catch (...) {
                error = std::current_exception();
            }
        }());
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                result = co_await task;
            } catch (...) {
                error = std::current_exception();
            }
        }());
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        kx::BoxStore::reset();
        kx::BoxStore::instance().init(dir.path());
        kx::Utils::reset();
        kx::Utils::enableLogging(true);
        kx::Utils::setConsoleSink([](const QString &) {});
    }
    void TearDown() override
    {
        kx::BoxStore::reset();
        kx::Utils::reset();
    }

    template <typename T>
    std::shared_ptr<kx::Box<T>> open(const QString &name)
    {
        return await(kx::BoxStore::instance().openBox<T>(name));
    }
    // Closes every box, as at the end of a run.
    void closeAll() { await(kx::BoxStore::instance().close()); }

    // The SEVERE lines logged so far.
    static QStringList severe()
    {
        QStringList out;
        for (const auto &r : kx::Utils::records())
            if (r.level.value == kx::LogLevels::SEVERE.value) out << r.message;
        return out;
    }
    static void clearLog() { kx::Utils::reset(), kx::Utils::enableLogging(true), kx::Utils::setConsoleSink([](const QString &) {}); }

    QTemporaryDir dir;
};

} // namespace kxtest
