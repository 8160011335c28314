/*
 * Reads and writes web view payloads and handles the addresses in them. Reading accepts two
 * spellings of a key but writing uses only the PascalCase one, so a camelCase map comes out
 * normalised after a round trip. The address helpers stand apart from reading: fromJson keeps the
 * address as it came, without repairing or checking it.
 */
#include "models/form/web_view_data.h"

#include "helpers/utils.h"
#include "platform/json.h"

#include <QRegularExpression>

namespace kx {
namespace {

// The value under `key`, else under its camelCase spelling; nullptr when neither is set.
const Json *webViewFind(const Json &map, std::string_view key)
{
    if (const Json *v = json::find(map, key)) return v;
    std::string lower(key);
    // Only the first letter changes, so "ViewTypeID" is also looked for as "viewTypeID" but not as
    // "viewTypeId". The cast is needed because tolower is undefined for negative char values.
    lower[0] = char(std::tolower(static_cast<unsigned char>(lower[0])));
    return json::find(map, lower);
}

QString webViewText(const Json &map, std::string_view key)
{
    const Json *v = webViewFind(map, key);
    if (!v) return {};
    // The exception names the PascalCase key even when the value was found under the other
    // spelling.
    if (!v->is_string()) throw JsonTypeError(key, "string", *v);
    return qs(v->get_ref<const std::string &>());
}

} // namespace

WebViewData WebViewData::empty()
{
    WebViewData data;
    data.isFullScreen = true;
    return data;
}

WebViewData WebViewData::fromJson(const Json &map)
{
    if (!map.is_object()) throw JsonTypeError("WebView", "map", map);
    WebViewData data;
    data.caption = webViewText(map, "Caption");
    data.url = webViewText(map, "Url");
    // Without the key the flag keeps the member default, false, unlike a record from empty(),
    // which starts with true.
    if (const Json *v = webViewFind(map, "IsFullScreen")) {
        if (!v->is_boolean()) throw JsonTypeError("IsFullScreen", "bool", *v);
        data.isFullScreen = v->get<bool>();
    }
    data.viewTypeID = webViewText(map, "ViewTypeID");
    data.liveWebOption = webViewText(map, "LiveWebOption");
    data.tunnelOption = webViewText(map, "TunnelOption");
    data.tunnelTitle = webViewText(map, "TunnelTitle");
    data.tunnelID = webViewText(map, "TunnelID");
    if (const Json *v = webViewFind(map, "ViewingObject")) {
        if (!v->is_object()) throw JsonTypeError("ViewingObject", "map", *v);
        data.viewingObject = *v;
    }
    return data;
}

Json WebViewData::toJson() const
{
    Json out = Json::object();
    out["Caption"] = ss(caption);
    out["Url"] = ss(url);
    out["IsFullScreen"] = isFullScreen;
    out["ViewTypeID"] = ss(viewTypeID);
    out["LiveWebOption"] = ss(liveWebOption);
    out["TunnelOption"] = ss(tunnelOption);
    out["TunnelTitle"] = ss(tunnelTitle);
    out["TunnelID"] = ss(tunnelID);
    out["ViewingObject"] = viewingObject ? *viewingObject : Json();
    return out;
}

QString WebViewData::toString() const { return json::dump(toJson()); }

bool WebViewData::isTunnelUrl() const
{
    // The host is parsed and compared: an address that merely mentions the
    // service's host elsewhere is not one of its tunnels.
    return !tunnelID.isEmpty() || Utils::isKavendrixWeb(url);
}

QString WebViewData::repairUrl(const QString &text)
{
    QString out = text;
    while (out.endsWith(QLatin1Char('/'))) out.chop(1);
    // Text made up only of slashes is empty by now and stays so, where the prefix would turn it
    // into a bare scheme.
    if (out.isEmpty()) return out;
    // The "://" is part of the match, so "ab:80/x" counts as having no scheme and gets the prefix.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*://"));
    if (!scheme.match(out).hasMatch()) out.prepend(QStringLiteral("https://"));
    return out;
}

bool WebViewData::isValidUrl(const QString &text)
{
    // The character is refused anywhere in the text, path and query included.
    if (text.contains(QLatin1Char('_'))) return false;
    return Utils::isWebAddress(text);
}

} // namespace kx
