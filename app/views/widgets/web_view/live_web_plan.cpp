/*
 * Makes the decisions for the live web box from the arguments and the configured server address,
 * without touching a widget. readSignIn turns the server's answer into a SignIn record, which
 * shows, launchAddress and canOpen then read; isOwnHost is the test that decides where a tunnel id
 * may be taken from an address and where a one-time token may be added.
 */
#include "views/widgets/web_view/live_web_plan.h"

#include "config/config.h"
#include "models/form/web_view_data.h"
#include "platform/json.h"
#include "views/widgets/web_view/webview_screen.h"

#include <QUrl>
#include <algorithm>
#include <cmath>

namespace kx::LiveWebPlan {

namespace {

// Text of a present string value; anything else counts as missing.
QString liveWebText(const Json &data, const char *key)
{
    const Json *v = json::find(data, key);
    return v && v->is_string() ? qs(v->get<std::string>()) : QString();
}

QString liveWebWithToken(const QString &address, const QString &value)
{
    return address + (address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
           + QStringLiteral("token=") + value;
}

} // namespace

// With a pane of 300, "2:1" gives 600 and is cut to 300, while "1:2" gives 150. Without a pane,
// width 301 and "3:2" give 451.5, rounded to 452. A negative size ends as 0.
int boxHeight(const QString &liveWebOption, int availableWidth, std::optional<int> paneMaxHeight)
{
    const double base = paneMaxHeight ? double(*paneMaxHeight) : double(availableWidth);
    double height = base;
    if (liveWebOption == QLatin1String("1:2"))
        height = base / 2;
    else if (liveWebOption == QLatin1String("3:2"))
        height = base * 3 / 2;
    else if (liveWebOption == QLatin1String("2:1"))
        height = base * 2;
    if (paneMaxHeight) height = std::min(height, double(*paneMaxHeight));
    return std::max(0, int(std::lround(height)));
}

QString title(const WebViewData &data)
{
    if (data.viewingObject && data.viewingObject->is_object()) {
        const Json *name = json::find(*data.viewingObject, "Name");
        if (name && name->is_string()) return qs(name->get<std::string>());
    }
    return data.tunnelTitle;
}

bool isOwnHost(const QUrl &url)
{
    const QString own = QUrl(Config::serverRootUrl).host().toLower();
    if (own.isEmpty() || !url.isValid() || url.scheme().toLower() != QLatin1String("https")) return false;
    const QString host = url.host().toLower();
    // The leading dot matters: with example.com as the server's host, a.example.com passes but
    // notexample.com does not.
    return !host.isEmpty() && (host == own || host.endsWith(QLatin1Char('.') + own));
}

// Strict parsing makes a malformed address invalid, hence not own, instead of having QUrl repair
// it.
bool isOwnHost(const QString &address) { return isOwnHost(QUrl(address.trimmed(), QUrl::StrictMode)); }

QString tunnelId(const WebViewData &data)
{
    if (!data.tunnelID.isEmpty()) return data.tunnelID;
    if (!isOwnHost(data.url)) return {};
    // On the service's own host, an address ending in "/t/abc" gives "abc", and one ending in "/"
    // gives an empty id.
    return data.url.mid(data.url.lastIndexOf(QLatin1Char('/')) + 1);
}

SignIn readSignIn(const Json &data, const QString &address)
{
    SignIn out;
    out.signedIn = true;
    const QString url = liveWebText(data, "TunnelUrl");
    out.tunnelUrlFromServer = !url.isEmpty();
    out.tunnelUrl = url.isEmpty() ? address : url;
    out.tunnelSession = liveWebText(data, "TunnelSession");
    const Json *role = json::find(data, "AccessRole");
    out.needsAccess = !role || json::asText(*role).isEmpty();
    out.oneTimeToken = liveWebText(data, "OneTimeUseToken");
    return out;
}

Shows shows(const QString &address, bool loading, const QString &tunnelId, const SignIn &signIn)
{
    if (address.isEmpty()) return Shows::Nothing;
    if (loading) return Shows::Loading;
    // A default SignIn has needsAccess false, so this applies only once an answer without a role
    // has been read.
    if (!tunnelId.isEmpty() && signIn.needsAccess) return Shows::RequestToView;
    return Shows::Buttons;
}

QString launchAddress(const QString &address, const SignIn &signIn)
{
    // A tunnelUrl that merely fell back to the box's address is not enough; the token is added
    // just to one the server sent.
    if (signIn.signedIn && signIn.tunnelUrlFromServer && !signIn.oneTimeToken.isEmpty() && isOwnHost(signIn.tunnelUrl))
        return liveWebWithToken(signIn.tunnelUrl, signIn.oneTimeToken);
    return WebViewHelper::detectUrl(address);
}

bool canOpen(bool fullScreen, const QString &address, const QString &tunnelId, const SignIn &signIn)
{
    if (!fullScreen) return false;
    // Without a tunnel id no sign-in is needed.
    if (!tunnelId.isEmpty() && !signIn.signedIn) return false;
    return WebViewData::isValidUrl(WebViewHelper::detectUrl(address));
}

} // namespace kx::LiveWebPlan
