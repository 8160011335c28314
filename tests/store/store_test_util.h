#pragma once
// Shared set-up of the store tests: a fresh store in a temporary folder and the
// SEVERE lines it logs.
#include "helpers/utils.h"
#include "platform/box_store.h"
#include "test_util.h"

#include <QCoroTask>
#include <QStringList>
#include <QTemporaryDir>
#include <exception>
#include <optional>
#include <gtest/gtest.h>

namespace kxtest {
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
    static void clearLog()
    {
        kx::Utils::reset(), kx::Utils::enableLogging(true), kx::Utils::setConsoleSink([](const QString &) {});
    }

    QTemporaryDir dir;
};

} // namespace kxtest
