// Shared main of every test executable: an offscreen QApplication, created
// only when tests run (not while they are listed).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <memory>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QApplication> app;
    if (!::testing::GTEST_FLAG(list_tests)) {
        app = std::make_unique<QApplication>(argc, argv);
        QDir().mkpath(QStringLiteral(KX_TEST_OUTPUT_DIR));
    }
    return RUN_ALL_TESTS();
}
