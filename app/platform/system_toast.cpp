#include "platform/system_toast.h"

#include "registry.h"

#include "platform/json.h"

namespace kx {
SystemToast &SystemToast::instance() { return Registry::instance().systemToast(); }
void SystemToast::setInstance(std::shared_ptr<SystemToast> service)
{
    Registry::instance().setSystemToast(service.get());
}
void SystemToast::reset() { Registry::instance().setSystemToast(nullptr); }

bool DesktopSystemToast::show(const QString &, const QColor &) { return false; }

bool FakeSystemToast::show(const QString &text, const QColor &background)
{
    shown.push_back({text, background});
    return answer;
}

} // namespace kx
