#include "quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kx::host {

namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};
int g_wakeFds[2] = {-1, -1};

// Only what is safe in a signal handler: the default back for the next
// signal, and one byte to wake the event loop.
void onSignalCaught(int sig)
{
    for (int s : kSignals) std::signal(s, SIG_DFL);
    const char byte = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_wakeFds[0], &byte, 1);
}

} // namespace

void handleTerminationSignals(std::function<void()> onSignal)
{
    if (g_wakeFds[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_wakeFds) != 0) return;
    auto *notifier = new QSocketNotifier(g_wakeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, onSignal = std::move(onSignal)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_wakeFds[1], &byte, 1);
        notifier->setEnabled(false);
        onSignal();
    });
    struct sigaction action {};
    action.sa_handler = onSignalCaught;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) sigaction(s, &action, nullptr);
}

} // namespace kx::host
