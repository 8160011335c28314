// File addresses, uploads, and the direct list and delete requests against
// the stand-in server.
#include "api_file_user_fixture.h"

#include "models/file_model.h"
#include "models/file_pick_info.h"
#include "providers/api/endpoint_guid.h"
#include "providers/api/file_api.h"

#include <QBuffer>
#include <QCoroNetworkReply>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QUrlQuery>

using namespace kx;
using namespace fileuser;

namespace {

namespace FileG = EndpointGuid::File;

// The status stays 0 when no HTTP answer arrived, because the missing reply attribute converts to
// 0. That keeps a broken connection apart from a refusal such as 401.
struct Fetched {
    int status = 0;
    QByteArray body;
};

// The address is taken by value so that the coroutine owns it for as long as it is suspended; a
// reference could outlive the caller's string.
QCoro::Task<Fetched> fetchTask(QString url)
{
    // The request goes through the provider's network manager. The unique_ptr frees the reply when
    // the coroutine ends, also if it ends by an exception.
    std::unique_ptr<QNetworkReply> reply(APIProvider::network().get(QNetworkRequest{QUrl(url)}));
    // Waits for the reply to finish; read earlier, the status and the body could still be
    // incomplete.
    co_await reply.get();
    co_return Fetched{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

// waitFor runs an event loop until the task is done, so the tests can be written as straight code
// while network events are still handled.
Fetched fetch(const QString &url) { return QCoro::waitFor(fetchTask(url)); }

// Parts that are not given stay null strings and show up in the upload address as keys with an
// empty value, for example "receiverID=".
UploadOptions target(const QString &conversation, const QString &receiver = {}, const QString &object = {},
                     bool ignoreLocalPath = false)
{
    UploadOptions o;
    o.conversationID = conversation;
    o.receiverID = receiver;
    o.objectID = object;
    o.ignoreLocalPath = ignoreLocalPath;
    return o;
}

// Query keys and decoded values, in order.
QList<QPair<QString, QString>> queryOf(const QString &address)
{
    // QUrlQuery keeps the order and any repeated key, so an extra key smuggled in by a value would
    // appear as an additional pair. Full decoding lets the expected values be written as they were
    // passed in.
    return QUrlQuery(QUrl(address)).queryItems(QUrl::FullyDecoded);
}

QByteArray noise(int size)
{
    // The bytes may start uninitialised because the loop writes every one of them before they are
    // used.
    QByteArray b(size, Qt::Uninitialized);
    for (char &c : b) c = char(QRandomGenerator::global()->bounded(256));
    return b;
}

// A photo that does not compress to nothing (noise), in `format`.
QByteArray photo(int w, int h, const char *format)
{
    // RGB32 ignores the top byte of a pixel, so whole 32-bit random numbers can be stored as
    // colours.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, QRandomGenerator::global()->generate());
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // High quality on random pixels keeps a JPEG large, which leaves room for the later check that
    // the scaled copy is smaller.
    image.save(&buffer, format, 95);
    return out;
}

// Adds two views of the server's side to the shared fixture, so that tests can compare what a call
// returned with what was stored or sent.
class FileApiTest : public EndpointFixture {
protected:
    FileAPI &api = FileAPI::instance();

    const kx::testserver::StoredFile *stored(const Json &result)
    {
        // A failed upload returns null, which gives nullptr here, as does an id the server does
        // not know. Tests therefore assert on the pointer before using it. It points into the
        // server's own map and is good only while that entry exists.
        if (!result.is_object() || !result["FileID"].is_string()) return nullptr;
        const auto it = endpoints().files.find(QString::fromStdString(result["FileID"].get<std::string>()));
        return it == endpoints().files.end() ? nullptr : &it->second;
    }
    qsizetype uploads() const
    {
        // The server records downloads in the same list, so only requests to the upload path are
        // counted.
        qsizetype n = 0;
        for (const auto &r : const_cast<FileApiTest *>(this)->endpoints().fileRequests)
            if (r.path == QLatin1String("/CloudServer/file/")) ++n;
        return n;
    }
};

TEST_F(FileApiTest, AddressesKeepTheirKeyOrderAndWriteNullAsText)
{
    signIn(QStringLiteral("tok-1"));
    const QString rest = Config::restUrl;
    const QString file = rest + QLatin1String(FileG::file);
    struct Case {
        const char *name;
        QString built;
        QString expected;
    };
    // The addresses are built while this table is initialised, so the sign-in has to come first.
    // The rows show three treatments of a value not given: ver and ProfileItemID are written as
    // the text null, ObjectID is left out, and the upload keys stay with an empty value.
    const Case cases[] = {
        {"file default", api.getFileUrl("f1"), file + "?Token=tok-1&FileID=f1&Zoom=Medium&ver=null"},
        {"file version object", api.getFileUrl("f1", "avatar", QStringLiteral("1700"), QStringLiteral("o1")),
         file + "?Token=tok-1&FileID=f1&Zoom=avatar&ver=1700&ObjectID=o1"},
        {"file empty zoom", api.getFileUrl("f1", ""), file + "?Token=tok-1&FileID=f1&Zoom=&ver=null"},
        {"image", api.getImageUrl("f1", QStringLiteral("p1")),
         file + "?Token=tok-1&FileID=f1&Zoom=256&ProfileItemID=p1"},
        {"image no item", api.getImageUrl("f1", std::nullopt, "small"),
         file + "?Token=tok-1&FileID=f1&Zoom=small&ProfileItemID=null"},
        {"download", api.getFileUrl4Download("f1"), file + "?Token=tok-1&FileID=f1"},
        {"video", api.getVideoUrl("f1"), rest + QLatin1String(FileG::video) + "?FileID=f1&Token=tok-1"},
        {"shared image", api.getFileSharedImageUrl("f1", "o1", "cover"),
         file + "?Token=tok-1&FileID=f1&Zoom=cover&ObjectID=o1"},
        {"dynamic image", api.getDynamicFileShareImageUrl("o1", "t1_d1", "fullscreen"),
         rest + QLatin1String(FileG::dynamicShareImage) + "?Token=tok-1&Referer=t1_d1&Zoom=fullscreen&ObjectID=o1"},
        {"upload none", api.getUploadUrl({}),
         Config::uploadFileUrl + "?t=tok-1&conversationID=&receiverID=&objectID=&ProfileItemID="},
        {"upload chat", api.getUploadUrl(target("c1", "r1")),
         Config::uploadFileUrl + "?t=tok-1&conversationID=c1&receiverID=r1&objectID=&ProfileItemID="},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.built, c.expected);
    }
    // The token is read anew for each address. Signed out, the key stays in place with an empty
    // value.
    signIn(QString());
    EXPECT_EQ(api.getFileUrl4Download("f1"), file + "?Token=&FileID=f1");
}

// Ids come from the server and from peers: none may add, replace or cut a key.
TEST_F(FileApiTest, HostileValuesStayOneValue)
{
    signIn(QStringLiteral("tok-1"));
    // Unescaped, the "&" would start a second Token key and the "#" would turn the rest of the
    // address into a fragment.
    const QString evil = QStringLiteral("x&Token=evil#frag");
    // Characters that decoding could change: a plus and a space must stay distinct, and "%41" must
    // come back as these three characters, not as "A".
    const QString plus = QStringLiteral("a+b c%41/?=");
    using Q = QList<QPair<QString, QString>>;
    struct Case {
        const char *name;
        QString built;
        Q expected;
    };
    const Case cases[] = {
        {"file", api.getFileUrl(evil, plus, evil, evil),
         Q{{"Token", "tok-1"}, {"FileID", evil}, {"Zoom", plus}, {"ver", evil}, {"ObjectID", evil}}},
        {"image", api.getImageUrl(evil, evil, evil),
         Q{{"Token", "tok-1"}, {"FileID", evil}, {"Zoom", evil}, {"ProfileItemID", evil}}},
        {"download", api.getFileUrl4Download(evil), Q{{"Token", "tok-1"}, {"FileID", evil}}},
        {"video", api.getVideoUrl(evil), Q{{"FileID", evil}, {"Token", "tok-1"}}},
        {"shared", api.getFileSharedImageUrl(evil, plus, evil),
         Q{{"Token", "tok-1"}, {"FileID", evil}, {"Zoom", evil}, {"ObjectID", plus}}},
        {"dynamic", api.getDynamicFileShareImageUrl(evil, plus, evil),
         Q{{"Token", "tok-1"}, {"Referer", plus}, {"Zoom", evil}, {"ObjectID", evil}}},
        {"upload", api.getUploadUrl(target(evil, plus, evil)),
         Q{{"t", "tok-1"}, {"conversationID", evil}, {"receiverID", plus}, {"objectID", evil}, {"ProfileItemID", ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.built.contains('#'));
        EXPECT_TRUE(QUrl(c.built).fragment().isEmpty());
        // Checks the whole list of pairs and not just the value. Without escaping, the download
        // address for evil would read as Token, FileID "x" and a second Token, three pairs instead
        // of two.
        EXPECT_EQ(queryOf(c.built), c.expected);
    }
}

TEST_F(FileApiTest, UploadRoundTripNeedsTheToken)
{
    const QByteArray bytes = noise(70000);
    const QString path = writeFile(QStringLiteral("report.pdf"), bytes);
    const Json result = run(api.uploadFile(FilePickInfo::createFromFile(path), target("c-1", "r-1")));

    ASSERT_TRUE(result.is_object()) << result.dump();
    // Also fixes the order of the keys in the result.
    EXPECT_EQ(keysOf(result), (QStringList{"FileType", "FileID", "FileName", "FileSize", "FileLocalPath"}));
    EXPECT_EQ(result["FileType"], "file");
    EXPECT_EQ(result["FileName"], "report.pdf");
    EXPECT_EQ(result["FileSize"], bytes.size());
    EXPECT_EQ(result["FileLocalPath"], path.toStdString());
    const auto *f = stored(result);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->bytes, bytes);
    // The upload names no user, so the owner is derived from the token.
    EXPECT_EQ(f->ownerId, kUserId);
    // Both a conversation and a receiver were given; the file is filed under the conversation.
    EXPECT_EQ(f->parentId, "c-1");

    const auto &rec = endpoints().fileRequests.last();
    EXPECT_EQ(rec.parts, 1);
    EXPECT_EQ(rec.partName, "file");
    EXPECT_EQ(rec.partFileName, "report.pdf");
    // A file picked from disk is sent with the general type. Bytes held in memory are sent with a
    // specific one, as UploadCases shows.
    EXPECT_EQ(rec.partContentType, "application/octet-stream");
    // Host and scheme are only there to make a parseable address around the recorded query.
    EXPECT_EQ(
        queryOf("https://h/?" + rec.query),
        (QList<QPair<QString, QString>>{
            {"t", token}, {"conversationID", "c-1"}, {"receiverID", "r-1"}, {"objectID", ""}, {"ProfileItemID", ""}}));

    const QString fileId = QString::fromStdString(result["FileID"].get<std::string>());
    const Fetched down = fetch(api.getFileUrl4Download(fileId));
    EXPECT_EQ(down.status, 200);
    EXPECT_EQ(down.body, bytes);
    EXPECT_EQ(fetch(api.getFileUrl(fileId)).body, bytes);
    EXPECT_EQ(fetch(api.getVideoUrl(fileId)).body, bytes);

    // Saved because the sign-ins below replace the current token, and the last part needs the
    // valid one again.
    const QString valid = token;
    signIn(QStringLiteral("not-a-token"));
    EXPECT_EQ(fetch(api.getFileUrl4Download(fileId)).status, 401);
    signIn(QString());
    EXPECT_EQ(fetch(api.getFileUrl4Download(fileId)).status, 401);
    // An upload without a valid token fails (the server answers 401 without a FileID).
    EXPECT_TRUE(run(api.uploadFile(FilePickInfo::createFromFile(path))).is_null());
    signIn(valid);

    // A hostile id reaches the server as one FileID value beside the real token.
    EXPECT_EQ(fetch(api.getFileUrl4Download(fileId + "&Token=evil#")).status, 404);
    // The request before this was answered with 404 and not 401: the real token was accepted and
    // only the id was unknown. The recorded query confirms that there was one Token.
    const QUrlQuery seen(endpoints().fileRequests.last().query);
    EXPECT_EQ(seen.queryItemValue("FileID", QUrl::FullyDecoded), fileId + "&Token=evil#");
    EXPECT_EQ(seen.allQueryItemValues("Token", QUrl::FullyDecoded), QStringList{valid});
}

TEST_F(FileApiTest, UploadCases)
{
    const QByteArray bytes = noise(1000);
    const QString jpgPath = writeFile(QStringLiteral("camera.jpg"), bytes);
    // The model already has a file id, so its upload is answered from the model without a request.
    // The expected name holiday.png is the last part of its path.
    FileModel model;
    model.fileID = QStringLiteral("f-9");
    model.filePath = QStringLiteral("/srv/files/holiday.png");
    model.size = 321;

    // Has bytes but no path, so FileLocalPath comes back as empty text.
    FilePickInfo inMemory;
    inMemory.name = QStringLiteral("shot.png");
    inMemory.size = bytes.size();
    inMemory.bytes = bytes;
    FilePickInfo nothing;
    nothing.name = QStringLiteral("lost.png");
    // Names a file that is never created, so reading it fails and no request goes out.
    FilePickInfo gone = FilePickInfo::createFromPlatformFile(dir.filePath("gone.txt"), QStringLiteral("gone.txt"), 10);

    struct Case {
        const char *name;
        FilePickInfo pick;
        UploadOptions options;
        const char *expected;    // JSON of the result; FileID "*" for any server id
        const char *contentType; // of the uploaded part; nullptr: no request
    };
    const std::string local = jpgPath.toStdString();
    // The table below keeps only the c_str() pointer, so this string has to stay alive and
    // unchanged while the cases run.
    const std::string fileJson =
        R"({"FileType":"photo","FileID":"*","FileName":"camera.jpg","FileSize":1000,"FileLocalPath":")" + local
        + R"("})";
    const Case cases[] = {
        {"already uploaded",
         FilePickInfo::createFromFileModel(model),
         {},
         R"({"FileType":"photo","FileID":"f-9","FileName":"holiday.png","FileSize":321})",
         nullptr},
        {"neither file nor bytes", nothing, {}, "null", nullptr},
        {"unreadable file", gone, {}, "null", nullptr},
        {"bytes of a photo",
         inMemory,
         {},
         R"({"FileType":"photo","FileID":"*","FileName":"shot.png","FileSize":1000,"FileLocalPath":""})",
         "image/png"},
        {"local file", FilePickInfo::createFromFile(jpgPath), {}, fileJson.c_str(), "application/octet-stream"},
        {"local path left out", FilePickInfo::createFromFile(jpgPath), target({}, {}, "o-1", true),
         R"({"FileType":"photo","FileID":"*","FileName":"camera.jpg","FileSize":1000,"FileLocalPath":""})",
         "application/octet-stream"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = uploads();
        Json result = run(api.uploadFile(c.pick, c.options));
        Json expected = json::parse(QByteArray(c.expected));
        // The server chooses the id, so it cannot be written in the table. It is first used to
        // look up the stored bytes and then replaced by "*", so that the objects can be compared
        // whole.
        if (expected.is_object() && expected["FileID"] == "*") {
            ASSERT_TRUE(stored(result));
            EXPECT_EQ(stored(result)->bytes, bytes);
            result["FileID"] = "*";
        }
        EXPECT_EQ(result, expected);
        // The rows without a content type must leave the count as it was: a file uploaded before,
        // an empty pick and an unreadable file all end without a request.
        EXPECT_EQ(uploads(), before + (c.contentType ? 1 : 0));
        if (c.contentType) {
            EXPECT_EQ(endpoints().fileRequests.last().partContentType, c.contentType);
        }
    }
}

// A 2xx answer without a FileID, or a failed status, is a failed upload.
TEST_F(FileApiTest, UploadWithoutFileIdFails)
{
    struct Case {
        const char *name;
        int status;
        const char *body;
    };
    const Case cases[] = {
        {"no FileID", 200, R"({"FileName":"a.txt"})"},
        {"empty FileID", 200, R"({"FileID":""})"},
        {"FileID not a text", 200, R"({"FileID":17})"},
        {"a list", 200, R"([{"FileID":"f"}])"},
        {"not JSON", 200, "<html>"},
        {"server error with FileID", 500, R"({"FileID":"f"})"},
    };
    int index = 0;
    // One extra route serves all the odd answers; the number in the path selects the row.
    server.http().route(QStringLiteral("/odd/<arg>/"), QHttpServerRequest::Method::Post,
                        [&](const QString &i, const QHttpServerRequest &) {
                            const Case &c = cases[i.toInt()];
                            return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArray(c.body),
                                                       QHttpServerResponder::StatusCode(c.status));
                        });
    const QString path = writeFile(QStringLiteral("a.txt"), "abc");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // index advances together with the loop, so the first row is uploaded to /odd/0/ and gets
        // the answer at cases[0].
        Config::uploadFileUrl = QStringLiteral("https://%1/odd/%2/").arg(server.hostAndPort()).arg(index++);
        // Every row ends as null, also the status 500 whose body holds a usable FileID: both the
        // status and the body have to be right.
        EXPECT_TRUE(run(api.uploadLocalFile(path)).is_null());
    }
}

