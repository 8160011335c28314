#pragma once
// The payload of a QR code, an NFC record, a shared text or an app link:
// which object or token it names (ID) and what kind of thing that is (TYPE).
#include "platform/json_fwd.h"

#include <QLatin1String>
#include <QList>
#include <QString>
#include <optional>

namespace kx {

// QR kinds: TYPE values that are not object types.
namespace QrTypes {
inline constexpr QLatin1String QrTypeWebLogin{"9f61cee4-07f5-43b6-aed7-4baa1325f2c1"};
inline constexpr QLatin1String QrTypeWebLoginExternal{"2886a01f-d5c7-4a81-8f6f-96e8986fe2b4"};
inline constexpr QLatin1String QrTypeTunnelLogin{"d7893e2c-d504-4d4c-800f-e1928ca0d61d"};
inline constexpr QLatin1String QrTypeAppConnect{"ddca371f-1a13-42cf-9c5d-f41abb36c66f"};
inline constexpr QLatin1String QrTypeConversationJoin{"74ce5d0e-f4df-4711-af2a-ca7df3852d4c"};
inline constexpr QLatin1String QrTypeAccessCode{"329ab614-190a-4ba6-adae-0897899464c3"};
inline constexpr QLatin1String QrTypeObjectLink{"2f504316-2586-4c39-9660-3241bf4362d1"};
} // namespace QrTypes

enum class QrCodeAction { AccessRequest, Authorize, Chat, Join, TunnelWebSignIn, View, WebSignIn };
QString debugText(QrCodeAction action); // "QrCodeAction.View"

class QrCodeData {
public:
    QrCodeData() = default;
    QrCodeData(QString objectID, QString type, QString code = {})
        : objectID(std::move(objectID))
        , type(std::move(type))
        , code(std::move(code))
    {}

    QString objectID;
    QString type;
    QString code;
    std::optional<QString> codeType; // set by decode only

    // The text a QR image of an object encodes: the server's QR root, id, "/", type.
    static QString getQrCodeShareLink(const QString &id, const QString &type);
    // Never throws; what cannot be read gives an empty or partly filled payload.
    static QrCodeData decode(const QString &text);
    // A JSON object text through fromJson; any other text is a bare id.
    static QrCodeData fromJsonString(const QString &text);
    // "ID" (else "id") and "TYPE" (else "type"), case kept.
    static QrCodeData fromJson(const Json &map);

    Json toJson() const;
    // What can be offered for the payload; never empty.
    QList<QrCodeAction> getActions() const;
};

} // namespace kx
