#pragma once
// The payload of a web-view message ({"WebView": ...}): the address, how the
// message draws it, and the tunnel it was chosen from.
#include "platform/json_fwd.h"

#include <QLatin1String>
#include <QString>
#include <optional>

namespace kx {

namespace WebViewTypes {
inline constexpr QLatin1String ViewTypeLink{"f04150c6-a33e-4256-a6ad-2d3757bbb61b"};
inline constexpr QLatin1String ViewTypeThumbnail{"bf0d7208-a973-4ed4-a7f0-c8d09a86ed7e"};
inline constexpr QLatin1String ViewTypeLiveWeb{"71de2cb1-d996-4497-807b-b389db5cf217"};
} // namespace WebViewTypes

class WebViewData {
public:
    QString caption;
    QString url;
    bool isFullScreen = false;
    QString viewTypeID;
    QString liveWebOption;
    QString tunnelOption;
    QString tunnelTitle;
    QString tunnelID;
    std::optional<Json> viewingObject;

    // What the editor starts from without a record: full screen on.
    static WebViewData empty();
    // PascalCase keys first, then their camelCase spelling; a value of the
    // wrong type throws JsonTypeError.
    static WebViewData fromJson(const Json &map);
    Json toJson() const; // nine keys, "ViewingObject" null when absent
    QString toString() const;

    // A tunnel address: a chosen tunnel id, or an address on the service's own host.
    bool isTunnelUrl() const;

    // The address as it is stored: no trailing "/", "https://" in front of
    // text without a scheme of its own.
    static QString repairUrl(const QString &text);
    // The web address syntax the editor accepts: http, https or ftp (or no
    // scheme), a top-level domain, no "_", under 2084 characters.
    static bool isValidUrl(const QString &text);
};

} // namespace kx
