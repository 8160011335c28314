#include "fuzz_target.h"

#include "platform/logger.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace kx::fuzz {

std::vector<Target> &targets()
{
    static std::vector<Target> all;
    return all;
}

void fail(std::string_view what)
{
    std::fprintf(stderr, "fuzz target finding: %.*s\n", int(what.size()), what.data());
    std::abort();
}

} // namespace kx::fuzz

#ifdef KX_LIBFUZZER
// The application object some readers expect (texts, the clock; widgets,
// drawn off screen), and a quiet log: a logged line per input would slow the
// run to a crawl.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: a run ends in exit(), after the registry's statics
    // are gone, and the application object's clean-up would still reach them.
    static QApplication *app = new QApplication(*argc, *argv);
    (void)app;
    kx::Logger::setEnabled(false);
    kx::Logger::setConsoleSink([](const QString &) {});
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}
#endif
