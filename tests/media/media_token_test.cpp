// Room tokens: the media server takes only what the cloud stand-in signed,
// in time, for a room; the cloud stand-in signs only for a member, under the
// identity of the sign-in token, with its own lifetime.
#include "media_token.h"

#include <gtest/gtest.h>

#include <QDateTime>

using kx::testserver::MediaGrant;
using kx::testserver::mintMediaToken;
using kx::testserver::verifyMediaToken;

namespace {

const QByteArray kTokenKey = "APIkey";
const QByteArray kTokenSecret = "secret-of-thirty-two-bytes-long!";

// Builds the grant the cases start from, valid for 600 seconds from now. It leaves roomJoin at its
// default, which the accepted case shows to permit joining, so a case has to set it to false to
// lose that permission.
MediaGrant grant(qint64 now)
{
    MediaGrant g;
    g.identity = QStringLiteral("u1");
    g.name = QStringLiteral("Ann");
    g.room = QStringLiteral("c1");
    g.notBefore = now;
    g.expires = now + 600;
    return g;
}

} // namespace

TEST(MediaToken, VerifiesWhatWasSignedAndRefusesTheRest)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QString good = mintMediaToken(kTokenKey, kTokenSecret, grant(now));
    struct Case {
        const char *name;
        QString token;
        QByteArray key;
        QByteArray secret;
        qint64 at;
        const char *refusal; // empty: accepted
    };
    QString tampered = good;
    // The claims start right after the first dot, so this changes their third character. Writing
    // 'B' over an 'A' and 'A' over anything else makes sure the text really differs; an unchanged
    // token would be accepted and the case would fail.
    tampered[tampered.indexOf(QLatin1Char('.')) + 3] =
        tampered[tampered.indexOf(QLatin1Char('.')) + 3] == 'A' ? 'B' : 'A';
    MediaGrant noJoin = grant(now);
    noJoin.roomJoin = false;
    MediaGrant noRoom = grant(now);
    noRoom.room.clear();
    // Each refused row departs from the accepted one in a single point, which ties its refusal
    // text to one cause. The expiry row passes now + 601 as the checking time, one second past the
    // end at now + 600, so the test needs no waiting.
    const Case cases[] = {
        {"good", good, kTokenKey, kTokenSecret, now, ""},
        {"other secret", good, kTokenKey, "another secret", now, "bad signature"},
        {"changed claims", tampered, kTokenKey, kTokenSecret, now, "bad signature"},
        {"other key", good, "otherKey", kTokenSecret, now, "unknown key"},
        {"expired", good, kTokenKey, kTokenSecret, now + 601, "token expired"},
        {"no join grant", mintMediaToken(kTokenKey, kTokenSecret, noJoin), kTokenKey, kTokenSecret, now,
         "no permission to join a room"},
        {"no room", mintMediaToken(kTokenKey, kTokenSecret, noRoom), kTokenKey, kTokenSecret, now,
         "no permission to join a room"},
        {"not a token", QStringLiteral("lk.abc"), kTokenKey, kTokenSecret, now, "malformed token"},
        {"empty", QString(), kTokenKey, kTokenSecret, now, "no token"},
        {"too long", QString(9000, QLatin1Char('a')), kTokenKey, kTokenSecret, now, "token too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = verifyMediaToken(c.token, c.key, c.secret, c.at);
        if (!*c.refusal) {
            // std::get throws when the variant holds the other alternative, so the kind of result
            // is asserted first. A failed ASSERT leaves the whole test, and the later rows are
            // then not run.
            ASSERT_TRUE(std::holds_alternative<MediaGrant>(result));
            EXPECT_EQ(std::get<MediaGrant>(result).identity, QStringLiteral("u1"));
            EXPECT_EQ(std::get<MediaGrant>(result).room, QStringLiteral("c1"));
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            EXPECT_EQ(std::get<QString>(result), QString::fromLatin1(c.refusal));
        }
    }
}
