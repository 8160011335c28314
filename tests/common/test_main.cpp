// Shared main of every test executable: an offscreen QApplication, created
// only when tests run (not while they are listed), and the registry reset
// whole after every test, whatever fixture it had. Deletions deferred to the
// event loop (replies, sockets) are carried out then too, as the loop would:
// the next test, or the end of the process, does not inherit them. A test
// program that dies says where: the stack of the abort or crash, the escaped
// exception.
#include "helpers/file_cache_manager.h"
#include "registry.h"
#include "views/widgets/avatar/avatar_images.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <execinfo.h>
#include <memory>
#include <typeinfo>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_TEST_ASAN 1
#endif
#endif

namespace {

extern "C" void printStackAndDie(int sig)
{
    // Only async-signal-safe calls; the handler is reset, so raising again ends the process as before.
    const char head[] = "\n*** test program died by a signal; its stack:\n";
    [[maybe_unused]] const auto w = ::write(STDERR_FILENO, head, sizeof head - 1);
    void *frames[64];
    ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    ::raise(sig);
}

void sayWhereTestsDie()
{
    struct sigaction action = {};
    action.sa_handler = printStackAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGABRT, &action, nullptr);
#ifndef KX_TEST_ASAN
    // The address sanitizer reports these itself.
    ::sigaction(SIGSEGV, &action, nullptr);
    ::sigaction(SIGBUS, &action, nullptr);
#endif
    std::set_terminate([] {
        if (std::exception_ptr escaped = std::current_exception()) {
            try {
                std::rethrow_exception(escaped);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "*** escaped exception %s: %s\n", typeid(e).name(), e.what());
            } catch (...) {
                std::fprintf(stderr, "*** escaped exception of an unknown type\n");
            }
        } else {
            std::fprintf(stderr, "*** std::terminate without an exception\n");
        }
        std::abort();
    });
}

class RegistryReset : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        kx::Registry::reset();
        // Downloads a test left running end with it, not in a later one.
        kx::FileCacheManager::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    sayWhereTestsDie();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QApplication> app;
    if (!::testing::GTEST_FLAG(list_tests)) {
        app = std::make_unique<QApplication>(argc, argv);
        QDir().mkpath(QStringLiteral(KX_TEST_OUTPUT_DIR));
        ::testing::UnitTest::GetInstance()->listeners().Append(new RegistryReset);
    }
    const int status = RUN_ALL_TESTS();
    // What the app lets go of at its end, while the application still exists.
    if (app) {
        kx::AvatarImages::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return status;
}
