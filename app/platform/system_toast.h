#pragma once
// The operating system's toast service. The desktop has none: show() shows
// nothing and answers false, so the caller's follow-up does not run.
#include <QColor>
#include <QString>
#include <memory>
#include <vector>

namespace kx {

class SystemToast {
public:
    virtual ~SystemToast() = default;
    // True when the service reports the toast as shown.
    virtual bool show(const QString &text, const QColor &background) = 0;
};

class DesktopSystemToast : public SystemToast {
public:
    bool show(const QString &text, const QColor &background) override;
};

class FakeSystemToast : public SystemToast {
public:
    struct Shown {
        QString text;
        QColor background;
    };
    std::vector<Shown> shown;
    bool answer = true;
    bool show(const QString &text, const QColor &background) override;
};

} // namespace kx
