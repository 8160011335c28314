// Shared main of every test executable: an offscreen QApplication, created
// only when tests run (not while they are listed), and the registry reset
// whole after every test, whatever fixture it had. Deletions deferred to the
// event loop (replies, sockets) are carried out then too, as the loop would:
// the next test, or the end of the process, does not inherit them.
#include "registry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <memory>

namespace {

class RegistryReset : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        kx::Registry::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QApplication> app;
    if (!::testing::GTEST_FLAG(list_tests)) {
        app = std::make_unique<QApplication>(argc, argv);
        QDir().mkpath(QStringLiteral(KX_TEST_OUTPUT_DIR));
        ::testing::UnitTest::GetInstance()->listeners().Append(new RegistryReset);
    }
    return RUN_ALL_TESTS();
}
