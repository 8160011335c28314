#include "platform/system_toast.h"

#include "platform/json.h"

namespace kx {

bool DesktopSystemToast::show(const QString &, const QColor &) { return false; }

bool FakeSystemToast::show(const QString &text, const QColor &background)
{
    shown.push_back({text, background});
    return answer;
}

} // namespace kx
