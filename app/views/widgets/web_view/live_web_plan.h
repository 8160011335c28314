#pragma once
// What the web-view message and the live web box decide, apart from their
// widgets: the box's height, title and tunnel, what the box shows, and the
// address its two desktop buttons open and copy.
//
// The user's session token never goes into an address: a tunnel page gets
// the one-time token the tunnel sign-in issued, and only on the tunnel
// address the server answered when that address is on the service's own
// host; everything else opens bare.
#include "platform/json_fwd.h"

#include <QString>
#include <optional>

class QUrl;

namespace kx {

class WebViewData;

namespace LiveWebPlan {

// The box's height: the pane's maximum height in a content pane, else the
// available width, scaled by the aspect option ("1:1" keeps it, "1:2"
// halves it, "3:2" takes 3/2 of it, "2:1" doubles it, anything else keeps
// it) and, in a pane, cut to the pane's maximum height.
int boxHeight(const QString &liveWebOption, int availableWidth, std::optional<int> paneMaxHeight);

// "Name" of the viewing object when it has one, else the tunnel's title.
QString title(const WebViewData &data);

// An https address whose host is the configured server's host or one of
// its sub-domains.
bool isOwnHost(const QUrl &url);
bool isOwnHost(const QString &address);

// The record's tunnel id; without one, the text after the last "/" of an
// address on the service's own host ("" for any other address).
QString tunnelId(const WebViewData &data);

// What the tunnel sign-in told the box.
struct SignIn {
    bool signedIn = false;    // the server answered with success
    bool needsAccess = false; // the answer named no access role
    QString tunnelUrl;        // "TunnelUrl", else the box's address
    bool tunnelUrlFromServer = false;
    QString tunnelSession; // "TunnelSession"
    QString oneTimeToken;  // "OneTimeUseToken"
};

// Reads a successful sign-in's data. Values of the wrong type count as missing.
SignIn readSignIn(const Json &data, const QString &address);

enum class Shows { Nothing, Loading, RequestToView, Buttons };
Shows shows(const QString &address, bool loading, const QString &tunnelId, const SignIn &signIn);

// What both desktop buttons use: the server's tunnel address with the
// one-time token ("&" or "?" before "token=") when that address is on the
// service's own host and a token came with it; else the box's address,
// completed with "https://" when it has no scheme, as it is.
QString launchAddress(const QString &address, const SignIn &signIn);

// Whether "Open in default browser" opens anything: the full-screen flag is
// on, the tunnel (if any) answered, and the box's address is a web address.
bool canOpen(bool fullScreen, const QString &address, const QString &tunnelId, const SignIn &signIn);

} // namespace LiveWebPlan
} // namespace kx
