/*
 * Holds the process-wide toast service and makes the desktop one when the slot is empty. The fake
 * records each toast and returns its preset answer.
 */
#include "platform/system_toast.h"

#include "platform/json.h"

namespace kx {
namespace {
std::shared_ptr<SystemToast> &currentSystemToast()
{
    static std::shared_ptr<SystemToast> s;
    return s;
}
} // namespace

SystemToast &SystemToast::instance()
{
    auto &s = currentSystemToast();
    if (!s) s = std::make_shared<DesktopSystemToast>();
    return *s;
}

void SystemToast::setInstance(std::shared_ptr<SystemToast> service) { currentSystemToast() = std::move(service); }
// The next instance() call makes a desktop service, even if another kind had been installed.
void SystemToast::reset() { currentSystemToast().reset(); }

bool DesktopSystemToast::show(const QString &, const QColor &) { return false; }

bool FakeSystemToast::show(const QString &text, const QColor &background)
{
    shown.push_back({text, background});
    return answer;
}

} // namespace kx
