#pragma once
// Stands in for the system's toast service (where toasts go while no screen
// exists) and records what was shown, with the band's colour.
#include "helpers/alert_helper.h"
#include "platform/system_toast.h"
#include "platform/toasts.h"
#include "registry.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace kxtest {

class ToastRecorder : public kx::SystemToast {
public:
    // `sink` gets "<kind>: <text>" for each toast.
    static std::shared_ptr<ToastRecorder> install(std::function<void(const QString &)> sink)
    {
        auto r = std::make_shared<ToastRecorder>();
        r->m_sink = std::move(sink);
        kx::Registry::instance().setSystemToast(r.get());
        return r;
    }
    bool show(const QString &text, const QColor &background) override
    {
        QString kind = QStringLiteral("toast");
        if (background == kx::Toasts::successColor)
            kind = QStringLiteral("success");
        else if (background == kx::Toasts::warningColor)
            kind = QStringLiteral("warning");
        else if (background == kx::Toasts::errorColor)
            kind = QStringLiteral("error");
        else if (background == kx::Toasts::infoColor)
            kind = QStringLiteral("info");
        if (m_sink) m_sink(kind + QStringLiteral(": ") + text);
        return true;
    }

private:
    std::function<void(const QString &)> m_sink;
};

} // namespace kxtest
