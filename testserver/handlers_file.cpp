// The user's file list and deletion, the multipart upload and the downloads.
// Every upload and download needs a valid token.
#include "handler_util.h"

#include <QBuffer>
#include <QHttpServer>
#include <QImage>
#include <QPainter>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <utility>

namespace kx::testserver {

// One download answer under a DownloadMode: status line and headers, then
// the body at once or in timed chunks, perhaps cut short. Deletes itself
// when done or when the client went away.
class DownloadSender : public QObject {
public:
    // The sender is a child of the endpoint state, so one that is still waiting or sending goes
    // away with it. The mode is copied, so a later change of downloadMode does not reach an answer
    // that already exists. m_socket is read out of m_responder, so m_responder has to stay
    // declared before it.
    DownloadSender(EndpointState &es, QHttpServerResponder &&responder, QByteArray contentType, QByteArray body)
        : QObject(&es)
        , m_es(&es)
        , m_mode(es.downloadMode)
        , m_responder(std::make_unique<QHttpServerResponder>(std::move(responder)))
        , m_socket(m_responder->socket())
        , m_type(std::move(contentType))
        , m_body(std::move(body))
    {
        // A client that hangs up destroys its socket, and the sender follows. This also covers a
        // held sender that was not started yet.
        if (m_socket) connect(m_socket, &QObject::destroyed, this, &QObject::deleteLater);
    }
    ~DownloadSender() override
    {
        // Takes the sender off the held list, so that releaseDownloads() does not start a deleted
        // object. When the state itself is being destroyed, m_held is already gone by the time the
        // children are deleted; the cleared m_es keeps this line from touching it.
        if (m_es) std::erase(m_es->m_held, this);
    }

    void start()
    {
        // A held sender may be released after its client left but before the posted deletion ran.
        // Asking for the deletion twice does no harm.
        if (!m_socket) return deleteLater();
        m_responder->writeStatusLine(QHttpServerResponder::StatusCode::Ok);
        m_responder->writeHeader(QByteArrayLiteral("Content-Type"), m_type);
        // Without a Content-Length the client can tell the end of the body only by the closing
        // connection, so the header announces that and finish() then hangs up.
        if (m_mode.noLength)
            m_responder->writeHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
        else
            m_responder->writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(m_body.size()));
        // The number of body bytes that really leave. Content-Length above still names the full
        // size, so a cut shows as a broken transfer: with a body of 1000 bytes and cutAfter 300
        // the header says 1000, 300 bytes go out and finish() closes the connection. A negative
        // cutAfter means no cut, and one beyond the body is lowered to its size.
        m_limit = m_mode.cutAfter >= 0 ? qMin(m_mode.cutAfter, m_body.size()) : m_body.size();
        if (m_mode.chunkSize <= 0) {
            m_responder->writeBody(m_body.left(m_limit));
            return finish();
        }
        // The timer is a child of the sender and stops when the sender is deleted. The first chunk
        // goes out below without waiting for an interval; the delay lies between chunks.
        auto *timer = new QTimer(this);
        timer->setInterval(m_mode.chunkDelayMs);
        connect(timer, &QTimer::timeout, this, [this] { sendChunk(); });
        timer->start();
        sendChunk();
    }

private:
    // Sends the next slice and finishes in the same call as the last one. With chunkSize 400 and a
    // limit of 1000 the slices are 400, 400 and 200 bytes. With a limit of 0 nothing is written
    // and the answer ends at once. A tick that still arrives between finish() and the deletion
    // finds n at 0 and writes nothing.
    void sendChunk()
    {
        if (!m_socket) return deleteLater();
        const qsizetype n = qMin(m_mode.chunkSize, m_limit - m_sent);
        if (n > 0) m_responder->writeBody(m_body.mid(m_sent, n));
        m_sent += n;
        if (m_sent >= m_limit) finish();
    }

    void finish()
    {
        // The connection has to close when no length was announced or fewer bytes were sent than
        // announced, as the client would wait on otherwise. A complete answer with its length
        // leaves the connection open. disconnectFromHost() still writes out pending data before it
        // closes.
        const bool close = m_mode.noLength || m_limit < m_body.size();
        if (close && m_socket) m_socket->disconnectFromHost();
        deleteLater();
    }

    QPointer<EndpointState> m_es; // cleared before its children go
    DownloadMode m_mode;
    std::unique_ptr<QHttpServerResponder> m_responder;
    // Becomes null when the socket is destroyed; start(), sendChunk() and finish() test it before
    // they use the connection.
    QPointer<QTcpSocket> m_socket;
    QByteArray m_type;
    QByteArray m_body;
    // Set by start(); m_sent counts up to it.
    qsizetype m_limit = 0;
    qsizetype m_sent = 0;
};

