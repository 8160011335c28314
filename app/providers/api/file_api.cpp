/*
 * Builds the token-carrying addresses of files, images and videos, uploads files as multipart
 * forms, and lists or deletes uploaded files. An upload gathers its content and the fixed result
 * entries in an UploadBody, shrinks a photo on a worker thread when Config::imageCompress asks for
 * it, and passes all of it to sendUpload, which adds the FileID from the answer. Listing and
 * deletion go through postDirect with the token in the JSON body. The helpers report trouble by
 * throwing; the public coroutines turn that into a null Json or a failed APIResult.
 */
#include "providers/api/file_api.h"

#include "config/config.h"
#include "helpers/token_provider.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/file_pick_info.h"
#include "providers/api/answer_shape.h"
#include "providers/api/endpoint_guid.h"
#include "providers/api/reply_limits.h"
#include "providers/server_link.h"
#include "registry.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QFile>
#include <QHttpMultiPart>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <memory>

namespace kx {
namespace {

// Sent as Limit next to the caller's Skip, so a caller that walks the whole list steps by 50: 0,
// 50, 100.
constexpr int kFilePageSize = 50;
// The shape a successful list answer is checked against before the caller gets to read
// "Documents".
constexpr answer::Field kFileListFields[] = {{"Documents", answer::Kind::MapList}};

// Texts that may reach a log never carry the token.
QString withoutToken(QString text)
{
    // An empty token has to be skipped: QString::replace with an empty search text would insert
    // the mask between all characters.
    const QString token = TokenProvider::current();
    if (!token.isEmpty()) text.replace(token, Utils::kMask);
    return text;
}

// A missing value and an empty text are different things here: address() writes nullopt as
// key=null and an empty QString as key= with nothing after it.
struct QueryItem {
    const char *key;
    std::optional<QString> value;
};

// base + "?" + key=value&..., in the given order, every value percent-encoded.
QString address(const QString &base, std::initializer_list<QueryItem> items)
{
    // Values are encoded before they are joined, so a separator inside one stays part of it: "a
    // b&c" becomes a%20b%26c.
    QByteArray query;
    for (const QueryItem &item : items) {
        if (!query.isEmpty()) query += '&';
        query += item.key;
        query += '=';
        query += item.value ? QUrl::toPercentEncoding(*item.value) : QByteArrayLiteral("null");
    }
    QUrl url(base);
    // The query is already encoded, so StrictMode takes it without trying to repair stray
    // characters. setQuery replaces the query of the base, should it have one.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

QString restAddress(const char *guid) { return Config::restUrl + QLatin1String(guid); }

void sendFileLogs(const QString &line) { Registry::instance().serverLink().sendLogs(line); }

// Deletes through the event loop: the awaiting coroutine may be resumed from within a signal of
// the reply, and a QNetworkReply must not be destroyed while it is still emitting.
struct UploadReplyDeleter {
    void operator()(QNetworkReply *r) const { r->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, UploadReplyDeleter>;

// The HTTP status of a finished reply; throws when no answer came.
int statusOf(QNetworkReply &reply)
{
    // Qt fills this attribute from the HTTP response, so an invalid value means that none arrived.
    // An error status such as 404 does not throw here; the callers judge the number.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw KxException(withoutToken(reply.errorString()));
    return status.toInt();
}

// Called before statusOf and readAll in both request paths, so a reply that ran into a limit is
// reported with its own text and its status and body are not looked at.
void throwOnLimits(const ReplyOutcome &outcome)
{
    if (outcome.timedOut) throw KxException(QStringLiteral("no answer in time"));
    if (outcome.tooLarge) throw KxException(QStringLiteral("the answer is too large"));
}

// The status is handed on unjudged: postDirect returns a 500 like a 200, and the callers decide
// which numbers they accept.
struct DirectAnswer {
    int status = 0;
    QByteArray body;
};

// A JSON POST beside the request layer: no RequestID, no retry, no handling
// of a rejected token. Throws when no answer came.
QCoro::Task<DirectAnswer> postDirect(const char *guid, Json body)
{
    QNetworkRequest request(QUrl(restAddress(guid) + QStringLiteral("?format=json")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    setServerRequestRules(request);
    // The pointer owns the reply from here on, so it is released on the normal way out as well as
    // on each throw below.
    ReplyPtr reply(APIProvider::network().post(request, json::dumpBytes(body)));
    throwOnLimits(co_await awaitWithinLimits(reply.get()));
    DirectAnswer answer;
    answer.status = statusOf(*reply);
    answer.body = reply->readAll();
    co_return answer;
}

QString statusError(int status)
{
    return QStringLiteral("server-side api error. response.statusCode = ") + QString::number(status);
}

// The catch blocks take their text from here, because it ends up in a log or in the message of a
// failed result.
QString errorTextWithoutToken(const std::exception &e) { return withoutToken(QString::fromUtf8(e.what())); }

// --- upload ---

// A file name inside the part's header: quotes and line breaks encoded as
// form submissions do, so a name cannot end the header or add another.
QByteArray dispositionName(const QString &name)
{
    // Works on the UTF-8 bytes; those of non-ASCII letters pass through unchanged. The name
    // a"b.txt becomes a%22b.txt.
    QByteArray out;
    for (const char c : name.toUtf8()) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

// The photo scaled to the integer part of `percent`, in its own format, or
// nothing when it is to be sent as it is: not decodable here (a video or a
// format without a plug-in), not written, or not smaller than the original.
// Runs on a worker thread.
std::optional<QByteArray> reencodePhoto(const QString &path, QSize target)
{
    QImageReader reader(path);
    // Turns the pixels the way the file's orientation entry says. The new file is written from the
    // pixels alone, so without this a photo taken sideways would lose its orientation.
    reader.setAutoTransform(true);
    // For common formats the size comes from the header, so a file that is no image, or is small
    // enough already, is turned away before the costly decoding.
    const QSize size = reader.size();
    if (!size.isValid()) return std::nullopt;
    const double percentage = FileAPI::recompressPercentage(target, size);
    if (!(percentage > 0 && percentage < 100)) return std::nullopt;
    // Asked before read(): format() gives an empty name once the reader has no image left to read,
    // and the writer needs the name to keep the format.
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // Cut to a whole number: a 3000 x 2000 photo with a 1000 x 1000 target gives min(33.3, 50) =
    // 33.3, so 33, and the sides become 990 and 660.
    const int percent = int(percentage);
    // The lower bound of 1 matters for narrow pictures: a height of 20 at 4 percent is 20 * 4 /
    // 100 = 0 in integers, and scaling to a zero side yields a null image.
    const QImage scaled =
        image.scaled(std::max(1, image.width() * percent / 100), std::max(1, image.height() * percent / 100),
                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.canWrite() || !writer.write(scaled)) return std::nullopt;
    // Fewer pixels do not guarantee fewer bytes, for instance when the original was compressed
    // harder than the writer's default; the original is sent then.
    if (out.size() > QFileInfo(path).size()) return std::nullopt;
    return out;
}

QCoro::Task<std::optional<QByteArray>> recompressPhoto(QString path)
{
    // The setting is read here and the worker gets its own copies of path and target, so it does
    // not touch Config while other code may be changing it.
    const auto target = FileAPI::recompressTarget(Config::imageCompress);
    if (!target) co_return std::nullopt;
    co_return co_await QtConcurrent::run(reencodePhoto, path, *target);
}

// What one upload sends: the part's content and the result's fixed entries.
struct UploadBody {
    std::unique_ptr<QIODevice> content; // none: no part
    QString partFileName;
    QByteArray contentType = QByteArrayLiteral("application/octet-stream");
    Json result = Json::object(); // FileType, FileID (null), FileName, FileSize
    QString localPath;
};

// Returns the device open for reading, as QHttpPart::setBodyDevice needs it. The error names the
// file without its directory; the upload methods catch it and answer null.
std::unique_ptr<QIODevice> openUploadFile(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw KxException(QStringLiteral("Cannot read ") + QFileInfo(path).fileName() + QStringLiteral(": ")
                          + file->errorString());
    return file;
}

std::unique_ptr<QIODevice> bufferOf(QByteArray bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    // The data must be set before open(): QBuffer ignores setData on an open buffer.
    buffer->setData(std::move(bytes));
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// Fills the entries known before the request. FileID is null until sendUpload has the server's
// answer and overwrites it.
void putEntries(UploadBody &body, const char *fileType, const QString &name, qint64 size)
{
    body.result["FileType"] = fileType;
    body.result["FileID"] = nullptr;
    body.result["FileName"] = ss(name);
    body.result["FileSize"] = size;
}

// Sends the upload; the result with "FileID" and "FileLocalPath". Throws on
// every failure.
QCoro::Task<Json> sendUpload(UploadBody body, UploadOptions options)
{
    // The reply owns the multipart body, which owns the part's content.
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    if (body.content) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          "form-data; name=\"file\"; filename=\"" + dispositionName(body.partFileName) + '"');
        part.setRawHeader("Content-Type", body.contentType);
        // Ownership passes from the unique_ptr to the Qt parent. release() is needed, since
        // otherwise both would delete the device.
        QIODevice *content = body.content.release();
        content->setParent(multiPart);
        part.setBodyDevice(content);
        multiPart->append(part);
    }
    QNetworkRequest request{QUrl(FileAPI::instance().getUploadUrl(options))};
    setServerRequestRules(request);
    // No Content-Type is set for the request in this function: post() with a multipart body
    // derives it, including the boundary that separates the parts.
    ReplyPtr reply(APIProvider::network().post(request, multiPart));
    // Possible only now that the reply exists. Qt reads the body while sending, so it has to live
    // as long as the reply and must not be deleted earlier.
    multiPart->setParent(reply.get());
    throwOnLimits(co_await awaitWithinLimits(reply.get()));

    const int status = statusOf(*reply);
    const QByteArray answerBytes = reply->readAll();
    // The whole 2xx range passes here, unlike the direct requests below, which accept 200 and 201.
    if (status < 200 || status > 299)
        throw KxException(QStringLiteral("the server answered status ") + QString::number(status));
    const Json answer = json::parse(answerBytes);
    if (!answer.is_object()) throw KxException(QStringLiteral("the answer is not a map"));
    const auto fileId = answer.find("FileID");
    // A missing, non-text or empty FileID counts as a failed upload, so a non-null result is sure
    // to carry a usable text under that key.
    if (fileId == answer.end() || !fileId->is_string() || fileId->get_ref<const std::string &>().empty())
        throw KxException(QStringLiteral("the answer carries no FileID"));

    Json result = std::move(body.result);
    result["FileID"] = *fileId;
    // The key is present either way; ignoreLocalPath empties its value and does not remove it.
    result["FileLocalPath"] = options.ignoreLocalPath ? std::string() : ss(body.localPath);
    co_return result;
}

void logUploadError(const QString &error) { qWarning().noquote() << QStringLiteral("UPLOAD FILE ERROR: ") + error; }

} // namespace

FileAPI &FileAPI::instance()
{
    static FileAPI api;
    return api;
}

// --- addresses ---

QString FileAPI::getFileUrl(const QString &fileId, const QString &zoom, const std::optional<QString> &version,
                            const std::optional<QString> &objectID) const
{
    const QString base = restAddress(EndpointGuid::File::file);
    // ObjectID is left out altogether when absent, whereas an absent version still appears, as
    // ver=null.
    if (objectID)
        return address(base, {{"Token", TokenProvider::current()},
                              {"FileID", fileId},
                              {"Zoom", zoom},
                              {"ver", version},
                              {"ObjectID", objectID}});
    return address(base, {{"Token", TokenProvider::current()}, {"FileID", fileId}, {"Zoom", zoom}, {"ver", version}});
}

// ProfileItemID is part of the address in each case: a missing one is written as null, not
// dropped.
QString FileAPI::getImageUrl(const QString &fileId, const std::optional<QString> &profileItemId,
                             const QString &zoom) const
{
    return address(
        restAddress(EndpointGuid::File::file),
        {{"Token", TokenProvider::current()}, {"FileID", fileId}, {"Zoom", zoom}, {"ProfileItemID", profileItemId}});
}

QString FileAPI::getFileUrl4Download(const QString &fileId) const
{
    return address(restAddress(EndpointGuid::File::file), {{"Token", TokenProvider::current()}, {"FileID", fileId}});
}

QString FileAPI::getVideoUrl(const QString &fileId) const
{
    return address(restAddress(EndpointGuid::File::video), {{"FileID", fileId}, {"Token", TokenProvider::current()}});
}

QString FileAPI::getFileSharedImageUrl(const QString &fileId, const QString &objectId, const QString &zoom) const
{
    return address(restAddress(EndpointGuid::File::file),
                   {{"Token", TokenProvider::current()}, {"FileID", fileId}, {"Zoom", zoom}, {"ObjectID", objectId}});
}

// Names the picture by its object alone; no FileID is sent, and the endpoint differs from that of
// the other images.
QString FileAPI::getDynamicFileShareImageUrl(const QString &objectId, const QString &referer, const QString &zoom) const
{
    return address(restAddress(EndpointGuid::File::dynamicShareImage),
                   {{"Token", TokenProvider::current()}, {"Referer", referer}, {"Zoom", zoom}, {"ObjectID", objectId}});
}

QString FileAPI::getUploadUrl(const UploadOptions &options) const
{
    // The ids in UploadOptions are plain QStrings, so one left unset goes out empty (receiverID=)
    // and not as null. ProfileItemID is sent empty in the same way.
    return address(Config::uploadFileUrl, {{"t", TokenProvider::current()},
                                           {"conversationID", options.conversationID},
                                           {"receiverID", options.receiverID},
                                           {"objectID", options.objectID},
                                           {"ProfileItemID", QString()}});
}

// --- recompression ---

std::optional<QSize> FileAPI::recompressTarget(const Json &imageCompress)
{
    // A setting that is no object, or whose Compress is missing or anything but the boolean true,
    // turns recompression off; the text "true" is not enough.
    if (!imageCompress.is_object()) return std::nullopt;
    const auto compress = imageCompress.find("Compress");
    if (compress == imageCompress.end() || !compress->is_boolean() || !compress->get<bool>()) return std::nullopt;
    // Reads one side, with 0 standing for no limit on it. Texts, fractions, negative numbers and
    // values beyond int all become 0, so {"Compress": true, "TargetWidth": 1280} gives 1280 x 0, a
    // limit on the width alone.
    auto target = [&](const char *key) -> int {
        const auto it = imageCompress.find(key);
        if (it == imageCompress.end() || !it->is_number_integer()) return 0;
        const qint64 v = it->get<qint64>();
        return v > 0 && v <= std::numeric_limits<int>::max() ? int(v) : 0;
    };
    const QSize size(target("TargetWidth"), target("TargetHeight"));
    if (size.width() <= 0 && size.height() <= 0) return std::nullopt;
    return size;
}

double FileAPI::recompressPercentage(QSize target, QSize photo)
{
    const int tw = target.width(), th = target.height();
    const int w = photo.width(), h = photo.height();
    if (w <= 0 || h <= 0 || (tw <= 0 && th <= 0)) return 0;
    // With both sides given, a photo that fits inside the target stops here. With one side at 0
    // this test lets each photo through, and the range check at the end sorts out those that need
    // no scaling.
    if (!(w > tw || h > th)) return 0;
    double ratio = 0;
    // The smaller ratio makes both sides fit: 4000 x 3000 into 1000 x 1000 gives min(0.25, 0.33),
    // so 25 percent and 1000 x 750.
    if (tw > 0 && th > 0)
        ratio = std::min(double(tw) / w, double(th) / h);
    else if (tw > 0)
        ratio = double(tw) / w;
    else
        ratio = double(th) / h;
    const double percentage = ratio * 100;
    // Catches what a single limit lets through: a width target of 1280 and a photo 800 wide give
    // 160 percent, and the answer 0 keeps the photo from being enlarged.
    return percentage > 0 && percentage < 100 ? percentage : 0;
}

// --- uploads ---

QCoro::Task<Json> FileAPI::uploadFile(FilePickInfo pick, UploadOptions options)
{
    try {
        if (pick.fileModel) co_return pick.fileModel->toFileDataJson();

        UploadBody body;
        const bool photo = pick.isPhoto();
        putEntries(body, photo ? "photo" : "file", pick.name, pick.size);
        body.localPath = pick.path;
        body.partFileName = pick.name;
        // A file on disk takes precedence; the picked bytes are used just when there is none.
        // Bytes are sent as they are, without recompression, and a pick with neither ends in null
        // before any request.
        if (!pick.file) {
            if (!pick.bytes) co_return Json();
            body.content = bufferOf(*pick.bytes);
            if (photo) body.contentType = "image/" + pick.fileExtension().toUtf8();
        } else {
            const QString path = pick.file->absoluteFilePath();
            std::optional<QByteArray> recompressed;
            // The pixel work happens on a worker while this coroutine is suspended, which is why
            // pick and options are taken by value.
            if (photo) recompressed = co_await recompressPhoto(path);
            // No recompressed copy means the original is streamed from disk, so a video or an
            // undecodable picture still gets uploaded.
            body.content = recompressed ? bufferOf(std::move(*recompressed)) : openUploadFile(path);
        }
        co_return co_await sendUpload(std::move(body), std::move(options));
    } catch (const std::exception &e) {
        logUploadError(errorTextWithoutToken(e));
    } catch (...) {
        logUploadError(QStringLiteral("unknown error"));
    }
    co_return Json();
}

QCoro::Task<Json> FileAPI::uploadLocalFile(QString path, UploadOptions options)
{
    try {
        UploadBody body;
        body.content = openUploadFile(path);
        body.partFileName = QFileInfo(path).fileName();
        body.localPath = path;
        // Needs the opened device, so it follows openUploadFile, and it must come before
        // sendUpload takes the body over.
        putEntries(body, "file", body.partFileName, body.content->size());
        co_return co_await sendUpload(std::move(body), std::move(options));
    } catch (const std::exception &e) {
        logUploadError(errorTextWithoutToken(e));
    } catch (...) {
        logUploadError(QStringLiteral("unknown error"));
    }
    co_return Json();
}

// --- direct requests ---

QCoro::Task<APIResult> FileAPI::getListFileRequest(int skip)
{
    try {
        Json body = Json::object();
        body["Skip"] = skip;
        body["Limit"] = kFilePageSize;
        // postDirect adds no token of its own, so the body has to carry it.
        body["Token"] = ss(TokenProvider::current());
        const DirectAnswer answer = co_await postDirect(EndpointGuid::File::getListFileRequest, std::move(body));
        if (answer.status != 200 && answer.status != 201) co_return APIResult::failure(statusError(answer.status));
        APIResult result = APIResult::fromJson(json::parse(answer.body));
        // A refusal by the server goes back before the shape check, so the caller sees the
        // server's own message and not a complaint about missing "Documents".
        if (!result.success) co_return result;
        result = answer::check(std::move(result), kFileListFields);
        if (!result.success) sendFileLogs(QStringLiteral("(getListFileRequest) : ") + result.message);
        co_return result;
    } catch (const std::exception &e) {
        const QString text = errorTextWithoutToken(e);
        sendFileLogs(QStringLiteral("(getListFileRequest) : ") + text);
        co_return APIResult::failure(text);
    }
}

QCoro::Task<APIResult> FileAPI::deleteFileRequest(QStringList fileIds)
{
    try {
        Json body = Json::object();
        body["Token"] = ss(TokenProvider::current());
        Json ids = Json::array();
        // An empty list is posted as an empty array; there is no shortcut for it.
        for (const QString &id : fileIds) ids.push_back(ss(id));
        body["FileIDs"] = std::move(ids);
        const DirectAnswer answer = co_await postDirect(EndpointGuid::File::deleteFileRequest, std::move(body));
        if (answer.status != 200 && answer.status != 201) co_return APIResult::failure(statusError(answer.status));
        // An empty body is no JSON document and would fail in the parser, so this success is made
        // by hand.
        if (answer.body.isEmpty()) {
            APIResult ok;
            ok.success = true;
            co_return ok;
        }
        co_return APIResult::fromJson(json::parse(answer.body));
    } catch (const std::exception &e) {
        const QString text = errorTextWithoutToken(e);
        sendFileLogs(QStringLiteral("(deleteFileRequest) : ") + text);
        co_return APIResult::failure(text);
    }
}

} // namespace kx
