/*
 * Turns scanned or shared text into an id and a type, and derives from the type the actions to
 * offer. A link on the configured server is split at its slashes; other text is tried as a JSON
 * object and otherwise taken as a bare id. Decoding lower-cases the type because the action choice
 * compares it as exact text with lower-case constants.
 */
#include "models/qr_code_data.h"

#include "config/config.h"
#include "models/object_model.h"
#include "platform/json_input.h"

#include <QUrl>

namespace kx {

using namespace kx::json;

namespace {

// Ours only when the address itself is on the server: the same scheme and
// host. A text that merely mentions the host somewhere (in a query, inside
// another host's name) is not.
bool isServerLink(const QString &text, const QUrl &root)
{
    // Strict parsing makes malformed text invalid instead of repairing it, and the host test rules
    // out JSON and bare ids, which then take the other path in decode.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    return url.scheme().compare(root.scheme(), Qt::CaseInsensitive) == 0
           && url.host().compare(root.host(), Qt::CaseInsensitive) == 0;
}

std::optional<QString> firstText(const Json &map, std::string_view key, std::string_view fallbackKey)
{
    if (auto v = optString(map, key)) return v;
    return optString(map, fallbackKey);
}

} // namespace

QString debugText(QrCodeAction action)
{
    switch (action) {
    case QrCodeAction::AccessRequest: return QStringLiteral("QrCodeAction.AccessRequest");
    case QrCodeAction::Authorize: return QStringLiteral("QrCodeAction.Authorize");
    case QrCodeAction::Chat: return QStringLiteral("QrCodeAction.Chat");
    case QrCodeAction::Join: return QStringLiteral("QrCodeAction.Join");
    case QrCodeAction::TunnelWebSignIn: return QStringLiteral("QrCodeAction.TunnelWebSignIn");
    case QrCodeAction::View: return QStringLiteral("QrCodeAction.View");
    case QrCodeAction::WebSignIn: return QStringLiteral("QrCodeAction.WebSignIn");
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new action has no case.
    return {};
}

QString QrCodeData::getQrCodeShareLink(const QString &id, const QString &type)
{
    return Config::serverRootQRURL() + id + QLatin1Char('/') + type;
}

QrCodeData QrCodeData::decode(const QString &text)
{
    try {
        const QUrl root(Config::serverRootUrl, QUrl::StrictMode);
        // Without a usable server address nothing is decoded, not even JSON text or a bare id.
        if (!root.isValid() || root.host().isEmpty()) return {};
        QrCodeData d;
        if (isServerLink(text, root)) {
            const QStringList parts = text.split(QLatin1Char('/'));
            if (parts.size() <= 2) return {};
            const QString &id = parts[parts.size() - 2];
            // A segment shorter than two characters is not accepted as an id and leaves it empty,
            // while the type is still filled.
            d.objectID = id.size() >= 2 ? id : QString();
            d.type = parts.last().toLower();
            d.codeType = d.type;
            d.code = d.objectID;
            return d;
        }
        d = fromJsonString(text);
        d.type = d.type.toLower();
        d.codeType = d.type;
        d.code = d.objectID;
        return d;
    } catch (const std::exception &) {
        return {};
    }
}

QrCodeData QrCodeData::fromJsonString(const QString &text)
{
    Json map;
    try {
        map = parse(text);
    } catch (const KxException &) {
        return QrCodeData(text, QString());
    }
    // Some bare ids are valid JSON by themselves: "123" parses as a number, so it must be turned
    // back into the id "123" here.
    if (!map.is_object()) return QrCodeData(text, QString());
    try {
        return fromJson(map);
    } catch (const KxException &) {
        return {}; // an "ID" or "TYPE" that is not text
    }
}

// Keeps the case of the type, so a payload built here directly may miss the matches in getActions
// that decode would find.
QrCodeData QrCodeData::fromJson(const Json &map)
{
    requireObject(map, "code");
    return QrCodeData(firstText(map, "ID", "id").value_or(QString()),
                      firstText(map, "TYPE", "type").value_or(QString()));
}

Json QrCodeData::toJson() const
{
    Json j = Json::object();
    j["ID"] = ss(objectID);
    j["TYPE"] = ss(type);
    return j;
}

QList<QrCodeAction> QrCodeData::getActions() const
{
    using A = QrCodeAction;
    using namespace QrTypes;
    if (type.isEmpty()) return {A::View};
    if (type == ObjectTypes::User) return {A::Chat, A::View};
    if (type == ObjectTypes::ProfileItemBucket || type == ObjectTypes::MomentBucket
        || type == ObjectTypes::ForeignBucket || type == ObjectTypes::Event)
        return {A::View};
    if (type == ObjectTypes::Group || type == ObjectTypes::Channel || type == ObjectTypes::Joinable) return {A::Join};
    if (type == QrTypeWebLogin) return {A::Authorize};
    if (type == QrTypeConversationJoin) return {A::Join};
    if (type == QrTypeAccessCode) return {A::AccessRequest};
    if (type == QrTypeTunnelLogin) return {A::TunnelWebSignIn, A::View};
    if (type == QrTypeWebLoginExternal) return {A::WebSignIn};
    // Types not tested above also end here, among them QrTypeAppConnect and QrTypeObjectLink.
    return {A::View};
}

} // namespace kx