EndpointState::EndpointState(QObject *parent)
    : QObject(parent)
{}

EndpointState::~EndpointState() = default;

int EndpointState::heldDownloads() const { return int(m_held.size()); }

// Starts held downloads, the oldest first. A negative count releases all of them, 0 none; with
// three held and a count of 2 the first two start and the third stays.
void EndpointState::releaseDownloads(int count)
{
    // The senders leave m_held before the first one starts, so nothing that start() sets off can
    // change the list while it is being walked. start() only schedules deletions, so the pointers
    // collected here stay valid through the second loop.
    std::vector<DownloadSender *> now;
    while (!m_held.empty() && (count < 0 || int(now.size()) < count)) {
        now.push_back(m_held.front());
        m_held.erase(m_held.begin());
    }
    for (DownloadSender *sender : now) sender->start();
}

// Passes the responder on to a sender that manages its own lifetime; the caller must not answer
// through the responder afterwards. Under hold not even the status line goes out until
// releaseDownloads() is called.
void EndpointState::sendDownload(QHttpServerResponder &&responder, const QByteArray &contentType,
                                 const QByteArray &body)
{
    auto *sender = new DownloadSender(*this, std::move(responder), contentType, body);
    if (downloadMode.hold)
        m_held.push_back(sender);
    else
        sender->start();
}

using namespace util;

namespace {

// 16777216 bytes, compared with the whole request body, so the multipart framing counts too. A
// body of exactly this size still passes.
constexpr qsizetype kMaxUpload = 16 * 1024 * 1024;
// These three are in upper case because the download route compares them with the upper-cased path
// segment; a lower-case value here would match no request.
const QString kFileGuid = QStringLiteral("456C413E-CB7C-4FFA-83B7-5B7D766099DE");
const QString kVideoGuid = QStringLiteral("6C550A41-EE92-4D4C-AC13-B2FC67B15371");
const QString kDynamicImageGuid = QStringLiteral("A35DDB02-1629-4143-B282-4B3BC18E1C11");

// One part of an upload. A header that is missing leaves its fields empty, and body holds the raw
// bytes without the line break before the next delimiter.
struct Part {
    QString name;
    QString fileName;
    QString contentType;
    QByteArray body;
};

// Returns the quoted text after key=, so that filename="a.png" gives a.png for the key filename. A
// value without quotes, or without the closing one, gives an empty string.
QString headerParam(const QByteArray &header, const QByteArray &key)
{
    const QByteArray marker = key + "=\"";
    const qsizetype start = header.indexOf(marker);
    if (start < 0) return {};
    const qsizetype from = start + marker.size();
    const qsizetype end = header.indexOf('"', from);
    return end < 0 ? QString() : QString::fromUtf8(header.mid(from, end - from));
}

// multipart/form-data body -> parts; nothing when it does not parse.
std::optional<QList<Part>> parseMultipart(const QByteArray &contentType, const QByteArray &body)
{
    const qsizetype at = contentType.indexOf("boundary=");
    if (!contentType.startsWith("multipart/form-data") || at < 0) return std::nullopt;
    QByteArray boundary = contentType.mid(at + 9).trimmed();
    // The header may carry the boundary in quotes, while the delimiters in the body use it without
    // them.
    if (boundary.startsWith('"') && boundary.endsWith('"')) boundary = boundary.mid(1, boundary.size() - 2);
    // With the boundary abc the parts are separated by --abc and the body ends with --abc--.
    const QByteArray delimiter = "--" + boundary;
    QList<Part> parts;
    // Bytes before the first delimiter are skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0) return std::nullopt;
    // At the top of each round pos stands on the first dash of a delimiter. What follows it
    // decides: two dashes end the body, a line break opens a part, and anything else makes the
    // whole body invalid.
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") return parts; // closing delimiter
        if (body.mid(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0) return std::nullopt;
        const QByteArray headers = body.mid(pos, headersEnd - pos);
        // The line break before a delimiter belongs to the delimiter, not to the content, so it is
        // part of the search text. A part with no content is found right at headersEnd + 4. A last
        // part without a delimiter after it fails the whole parse.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headersEnd + 4);
        if (next < 0) return std::nullopt;
        Part part;
        // Splitting at the line feed leaves a carriage return, which trimmed() removes. Lower case
        // is used only to recognise the header; the values keep their case.
        for (const QByteArray &line : headers.split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-disposition:")) {
                part.name = headerParam(l, "name");
                part.fileName = headerParam(l, "filename");
            } else if (l.toLower().startsWith("content-type:")) {
                part.contentType = QString::fromLatin1(l.mid(13).trimmed());
            }
        }
        // The content starts after the four bytes of the blank line: with headersEnd at 60 and
        // next at 100 it is the 36 bytes from 64 on.
        part.body = body.mid(headersEnd + 4, next - headersEnd - 4);
        parts.append(part);
        // Steps over the line break onto the dashes, as the top of the loop expects.
        pos = next + 2;
    }
}

