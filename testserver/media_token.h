#pragma once
// Access tokens of the stand-in media server: JWT signed with HMAC-SHA256
// under the server's key pair. The cloud stand-in mints them from what it
// knows (the signed-in user, a conversation the user belongs to, its own
// clock); the media server checks signature, time and grant.
#include <QByteArray>
#include <QString>
#include <variant>

namespace kx::testserver {

struct MediaGrant {
    QString identity; // "sub"
    QString name;
    QString room;
    bool roomJoin = true;
    bool canPublish = true;
    bool canSubscribe = true;
    bool canPublishData = true;
    qint64 notBefore = 0; // seconds since 1970
    qint64 expires = 0;
};

inline constexpr qint64 kMediaTokenTtlSeconds = 6 * 3600;
// Longest token the media server reads.
inline constexpr int kMediaTokenMaxBytes = 8192;

QString mintMediaToken(const QByteArray &apiKey, const QByteArray &secret, const MediaGrant &grant);
// The grant, or why the token is refused.
std::variant<MediaGrant, QString> verifyMediaToken(const QString &token, const QByteArray &apiKey,
                                                   const QByteArray &secret, qint64 nowSeconds);

} // namespace kx::testserver
