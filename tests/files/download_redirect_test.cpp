// Downloads whose address carries the sign-in token, sent on by the server:
// on its own host the redirect is followed, to another host (another server
// on another port) the token never goes along.
#include "files_fixture.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QUrlQuery>

using namespace filestest;

namespace {

// The two bodies differ, so the bytes alone tell which host answered a download.
const QByteArray kElsewhereBytes = QByteArrayLiteral("the copy on the other host");
const QByteArray kServerBytes = QByteArrayLiteral("the copy on the server");

class DownloadRedirectTest : public FilesFixture {
protected:
    // The base SetUp() can fail with a fatal assertion, which leaves just that function; without
    // the check after it, this one would go on with a half-built fixture. The route is added
    // before listen(), so the other host can answer from its first moment.
    void SetUp() override
    {
        FilesFixture::SetUp();
        if (HasFatalFailure()) return;
        elsewhere.http().route(
            QStringLiteral("/cdn/<arg>"), QHttpServerRequest::Method::Get,
            [this](const QString &, const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                // The address is noted before the reply is written, so once fetch() has the bytes
                // the entry is already in seen.
                seen << request.url();
                responder.write(kElsewhereBytes, QByteArrayLiteral("application/octet-stream"));
            });
        // A zero counts as failure to listen. The assertion is fatal, so the test body does not
        // run without the second host.
        ASSERT_NE(elsewhere.listen(), 0);
    }

    // The bytes `path` (a download way) fetched from `url`; none on failure.
    std::optional<QByteArray> fetch(const QString &path, const QString &url)
    {
        // Stays empty unless one of the two ways hands over a path.
        QString saved;
        try {
            // "cache" goes through getSingleFile(), which returns the path; any other value goes
            // through downloadFile(), which hands it to the callback.
            if (path == QLatin1String("cache")) {
                saved = kxtest::await(cache().getSingleFile(url));
            } else {
                kxtest::await(kx::FileHelper::downloadFile(url, QStringLiteral("f.bin"), 0, {},
                                                           [&saved](const QString &p) { saved = p; }));
            }
        } catch (const kx::KxException &) {
            // A KxException is the expected form of a refused download; an exception of another
            // type would pass through and fail the test.
            return std::nullopt;
        }
        QFile f(saved);
        // An empty path or a file that cannot be opened gives the same nullopt as a throw, so
        // Outcome::Failed covers all three.
        if (saved.isEmpty() || !f.open(QIODevice::ReadOnly)) return std::nullopt;
        return f.readAll();
    }

    QString elsewhereAt(const QString &pathAndQuery) const
    {
        // The two-argument arg() fills both markers in one pass, so a sequence such as %2B inside
        // pathAndQuery is left alone.
        return QStringLiteral("https://%1/cdn/%2").arg(elsewhere.hostAndPort(), pathAndQuery);
    }

    TestServer elsewhere;
    QList<QUrl> seen; // every request the other host got
};

TEST_F(DownloadRedirectTest, TheTokenNeverFollowsARedirectToAnotherHost)
{
    enum class Outcome { FromServer, FromElsewhere, Failed };
    struct Case {
        const char *what;
        // A function, because the id is made anew in each round of the loop and the target has to
        // name it.
        std::function<QString(const QString &id)> location;
        Outcome outcome;
        QString elsewhereQuery; // what the other host got, Outcome::FromElsewhere
    };
    const Case cases[] = {
        {"the same host, token and all",
         [](const QString &id) { return kx::FileAPI::instance().getFileUrl(id); },
         Outcome::FromServer,
         {}},
        {"another host, the token in the address",
         [this](const QString &id) { return elsewhereAt(QStringLiteral("file?Token=%1&FileID=%2").arg(token, id)); },
         Outcome::FromElsewhere, QStringLiteral("FileID=%1")},
        {"another host, the token among other items",
         [this](const QString &id) {
             // The sig item is added after arg(), because in its %2B the characters %2 would be
             // taken as a marker and replaced by the token.
             return elsewhereAt(QStringLiteral("file?FileID=%1&t=%2").arg(id, token) + QStringLiteral("&sig=a%2Bb"));
         },
         Outcome::FromElsewhere, QStringLiteral("FileID=%1") + QStringLiteral("&sig=a%2Bb")},
        {"another host, no token",
         [this](const QString &id) { return elsewhereAt(QStringLiteral("file?FileID=") + id); }, Outcome::FromElsewhere,
         QStringLiteral("FileID=%1")},
        {"another host, the token in the path",
         [this](const QString &) { return elsewhereAt(token); },
         Outcome::Failed,
         {}},
        {"the same host over plain http",
         [this](const QString &id) {
             return QStringLiteral("http://%1/cdn/x?FileID=%2").arg(server.hostAndPort(), id);
         },
         Outcome::Failed,
         {}},
    };
    // Counts on through both ways, so the 2 x 6 x 5 = 60 rounds each have a file id of their own
    // and a copy cached in one round cannot answer another.
    int n = 0;
    for (const QString &path : {QStringLiteral("cache"), QStringLiteral("downloads")}) {
        for (const Case &c : cases) {
            for (const int status : {301, 302, 303, 307, 308}) {
                SCOPED_TRACE(testing::Message() << path.toStdString() << ", " << c.what << ", " << status);
                const QString id = fileId(++n);
                serverFile(id, kServerBytes);
                const QString url = path == QLatin1String("cache")
                                        ? kx::FileAPI::instance().getImageUrl(id, std::nullopt, QStringLiteral("small"))
                                        : kx::FileAPI::instance().getFileUrl4Download(id);
                // If the first address held no token, the checks on what the other host saw would
                // prove nothing.
                ASSERT_TRUE(url.contains(token));
                endpoints().downloadMode.redirectStatus = status;
                endpoints().downloadMode.redirectTo = c.location(id);
                // Cleared in each round, so a size of 1 below means one request for this download.
                seen.clear();

                const std::optional<QByteArray> got = fetch(path, url);
                switch (c.outcome) {
                case Outcome::FromServer: EXPECT_EQ(got, kServerBytes); break;
                case Outcome::FromElsewhere:
                    EXPECT_EQ(got, kElsewhereBytes);
                    // Fatal, because the next line reads seen[0].
                    ASSERT_EQ(seen.size(), 1);
                    // With one argument arg() replaces the lowest marker, %1, and the %2B of the
                    // sig item stays. FullyEncoded keeps that %2B as it was sent, so the
                    // comparison also shows that removing the token did not re-encode its
                    // neighbours.
                    EXPECT_EQ(seen[0].query(QUrl::FullyEncoded), c.elsewhereQuery.arg(id));
                    break;
                case Outcome::Failed:
                    EXPECT_EQ(got, std::nullopt);
                    // The download has to fail before the other host is asked, since a token in
                    // the path would already be given away by the request itself.
                    EXPECT_TRUE(seen.isEmpty());
                    break;
                }
                // Looks at the whole address, path included, whatever the outcome.
                for (const QUrl &request : seen)
                    EXPECT_FALSE(request.toString().contains(token)) << request.toString().toStdString();
            }
        }
    }
}

} // namespace
