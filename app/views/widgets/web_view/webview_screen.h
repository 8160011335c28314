#pragma once
// Opening a web address from message content. On the desktop every address
// goes to the default browser through the launcher's gate (http and https
// only; e-mail addresses to the mail program); there is no in-app page.
#include <QString>

class QWidget;

namespace kx {

class WebViewHelper {
public:
    // Mail addresses open the mail program; anything else is completed with
    // detectUrl and handed to the browser, or reported with the error toast
    // "Could not launch <address>" when the gate refuses it. Never throws.
    static void openWebView(QWidget *context, const QString &url, const QString &title = {});
    // The address with "https://" put in front unless it starts with
    // "http://" or "https://".
    static QString detectUrl(const QString &url);
    // Whether the gate would hand `address` to the browser.
    static bool canLaunch(const QString &address);
};

} // namespace kx
