/*
 * Builds and checks compact JWTs signed with HMAC-SHA256. Minting and verifying share one base64
 * setting and one signing helper, so both compute the signature over the same text: encoded
 * header, a dot, encoded claims. Verification goes through size, shape and signature before it
 * parses JSON, so claims are read only once the signature matches. The result is either the grant
 * or a short reason for the refusal.
 */
#include "media_token.h"

#include "server_state.h"

#include <QMessageAuthenticationCode>
#include <QStringList>

namespace kx::testserver {

namespace {

// JWT parts use the URL alphabet without padding; a 32-byte digest becomes 43 characters, not 44
// with a trailing '='.
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray sign(const QByteArray &input, const QByteArray &secret)
{
    return QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256).toBase64(kB64);
}

} // namespace

QString mintMediaToken(const QByteArray &apiKey, const QByteArray &secret, const MediaGrant &grant)
{
    Json header = Json::object();
    header["alg"] = "HS256";
    header["typ"] = "JWT";
    Json video = Json::object();
    video["room"] = grant.room.toStdString();
    video["roomJoin"] = grant.roomJoin;
    video["canPublish"] = grant.canPublish;
    video["canSubscribe"] = grant.canSubscribe;
    video["canPublishData"] = grant.canPublishData;
    Json claims = Json::object();
    claims["iss"] = apiKey.toStdString();
    claims["sub"] = grant.identity.toStdString();
    claims["name"] = grant.name.toStdString();
    claims["nbf"] = grant.notBefore;
    claims["exp"] = grant.expires;
    claims["video"] = video;
    // The signature covers the encoded text rather than the JSON, so the verifier need not
    // reproduce key order or spacing.
    const QByteArray input = QByteArray::fromStdString(header.dump()).toBase64(kB64) + '.'
                             + QByteArray::fromStdString(claims.dump()).toBase64(kB64);
    return QString::fromLatin1(input + '.' + sign(input, secret));
}

std::variant<MediaGrant, QString> verifyMediaToken(const QString &token, const QByteArray &apiKey,
                                                   const QByteArray &secret, qint64 nowSeconds)
{
    if (token.isEmpty()) return QStringLiteral("no token");
    if (token.size() > kMediaTokenMaxBytes) return QStringLiteral("token too long");
    const QByteArray raw = token.toLatin1();
    const QList<QByteArray> parts = raw.split('.');
    // split() keeps empty parts: "a.b." still counts as three and fails on the signature length
    // below, while "a.b" stops here.
    if (parts.size() != 3) return QStringLiteral("malformed token");
    const QByteArray input = parts[0] + '.' + parts[1];
    // Constant-time comparison of the signature.
    const QByteArray expected = sign(input, secret);
    // The lengths must agree first, because the loop below indexes parts[2] up to the size of the
    // expected signature.
    if (expected.size() != parts[2].size()) return QStringLiteral("bad signature");
    unsigned char diff = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) diff |= uchar(expected[i] ^ parts[2][i]);
    if (diff != 0) return QStringLiteral("bad signature");
    // With false as third argument a parse error gives a discarded value instead of an exception,
    // and is_object() rejects that value.
    const auto header = Json::parse(QByteArray::fromBase64(parts[0], kB64).toStdString(), nullptr, false);
    if (!header.is_object() || header.value("alg", "") != "HS256") return QStringLiteral("unsupported token");
    const auto claims = Json::parse(QByteArray::fromBase64(parts[1], kB64).toStdString(), nullptr, false);
    if (!claims.is_object()) return QStringLiteral("malformed token");
    if (!claims.contains("iss") || !claims["iss"].is_string() || claims["iss"] != apiKey.toStdString())
        return QStringLiteral("unknown key");
    if (!claims.contains("exp") || !claims["exp"].is_number_integer()) return QStringLiteral("no expiry");
    MediaGrant grant;
    grant.expires = claims["exp"].get<qint64>();
    grant.notBefore = claims.value("nbf", Json(0)).is_number_integer() ? claims["nbf"].get<qint64>() : 0;
    // The expiry second itself is already too late: with expires 1000 the token passes at 999 and
    // is refused at 1000.
    if (grant.expires <= nowSeconds) return QStringLiteral("token expired");
    // A start up to 60 seconds ahead is accepted: at 1000, notBefore 1060 passes and 1061 does
    // not.
    if (grant.notBefore > nowSeconds + 60) return QStringLiteral("token not valid yet");
    // A missing claim comes back as null here, which the type checks below turn into a refusal.
    const Json sub = claims.value("sub", Json());
    const Json video = claims.value("video", Json());
    if (!sub.is_string() || sub.get<std::string>().empty()) return QStringLiteral("no identity");
    if (!video.is_object()) return QStringLiteral("no grant");
    grant.identity = QString::fromStdString(sub.get<std::string>());
    const Json name = claims.value("name", Json(""));
    grant.name = name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString();
    const auto flag = [&](const char *key) {
        return video.value(key, Json(false)).is_boolean() && video[key].get<bool>();
    };
    const Json room = video.value("room", Json(""));
    grant.room = room.is_string() ? QString::fromStdString(room.get<std::string>()) : QString();
    grant.roomJoin = flag("roomJoin");
    grant.canPublish = flag("canPublish");
    grant.canSubscribe = flag("canSubscribe");
    grant.canPublishData = flag("canPublishData");
    // A returned grant therefore has an identity, a room and the right to join; the other rights
    // are passed on for the caller to apply.
    if (!grant.roomJoin || grant.room.isEmpty()) return QStringLiteral("no permission to join a room");
    return grant;
}

} // namespace kx::testserver
