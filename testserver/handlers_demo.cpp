// The IP-geolocation answer and the demo files: pieces of the outside world
// the client meets beside the cloud server's own endpoints.
#include "endpoint_handlers.h"
#include "handler_util.h"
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

// Organisation accounts (with their owner), accounts shared with a user,
// and further login phones: {"Organisations": [{"UserID", "Name", "Owner",
// "TagLine"}], "Shared": {user id: [account ids]}, "LoginPhones": {user id: [..]}}.
void loadAccounts(TestServer &server, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    const Json doc = Json::parse(f.readAll().toStdString(), nullptr, false);
    if (!doc.is_object()) throw std::runtime_error("organisations.json is not a JSON object");
    EndpointState &es = endpointState(server);
    auto text = [](const Json &map, const char *key) {
        auto it = map.find(key);
        return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    const Json organisations = doc.value("Organisations", Json::array());
    const Json shared = doc.value("Shared", Json::object());
    const Json loginPhones = doc.value("LoginPhones", Json::object());
    for (const Json &o : organisations) {
        if (!o.is_object()) continue;
        User account;
        account.id = text(o, "UserID").toLower();
        account.name = text(o, "Name");
        const QString owner = text(o, "Owner").toLower();
        if (account.id.isEmpty() || owner.isEmpty())
            throw std::runtime_error("organisations.json: an organisation lacks ids");
        account.object =
            util::newObject(account.id, QStringLiteral("d3dcc4c3-45e9-4160-bed4-a36be214471d"), owner, account.name);
        account.object["Description"] = text(o, "TagLine").toStdString();
        server.state().addUser(account);
        es.accountOwner[account.id] = owner;
    }
    for (const auto &[user, ids] : shared.items())
        for (const Json &id : ids)
            if (id.is_string())
                es.sharedAccounts[QString::fromStdString(user).toLower()]
                    << QString::fromStdString(id.get<std::string>()).toLower();
    for (const auto &[user, phones] : loginPhones.items())
        for (const Json &phone : phones)
            if (phone.is_string())
                es.loginPhones[QString::fromStdString(user).toLower()]
                    << QString::fromStdString(phone.get<std::string>());
}

void loadDemoFiles(TestServer &server, const QString &dir)
{
    loadAccounts(server, QDir(dir).filePath(QStringLiteral("organisations.json")));
    loadCategories(server, dir);
    loadViews(server, dir);
    loadReactions(server, dir);
    loadFileList(server, QDir(dir).filePath(QStringLiteral("avatars.json")));
    loadFileList(server, QDir(dir).filePath(QStringLiteral("files.json")));
    loadAccessEntries(server, QDir(dir).filePath(QStringLiteral("access.json")));
}

} // namespace kx::testserver
