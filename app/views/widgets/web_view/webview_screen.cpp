/*
 * Sorts an address from message content into mail or web and hands it to the launcher. A web
 * address is completed and checked before it is opened; a refusal or a thrown standard exception
 * ends in an error toast.
 */
#include "views/widgets/web_view/webview_screen.h"

#include "helpers/alert_helper.h"
#include "locale/kx_localization.h"
#include "platform/launcher.h"
#include "registry.h"

#include <QUrl>
#include <exception>

namespace kx {

QString WebViewHelper::detectUrl(const QString &url)
{
    if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"))) return url;
    return QStringLiteral("https://") + url;
}

bool WebViewHelper::canLaunch(const QString &address) { return Launcher::isWebUrl(QUrl(address, QUrl::StrictMode)); }

void WebViewHelper::openWebView(QWidget *context, const QString &url, const QString &title)
{
    Q_UNUSED(title); // the desktop has no page to title
    try {
        if (Launcher::isMailAddress(url)) {
            Registry::instance().launcher().openMailTo(url);
            return;
        }
        const QString address = detectUrl(url);
        if (!canLaunch(address) || !Registry::instance().launcher().openUrl(QUrl(address, QUrl::StrictMode))) {
            AlertHelper::showError(KxLocalization::trans(context, QStringLiteral("Could not launch")) + QLatin1Char(' ')
                                   + address);
        }
    } catch (const std::exception &) {
        AlertHelper::showError(QStringLiteral("Open failed with ") + url);
    }
}

} // namespace kx
