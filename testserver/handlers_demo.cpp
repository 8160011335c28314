// The IP-geolocation answer and the demo files: pieces of the outside world
// the client meets beside the cloud server's own endpoints.
#include "endpoint_handlers.h"
#include "test_server.h"

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <stdexcept>

namespace kx::testserver {

namespace {
constexpr qint64 kMaxDemoFileBytes = 1 << 20;
}

void installGeolocationHandler(TestServer &server, EndpointState &es)
{
    // As the public service answers for the caller's own address.
    server.http().route(QStringLiteral("/json"), QHttpServerRequest::Method::Get, [&es](const QHttpServerRequest &) {
        ++es.ipLookups;
        const auto status = QHttpServerResponder::StatusCode(es.ipStatus);
        if (es.ipStatus != 200 && es.ipStatus != 201) return QHttpServerResponse(status);
        Json j = Json::object();
        j["status"] = "success";
        j["countryCode"] = es.ipCountryCode.toStdString();
        j["latitude"] = es.ipLatitude;
        j["longitude"] = es.ipLongitude;
        return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArray::fromStdString(j.dump()), status);
    });
}

namespace {
// The search category tree of categories.json, when there is one.
void loadCategories(TestServer &server, const QString &dir)
{
    QFile f(QDir(dir).filePath(QStringLiteral("categories.json")));
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxDemoFileBytes)
        throw std::runtime_error("cannot read " + f.fileName().toStdString());
    Json tree;
    try {
        tree = Json::parse(f.readAll().toStdString());
    } catch (const Json::exception &e) {
        throw std::runtime_error(f.fileName().toStdString() + ": " + e.what());
    }
    if (!tree.is_array()) throw std::runtime_error(f.fileName().toStdString() + ": not a list");
    endpointState(server).categories = std::move(tree);
}
} // namespace

namespace {
// Stored views of the demo objects (tile boards): {object id: {view type id: view}}.
void loadViews(TestServer &server, const QString &dir)
{
    QFile f(QDir(dir).filePath(QStringLiteral("views.json")));
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxDemoFileBytes)
        throw std::runtime_error("cannot read " + f.fileName().toStdString());
    Json views;
    try {
        views = Json::parse(f.readAll().toStdString());
    } catch (const Json::exception &e) {
        throw std::runtime_error(f.fileName().toStdString() + ": " + e.what());
    }
    if (!views.is_object()) throw std::runtime_error(f.fileName().toStdString() + ": not a map");
    for (auto it = views.begin(); it != views.end(); ++it) {
        if (!it->is_object()) throw std::runtime_error(f.fileName().toStdString() + ": a view set is not a map");
        endpointState(server).views[QString::fromStdString(it.key()).toLower()] = *it;
    }
}
} // namespace

namespace {
// Seeded reactions of the demo objects: {object id: [reaction maps]}.
void loadReactions(TestServer &server, const QString &dir)
{
    QFile f(QDir(dir).filePath(QStringLiteral("reactions.json")));
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxDemoFileBytes)
        throw std::runtime_error("cannot read " + f.fileName().toStdString());
    Json reactions;
    try {
        reactions = Json::parse(f.readAll().toStdString());
    } catch (const Json::exception &e) {
        throw std::runtime_error(f.fileName().toStdString() + ": " + e.what());
    }
    if (!reactions.is_object()) throw std::runtime_error(f.fileName().toStdString() + ": not a map");
    for (auto it = reactions.begin(); it != reactions.end(); ++it) {
        if (!it->is_array()) throw std::runtime_error(f.fileName().toStdString() + ": reactions are not a list");
        endpointState(server).reactions[QString::fromStdString(it.key()).toLower()] = *it;
    }
}
} // namespace

// A list of stored files: avatars (readable by every signed-in user) or
// chat files ("ParentID": the conversation, readable by its members).
static void loadFileList(TestServer &server, const QString &path)
{
    QFile f(path);
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxDemoFileBytes)
        throw std::runtime_error("cannot read " + f.fileName().toStdString());
    Json list;
    try {
        list = Json::parse(f.readAll().toStdString());
    } catch (const Json::exception &e) {
        throw std::runtime_error(f.fileName().toStdString() + ": " + e.what());
    }
    if (!list.is_array()) throw std::runtime_error(f.fileName().toStdString() + ": not a list");
    EndpointState &es = endpointState(server);
    for (const Json &entry : list) {
        StoredFile file;
        file.id = QString::fromStdString(entry.at("FileID").get<std::string>()).toLower();
        file.ownerId = QString::fromStdString(entry.at("OwnerID").get<std::string>()).toLower();
        file.name = QString::fromStdString(entry.at("FileName").get<std::string>());
        file.contentType = QString::fromStdString(entry.at("ContentType").get<std::string>());
        const char *bytesKey = entry.contains("PngBase64") ? "PngBase64" : "Base64";
        file.bytes = QByteArray::fromBase64(QByteArray::fromStdString(entry.at(bytesKey).get<std::string>()));
        if (entry.contains("ParentID"))
            file.parentId = QString::fromStdString(entry.at("ParentID").get<std::string>()).toLower();
        if (entry.contains("CreatedAt")) file.createdAt = entry.at("CreatedAt").get<qint64>();
        es.files[file.id] = file;
    }
}

// Access entries and requests of the demo's objects.
void loadAccessEntries(TestServer &server, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    const Json entries = Json::parse(f.readAll().toStdString(), nullptr, false);
    if (!entries.is_array()) return;
    for (const Json &e : entries)
        if (e.is_object()) endpointState(server).accessEntries.push_back(e);
}

// Join and access codes the demo's links and QR codes carry: code ->
// {"ConversationID"|"ObjectID", "Role"}.
void loadDemoShareCodes(TestServer &server, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    const Json codes = Json::parse(f.readAll().toStdString(), nullptr, false);
    if (!codes.is_object()) return;
    for (const auto &[code, entry] : codes.items())
        if (entry.is_object()) endpointState(server).shareCodes[QString::fromStdString(code)] = entry;
}

void loadDemoFiles(TestServer &server, const QString &dir)
{
    loadCategories(server, dir);
    loadViews(server, dir);
    loadReactions(server, dir);
    loadFileList(server, QDir(dir).filePath(QStringLiteral("avatars.json")));
    loadFileList(server, QDir(dir).filePath(QStringLiteral("files.json")));
    loadAccessEntries(server, QDir(dir).filePath(QStringLiteral("access.json")));
    loadDemoShareCodes(server, QDir(dir).filePath(QStringLiteral("share_codes.json")));
}

} // namespace kx::testserver