QHttpServerResponse jsonAnswer(const Json &j, QHttpServerResponder::StatusCode status)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArray::fromStdString(j.dump()), status);
}

Json message(const QString &text)
{
    Json j = Json::object();
    j["Message"] = s(text);
    return j;
}

// A picture for a tile: a colour band pattern chosen by `seed`, so that
// every tile of a board looks different and the same tile looks the same.
QByteArray composedTilePicture(const QString &seed)
{
    const uint h = qHash(seed);
    QImage image(96, 96, QImage::Format_RGB32);
    // The remainder gives the ground's hue and the quotient the band's, so the two vary
    // separately: a hash of 1000 gives the hues 280 and 2.
    const QColor base = QColor::fromHsv(int(h % 360), 120, 210);
    const QColor band = QColor::fromHsv(int((h / 360) % 360), 90, 160);
    // Diagonal stripes, 16 pixels wide along a row: pixel (0,0) has the ground colour, (16,0) the
    // band colour and (16,16) the ground colour again.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, ((x + y) / 16) % 2 ? band : base);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The preview page of a document: a white sheet with a band coloured by
// its name over grey lines (no text: the server may run without fonts).
QByteArray filePreviewPicture(const QString &name)
{
    QImage image(420, 594, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(30, 30, 360, 60, QColor::fromHsv(int(qChecksum(name.toUtf8()) % 360), 110, 200));
    // Every third line is short, like the end of a paragraph. The first one, at 130, leaves 46
    // when divided by 84, and three steps of 28 make 84, so 214 and 298 are short as well.
    for (int y = 130; y < 560; y += 28) p.fillRect(30, y, y % 84 == 46 ? 240 : 360, 10, QColor(0xDD, 0xDD, 0xDD));
    // The painter has to let go of the image before it is saved.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The owner may read a file, and so may any user when it has no parent. Otherwise the parent
// decides: it is looked up as a conversation first, which asks for membership, and then as an
// object, which asks for read access. A parent that is neither leaves the file to its owner.
bool mayRead(ServerState &st, const StoredFile &f, const User &user)
{
    if (f.ownerId == user.id || f.parentId.isEmpty()) return true;
    if (const Json *c = findConversation(st, f.parentId)) return isMember(*c, user.id);
    if (const Json *o = findObject(st, f.parentId)) return canRead(*o, user);
    return false;
}

} // namespace

// The handlers keep references to the server's state and to es, so both have to live as long as
// the routes can be called.
void installFileHandlers(TestServer &server, EndpointState &es)
{
    using A = TestServer::Access;
    ServerState &st = server.state();

    on(server, "A1814057-C17D-4409-B529-3E59CEA76F34", A::User, [&es](TestServer::Call &c) {
        // A refusal set for this endpoint comes before everything else, the forced empty list
        // included.
        if (auto r = es.refuse.find(QStringLiteral("A1814057-C17D-4409-B529-3E59CEA76F34")); r != es.refuse.end())
            throw Refused(r->second.toStdString());
        if (es.emptyFileList) {
            Json data = Json::object();
            data["Documents"] = Json::array();
            return ok(data);
        }
        const qint64 skip = integer(c.body, "Skip");
        const qint64 limit = integer(c.body, "Limit", 50);
        QList<const StoredFile *> mine;
        // The list holds pointers into es.files, which stay good because nothing in this handler
        // changes the map.
        for (const auto &[fid, f] : es.files)
            if (f.ownerId == c.user->id) mine.append(&f);
        // Newest first, sorted before paging so that consecutive pages fit together. Files created
        // in the same millisecond have no fixed order among themselves.
        std::sort(mine.begin(), mine.end(), [](auto *a, auto *b) { return a->createdAt > b->createdAt; });
        Json documents = Json::array();
        // Skip 50 with Limit 50 gives the positions 50 to 99; a Skip beyond the end gives an empty
        // list rather than an error.
        for (qsizetype i = skip; i < mine.size() && qint64(documents.size()) < limit; ++i) {
            Json entry = Json::object();
            entry["FileID"] = s(mine[i]->id);
            entry["FilePath"] = s(mine[i]->name);
            entry["Size"] = qint64(mine[i]->bytes.size());
            // Creation in seconds; the change time in milliseconds, as the file list reads it.
            entry["CreatedDate"] = mine[i]->createdAt / 1000;
            entry["ModifiedDate"] = mine[i]->createdAt;
            entry["ParentID"] = s(mine[i]->parentId);
            documents.push_back(std::move(entry));
        }
        Json data = Json::object();
        data["Documents"] = std::move(documents);
        return ok(data);
    });

    on(server, "BE20CFEA-72E6-496D-879F-CB68677C4099", A::User, [&es](TestServer::Call &c) {
        const QStringList ids = idList(c.body, "FileIDs");
        // All ids are checked before the first file is erased, so a single unknown or foreign id
        // leaves every file in place. Both cases get the same text, which does not tell the user
        // whether somebody else's file exists.
        for (const QString &fid : ids) {
            auto it = es.files.find(fid);
            if (it == es.files.end() || it->second.ownerId != c.user->id) throw Refused("File not found");
        }
        // An id named twice passes the check twice; its second erase finds nothing to remove.
        for (const QString &fid : ids) es.files.erase(fid);
        return ok();
    });

    // Upload: one part "file"; the token under "t".
    server.http().route(
        QStringLiteral("/CloudServer/file/"), QHttpServerRequest::Method::Post,
        [&st, &es](const QHttpServerRequest &request) {
            using Status = QHttpServerResponder::StatusCode;
            // The log entry of this request, filled in as the checks go on.
            FileRequest rec;
            rec.path = request.url().path();
            rec.query = request.url().query(QUrl::FullyEncoded);
            // Every return of this handler goes through here, so each upload is logged once, with
            // the status it got and whatever was known by then.
            auto answer = [&](const Json &j, Status status) {
                rec.status = int(status);
                es.fileRequests.append(rec);
                return jsonAnswer(j, status);
            };
            const QUrlQuery query(request.url());
            // The token is checked before the size and the content, so a request without a valid
            // one gets 401 whatever it carries.
            User *user = st.userByToken(query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded));
            if (!user) return answer(message(QStringLiteral("Invalid authentication token")), Status::Unauthorized);
            if (request.body().size() > kMaxUpload)
                return answer(message(QStringLiteral("File too large")), Status::PayloadTooLarge);
            const auto parts = parseMultipart(request.value(QByteArrayLiteral("content-type")), request.body());
            if (!parts) return answer(message(QStringLiteral("Not a multipart body")), Status::BadRequest);
            // Noted before the part is judged, so the log also shows what a rejected upload
            // contained. The name fields describe the first part.
            rec.parts = int(parts->size());
            if (!parts->isEmpty()) {
                rec.partName = parts->first().name;
                rec.partFileName = parts->first().fileName;
                rec.partContentType = parts->first().contentType;
            }
            // Exactly one part is accepted: two parts are turned down even when both are named
            // file.
            if (parts->size() != 1 || parts->first().name != QLatin1String("file"))
                return answer(message(QStringLiteral("No file")), Status::BadRequest);
            if (es.refusedUploads.contains(parts->first().fileName))
                return answer(message(QStringLiteral("Upload refused")), Status::Forbidden);
            StoredFile f;
            f.id = newId();
            f.ownerId = user->id;
            f.name = parts->first().fileName;
            f.contentType = parts->first().contentType;
            f.bytes = parts->first().body;
            f.createdAt = nowMs();
            const QString conversation =
                query.queryItemValue(QStringLiteral("conversationID"), QUrl::FullyDecoded).toLower();
            const QString object = query.queryItemValue(QStringLiteral("objectID"), QUrl::FullyDecoded).toLower();
            // A conversation wins when both are given. With neither the parent stays empty, and
            // mayRead() then lets any signed-in user read the file.
            f.parentId = !conversation.isEmpty() ? conversation : object;
            es.files[f.id] = f;
            Json j = Json::object();
            j["FileID"] = s(f.id);
            j["FileName"] = s(f.name);
            j["FileSize"] = qint64(f.bytes.size());
            return answer(j, Status::Ok);
        });

    // Downloads: the file, video and dynamic image addresses.
    server.http().route(
        QStringLiteral("/CloudServer/api/<arg>"), QHttpServerRequest::Method::Get,
        [&st, &es](const QString &guid, const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            using Status = QHttpServerResponder::StatusCode;
            FileRequest rec;
            rec.path = request.url().path();
            rec.query = request.url().query(QUrl::FullyEncoded);
            // Logs and answers in one step. A responder takes a single answer, so each caller
            // returns right after it.
            auto refuse = [&](const QString &why, Status status) {
                rec.status = int(status);
                es.fileRequests.append(rec);
                responder.write(QByteArray::fromStdString(message(why).dump()), QByteArrayLiteral("application/json"),
                                status);
            };
            const QUrlQuery query(request.url());
            User *user = st.userByToken(query.queryItemValue(QStringLiteral("Token"), QUrl::FullyDecoded));
            if (!user) return refuse(QStringLiteral("Invalid authentication token"), Status::Unauthorized);
            // The redirect works once: the exchange takes the status and puts 0 back, so the
            // request that follows the redirect is answered normally. A request without a valid
            // token does not use it up, and a redirected one is not counted in downloadCounts.
            if (es.downloadMode.redirectStatus != 0) {
                rec.status = std::exchange(es.downloadMode.redirectStatus, 0);
                es.fileRequests.append(rec);
                responder.write(QByteArray(), {{QByteArrayLiteral("Location"), es.downloadMode.redirectTo.toUtf8()}},
                                Status(rec.status));
                return;
            }

            QString fileId;
            const QString endpoint = guid.toUpper();
            if (endpoint == kFileGuid || endpoint == kVideoGuid) {
                fileId = query.queryItemValue(QStringLiteral("FileID"), QUrl::FullyDecoded).toLower();
            } else if (endpoint == kDynamicImageGuid) {
                const Json *o = findObject(st, query.queryItemValue(QStringLiteral("ObjectID"), QUrl::FullyDecoded));
                // A missing object and one the user may not read get the same answer.
                if (!o || !canRead(*o, *user)) return refuse(QStringLiteral("Object not found"), Status::NotFound);
                // A tile's picture ("<tile id>" or "<tile id>_<picture id>"),
                // composed here; without one, the object's own picture.
                const QString referer = query.queryItemValue(QStringLiteral("Referer"), QUrl::FullyDecoded);
                // The literal text null counts as no tile, and the object's own picture is sent.
                if (!referer.isEmpty() && referer != QLatin1String("null")) {
                    if (referer.size() > 200) return refuse(QStringLiteral("Bad tile"), Status::BadRequest);
                    rec.status = int(Status::Ok);
                    es.fileRequests.append(rec);
                    // The prefix keeps tile counts apart from file ids. This branch returns before
                    // downloadMode.status is looked at, so a forced error status does not apply to
                    // tile pictures.
                    ++es.downloadCounts[QStringLiteral("tile:") + referer];
                    return es.sendDownload(std::move(responder), QByteArrayLiteral("image/png"),
                                           composedTilePicture(str(*o, "ObjectID") + referer));
                }
                // The object's picture is a stored file, so it goes through the same lookup and
                // mayRead() check below as a file asked for by id.
                fileId = str(*o, "AvatarID").toLower();
            } else {
                return refuse(QStringLiteral("Unknown endpoint"), Status::NotFound);
            }
            // Counted before the checks below, so refused requests and ids without a file are
            // counted as well.
            ++es.downloadCounts[fileId];
            if (es.downloadMode.status != 0)
                return refuse(QStringLiteral("Download refused"), Status(es.downloadMode.status));
            auto it = es.files.find(fileId);
            if (it == es.files.end() || !mayRead(st, it->second, *user))
                return refuse(QStringLiteral("File not found"), Status::NotFound);
            const QByteArray type = it->second.contentType.isEmpty() ? QByteArrayLiteral("application/octet-stream")
                                                                     : it->second.contentType.toLatin1();
            // The full-screen preview of a file that is no picture: a page with its name.
            const QString zoom = query.queryItemValue(QStringLiteral("Zoom"), QUrl::FullyDecoded);
            // The zoom value is compared without regard to case. A picture is sent as it is, full
            // screen or not.
            if (zoom.compare(QLatin1String("FullScreen"), Qt::CaseInsensitive) == 0 && !type.startsWith("image/")) {
                rec.status = int(Status::Ok);
                es.fileRequests.append(rec);
                return es.sendDownload(std::move(responder), QByteArrayLiteral("image/png"),
                                       filePreviewPicture(it->second.name));
            }
            // The log gets 200 before the sender runs, so a download that is held or cut short is
            // listed with 200 too.
            rec.status = int(Status::Ok);
            es.fileRequests.append(rec);
            es.sendDownload(std::move(responder), type, it->second.bytes);
        });
}

} // namespace kx::testserver
