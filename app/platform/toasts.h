#pragma once
// Brief messages to the user: a band over the window for a moment. Code below
// the views shows them through the registry's Toasts; texts are shown as given
// (callers translate them first) and always as plain text.
//
//   Registry::instance().toasts().error(result.getError());
#include <QColor>
#include <QString>
#include <functional>

class QWidget;

namespace kx {

class Toasts {
public:
    using Callback = std::function<void()>;

    static const QColor successColor; // #4CAF50
    static const QColor warningColor; // #FFAB40
    static const QColor errorColor;   // #F0343E
    static const QColor infoColor;    // #009DDC

    virtual ~Toasts() = default;
    // Returns at once. A toast given a callback goes to the system's toast
    // service (none on the desktop: nothing shows and the callback never
    // runs); so does one with no window to show it. `fallback`: the window
    // used when the app's navigator has none.
    virtual void show(const QString &text, const QColor &color, Callback onTap = {}, QWidget *fallback = nullptr) = 0;

    void success(const QString &text, Callback onTap = {}) { show(text, successColor, std::move(onTap)); }
    void warning(const QString &text, Callback onTap = {}) { show(text, warningColor, std::move(onTap)); }
    void error(const QString &text, Callback onTap = {}) { show(text, errorColor, std::move(onTap)); }
    void info(const QString &text, Callback onTap = {}) { show(text, infoColor, std::move(onTap)); }
};

// The toast itself: over `window`'s overlay, or through the system's toast
// service when there is no window or a callback waits for a tap.
void showWindowToast(QWidget *window, const QString &text, const QColor &color, Toasts::Callback onTap);

} // namespace kx