TEST_F(FileApiTest, LocalFileUploadIsAlwaysAFile)
{
    const QString path = writeFile(QStringLiteral("pic.png"), photo(40, 30, "PNG"));
    // These settings would shrink a 40 x 30 picture if uploadLocalFile looked at them; the stored
    // bytes below show that it does not.
    Config::imageCompress = {{"Compress", true}, {"TargetWidth", 10}, {"TargetHeight", 10}};
    const Json result = run(api.uploadLocalFile(path, target("c-2", "r-2")));
    ASSERT_TRUE(result.is_object());
    // The same kind of picture counts as a photo in uploadFile, but here the type is fixed.
    EXPECT_EQ(result["FileType"], "file");
    EXPECT_EQ(result["FileName"], "pic.png");
    EXPECT_EQ(result["FileLocalPath"], path.toStdString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored(result)->bytes, f.readAll()); // never recompressed
    EXPECT_EQ(stored(result)->parentId, "c-2");
}

TEST(FileApiRecompressTest, TargetAndPercentage)
{
    struct TargetCase {
        const char *settings;
        std::optional<QSize> target;
    };
    // Compress has to be a real true, not the text "true". A side that is not a whole number
    // counts as 0: "1000" with 700 gives 0 x 700, while "1000" with 1000.0 leaves no side at all
    // and therefore no target.
    const TargetCase targets[] = {
        {R"({"Compress":true,"TargetWidth":1000,"TargetHeight":1000})", QSize(1000, 1000)},
        {R"({"Compress":true,"TargetWidth":0,"TargetHeight":1500})", QSize(0, 1500)},
        {R"({"Compress":false,"TargetWidth":1000,"TargetHeight":1000})", std::nullopt},
        {R"({"Compress":"true","TargetWidth":1000})", std::nullopt},
        {R"({"Compress":true,"TargetWidth":"1000","TargetHeight":1000.0})", std::nullopt},
        {R"({"Compress":true,"TargetWidth":"1000","TargetHeight":700})", QSize(0, 700)},
        {R"({"Compress":true})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const auto &c : targets) {
        SCOPED_TRACE(c.settings);
        EXPECT_EQ(FileAPI::recompressTarget(json::parse(QByteArray(c.settings))), c.target);
    }
    struct PercentCase {
        QSize target, photo;
        double percentage;
    };
    // The smaller of the two ratios wins, and a side of 0 is ignored. For 4000 x 3000 into 1000 x
    // 1000 they are 25 and 33.3, so 25. A result of 100 or more is reported as 0, meaning no
    // scaling, as for 800 x 600, where it would be 125.
    const PercentCase percents[] = {
        {{1000, 1000}, {4000, 3000}, 25},
        {{0, 1500}, {4000, 3000}, 50},
        {{1000, 0}, {4000, 3000}, 25},
        {{1000, 1000}, {800, 600}, 0},
        {{1000, 1000}, {1000, 1000}, 0},
        {{0, 3000}, {4000, 3000}, 0},
        {{1000, 1000}, {1200, 900}, 1000.0 / 12},
    };
    for (const auto &c : percents) {
        SCOPED_TRACE(c.photo.width());
        // 1000.0 / 12 has no exact binary form, so the comparison has to allow for rounding.
        EXPECT_DOUBLE_EQ(FileAPI::recompressPercentage(c.target, c.photo), c.percentage);
    }
}

TEST_F(FileApiTest, PhotosAreRecompressedByTheServerSetting)
{
    const QByteArray original = photo(400, 300, "JPG");
    const QString path = writeFile(QStringLiteral("big.jpg"), original);
    // Random bytes that no image reader can decode: the upload has to go on with the file as it
    // is.
    const QString garbage = writeFile(QStringLiteral("clip.mov"), noise(5000));
    struct Case {
        const char *name;
        const char *settings;
        QString path;
        QSize stored; // invalid: the bytes as picked
    };
    // For the 400 x 300 photo, a 100 x 150 target gives 25 and 50 percent, and the smaller one
    // makes 100 x 75. With only the height of 150 set, 50 percent makes 200 x 150.
    const Case cases[] = {
        {"scaled to the smaller ratio", R"({"Compress":true,"TargetWidth":100,"TargetHeight":150})", path,
         QSize(100, 75)},
        {"height only", R"({"Compress":true,"TargetWidth":0,"TargetHeight":150})", path, QSize(200, 150)},
        {"switched off", R"({"Compress":false,"TargetWidth":100,"TargetHeight":100})", path, QSize()},
        {"already small", R"({"Compress":true,"TargetWidth":1000,"TargetHeight":1000})", path, QSize()},
        {"not an image", R"({"Compress":true,"TargetWidth":10,"TargetHeight":10})", garbage, QSize()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before the upload starts, since this is the setting the upload goes by.
        Config::imageCompress = json::parse(QByteArray(c.settings));
        const FilePickInfo pick =
            FilePickInfo::createFromPlatformFile(c.path, QFileInfo(c.path).fileName(), QFileInfo(c.path).size());
        const Json result = run(api.uploadFile(pick));
        ASSERT_TRUE(stored(result)) << result.dump();
        // Holds for clip.mov too, so the type of such a pick depends neither on its extension nor
        // on its content.
        EXPECT_EQ(result["FileType"], "photo");
        EXPECT_EQ(result["FileSize"], QFileInfo(c.path).size()); // the pick's size, as picked
        const QByteArray up = stored(result)->bytes;
        QFile f(c.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray picked = f.readAll();
        // A default QSize is -1 x -1 and so not valid; it marks the rows in which nothing may be
        // changed.
        if (!c.stored.isValid()) {
            EXPECT_EQ(up, picked);
            continue;
        }
        QBuffer buffer;
        buffer.setData(up);
        // Works from the data alone, as there is no file name to hint at the format, so it shows
        // what the stored bytes really are.
        QImageReader reader(&buffer);
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), c.stored);
        EXPECT_LT(up.size(), picked.size());
    }
}

TEST_F(FileApiTest, ListAndDeleteArePostedDirectly)
{
    QStringList ids;
    // The files have 10, 11 and 12 bytes, and their ids are kept in upload order for the checks
    // below.
    for (int i = 0; i < 3; ++i) {
        const Json r = run(api.uploadLocalFile(writeFile(QStringLiteral("f%1.txt").arg(i), noise(10 + i))));
        ASSERT_TRUE(r.is_object());
        ids << QString::fromStdString(r["FileID"].get<std::string>());
    }

    APIResult page = run(api.getListFileRequest(1));
    ASSERT_TRUE(page.success) << page.message.toStdString();
    // The argument is the number of entries to skip: 3 files minus 1 leaves 2.
    ASSERT_EQ(page.data["Documents"].size(), 2u);
    const auto listRec = server.requestsTo(FileG::getListFileRequest).last();
    EXPECT_EQ(listRec.body, (Json{{"Skip", 1}, {"Limit", 50}, {"Token", token.toStdString()}}));
    EXPECT_EQ(listRec.query, "format=json");
    EXPECT_EQ(listRec.contentType, "application/json");
    // These requests do not pass through the layer that adds a RequestID, so the token has to be
    // in the body they build themselves.
    EXPECT_TRUE(listRec.requestId.isEmpty());

    // Leaves out the middle id, so the checks below can tell deleting the listed files from
    // deleting a range or everything.
    APIResult deleted = run(api.deleteFileRequest({ids[0], ids[2]}));
    EXPECT_TRUE(deleted.success) << deleted.message.toStdString();
    const auto delRec = server.requestsTo(FileG::deleteFileRequest).last();
    EXPECT_EQ(delRec.body,
              (Json{{"Token", token.toStdString()}, {"FileIDs", {ids[0].toStdString(), ids[2].toStdString()}}}));
    EXPECT_EQ(endpoints().files.size(), 1u);
    EXPECT_EQ(fetch(api.getFileUrl4Download(ids[0])).status, 404);
    EXPECT_EQ(fetch(api.getFileUrl4Download(ids[1])).status, 200);

    page = run(api.getListFileRequest(0));
    ASSERT_TRUE(page.success);
    ASSERT_EQ(page.data["Documents"].size(), 1u);
    EXPECT_EQ(page.data["Documents"][0]["FileID"], ids[1].toStdString());
}

TEST_F(FileApiTest, DirectRequestFailures)
{
    using Fault = TestServer::Fault;
    struct Case {
        const char *name;
        bool list; // else delete
        Fault fault;
        bool success;
        const char *message; // the result's message; "": any
        bool logged;         // a line over the WebSocket
    };
    // Two kinds of failure are told apart. A bad HTTP status gives a fixed message with its number
    // and no log line; an answer that is dropped or unreadable gives some message and one log
    // line. For a delete, an empty 200 or 201 is a success.
    const Case cases[] = {
        {"list status", true, Fault::httpStatus(500, "{}"), false, "server-side api error. response.statusCode = 500",
         false},
        {"list not JSON", true, Fault::of(Fault::Kind::NotJson), false, "", true},
        {"list dropped", true, Fault::of(Fault::Kind::Drop, 1000), false, "", true},
        {"delete empty 200", false, Fault::httpStatus(200, ""), true, "", false},
        {"delete empty 201", false, Fault::httpStatus(201, ""), true, "", false},
        {"delete status", false, Fault::httpStatus(404, "x"), false, "server-side api error. response.statusCode = 404",
         false},
        {"delete a list", false, Fault::of(Fault::Kind::NotAnObject), false, "", true},
        {"delete not JSON", false, Fault::of(Fault::Kind::NotJson), false, "", true},
        {"delete dropped", false, Fault::of(Fault::Kind::Drop, 1000), false, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Faults and log lines from the previous row would otherwise be counted in this one.
        server.clearFaults();
        serverLogs.clear();
        // The row is const, so a copy is taken to be tied to the endpoint.
        Fault fault = c.fault;
        server.addFault(fault.on(c.list ? FileG::getListFileRequest : FileG::deleteFileRequest));
        // The conditional evaluates only the chosen side, so a single request goes out.
        APIResult r = run(c.list ? api.getListFileRequest(0) : api.deleteFileRequest({"f"}));
        EXPECT_EQ(r.success, c.success);
        // Tests the first character: an empty text in the table means that the wording is left
        // open.
        if (*c.message) {
            EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        }
        EXPECT_TRUE(r.code.isEmpty());
        if (c.success) {
            // The successful rows are the deletes with an empty body, so there is no data to hand
            // on.
            EXPECT_TRUE(r.data.is_null());
            EXPECT_TRUE(r.message.isEmpty());
        } else {
            EXPECT_FALSE(r.message.isEmpty());
        }
        // Fatal, because the next check reads serverLogs[0].
        ASSERT_EQ(serverLogs.size(), c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_TRUE(serverLogs[0].startsWith(c.list ? "(getListFileRequest) : " : "(deleteFileRequest) : "));
        }
    }
    server.clearFaults();
}

// The file list is the one file operation that reads "Data".
TEST_F(FileApiTest, MalformedListAnswers)
{
    struct Case {
        const char *data;
        bool success;
        size_t entries;
    };
    // A missing or null "Documents" counts as an empty list. Any other type fails, and so does a
    // list with an entry that is not an object, such as ["a"], or a "Data" that is itself a list
    // or a text.
    const Case cases[] = {
        {R"({"Documents":[{"FileID":"a"}]})", true, 1},
        {R"({"Documents":[]})", true, 0},
        {R"({})", true, 0},
        {R"({"Documents":null})", true, 0},
        {R"({"Documents":{"FileID":"a"}})", false, 0},
        {R"({"Documents":["a"]})", false, 0},
        {R"({"Documents":"a"})", false, 0},
        {R"([{"Documents":[]}])", false, 0},
        {R"("text")", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        const Json data = json::parse(QByteArray(c.data));
        // The data sits inside an otherwise good answer, so only its shape decides the result.
        // Each round replaces the handler of the one before.
        server.setHandler(FileG::getListFileRequest, TestServer::Access::Anyone,
                          [data](TestServer::Call &) { return TestServer::ok(data); });
        const APIResult r = run(api.getListFileRequest(0));
        EXPECT_EQ(r.success, c.success) << r.message.toStdString();
        if (r.success) {
            // Read through readList because the field may be missing or null in a successful
            // result; both then count as 0 entries.
            EXPECT_EQ(json::readList(r.data, "Documents").size(), c.entries);
        } else {
            EXPECT_FALSE(r.message.isEmpty());
        }
    }
}

} // namespace
