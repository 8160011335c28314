// The IP-geolocation answer and the demo files: pieces of the outside world
// the client meets beside the cloud server's own endpoints.
#include "endpoint_handlers.h"
#include "handler_util.h"
#include "test_server.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <optional>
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
// A demo file parsed, or none when the file is not there; a file that
// cannot be read or parsed stops the load with its name.
std::optional<Json> readDemoJson(const QString &path)
{
    QFile f(path);
    if (!f.exists()) return std::nullopt;
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxDemoFileBytes)
        throw std::runtime_error("cannot read " + f.fileName().toStdString());
    try {
        return Json::parse(f.readAll().toStdString());
    } catch (const Json::exception &e) {
        throw std::runtime_error(f.fileName().toStdString() + ": " + e.what());
    }
}

std::runtime_error demoFileError(const QString &path, const char *what)
{
    return std::runtime_error(path.toStdString() + ": " + what);
}
} // namespace

namespace {
// The search category tree of categories.json, when there is one.
void loadCategories(TestServer &server, const QString &dir)
{
    const QString name = QDir(dir).filePath(QStringLiteral("categories.json"));
    std::optional<Json> tree = readDemoJson(name);
    if (!tree) return;
    if (!tree->is_array()) throw demoFileError(name, "not a list");
    endpointState(server).categories = std::move(*tree);
}
} // namespace

namespace {
// Stored views of the demo objects (tile boards): {object id: {view type id: view}}.
void loadViews(TestServer &server, const QString &dir)
{
    const QString name = QDir(dir).filePath(QStringLiteral("views.json"));
    const std::optional<Json> views = readDemoJson(name);
    if (!views) return;
    if (!views->is_object()) throw demoFileError(name, "not a map");
    for (auto it = views->begin(); it != views->end(); ++it) {
        if (!it->is_object()) throw demoFileError(name, "a view set is not a map");
        endpointState(server).views[QString::fromStdString(it.key()).toLower()] = *it;
    }
}
} // namespace

namespace {
// Seeded reactions of the demo objects: {object id: [reaction maps]}.
void loadReactions(TestServer &server, const QString &dir)
{
    const QString name = QDir(dir).filePath(QStringLiteral("reactions.json"));
    const std::optional<Json> reactions = readDemoJson(name);
    if (!reactions) return;
    if (!reactions->is_object()) throw demoFileError(name, "not a map");
    for (auto it = reactions->begin(); it != reactions->end(); ++it) {
        if (!it->is_array()) throw demoFileError(name, "reactions are not a list");
        endpointState(server).reactions[QString::fromStdString(it.key()).toLower()] = *it;
    }
}
} // namespace

namespace {
// The object pages of the demo (object_views.json): a guide object with a
// tile board whose tiles carry every tap action, and one object per view
// type under it (a map of fifty places, a calendar, a detail page, a notice
// board with its conversation, a list), plus the channel one tile opens.
void loadObjectViewsDemo(TestServer &server, const QString &dir, const char *file)
{
    const QString name = QDir(dir).filePath(QString::fromLatin1(file));
    std::optional<Json> seed = readDemoJson(name);
    if (!seed) return;
    if (!seed->is_object()) throw demoFileError(name, "not a map");
    if (auto views = seed->find("Views"); views != seed->end()) {
        if (!views->is_object()) throw demoFileError(name, "views are not a map");
        for (auto it = views->begin(); it != views->end(); ++it)
            endpointState(server).views[QString::fromStdString(it.key()).toLower()] = *it;
        seed->erase("Views");
    }
    server.state().load(*seed);
}
} // namespace

// A list of stored files: avatars (readable by every signed-in user) or
// chat files ("ParentID": the conversation, readable by its members).
static void loadFileList(TestServer &server, const QString &path)
{
    const std::optional<Json> read = readDemoJson(path);
    if (!read) return;
    const Json &list = *read;
    if (!list.is_array()) throw demoFileError(path, "not a list");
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

namespace {
// The search demo: public objects in search groups, the two service
// receivers of saved searches and suggestions, and their conversations
// with the demo user.
void loadSearchDemo(TestServer &server, const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("search.json"));
    std::optional<Json> seed = readDemoJson(path);
    if (!seed) return;
    if (!seed->is_object()) throw demoFileError(path, "not a map");
    if (auto it = seed->find("ServiceReceivers"); it != seed->end()) {
        if (!it->is_array()) throw demoFileError(path, "receivers are not a list");
        for (const Json &id : *it)
            if (id.is_string()) endpointState(server).serviceReceivers.insert(QString::fromStdString(id).toLower());
        seed->erase(it);
    }
    server.state().load(*seed);
}

// The demo's codes: {"Tunnels": {tunnel token id: tunnel object id},
// "SubAccounts": {account user id: owning user id}}.
void loadDemoCodes(TestServer &server, const QString &dir)
{
    QFile f(QDir(dir).filePath(QStringLiteral("codes.json")));
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxDemoFileBytes)
        throw std::runtime_error("cannot read " + f.fileName().toStdString());
    const Json codes = Json::parse(f.readAll().toStdString(), nullptr, false);
    if (!codes.is_object()) throw std::runtime_error(f.fileName().toStdString() + ": not a map");
    EndpointState &es = endpointState(server);
    const Json tunnels = codes.value("Tunnels", Json::object());
    for (auto it = tunnels.begin(); tunnels.is_object() && it != tunnels.end(); ++it) {
        if (!it->is_string()) continue;
        auto object = server.state().objects.find(it->get<std::string>());
        if (object != server.state().objects.end()) es.tunnels[it.key()] = *object;
    }
    const Json owners = codes.value("SubAccounts", Json::object());
    for (auto it = owners.begin(); owners.is_object() && it != owners.end(); ++it)
        if (it->is_string())
            es.accountOwner[QString::fromStdString(it.key()).toLower()] =
                QString::fromStdString(it->get<std::string>()).toLower();
}
} // namespace

void addDemoStoredFiles(EndpointState &es, const QString &ownerId, int count)
{
    // Newest first an hour apart, from a fixed day so that every run looks the same.
    constexpr qint64 kNewest = 1767225600000LL;
    const QStringList photoNames = {QStringLiteral("harvest"), QStringLiteral("garden-path"), QStringLiteral("写真"),
                                    QStringLiteral("greenhouse"), QStringLiteral("compost")};
    const QStringList documentNames = {QStringLiteral("invoice"), QStringLiteral("отчёт"), QStringLiteral("seed-order"),
                                       QStringLiteral("ملاحظات"), QStringLiteral("watering-plan")};
    for (int i = 0; i < count; ++i) {
        StoredFile f;
        // Ids of their own per owner, the same in every run.
        f.id = QStringLiteral("d0c5f11e-%1-4000-8000-%2")
                   .arg(qChecksum(ownerId.toLower().toUtf8()), 4, 16, QLatin1Char('0'))
                   .arg(i + 1, 12, 10, QLatin1Char('0'));
        f.ownerId = ownerId.toLower();
        f.createdAt = kNewest - qint64(i) * 3600 * 1000;
        const int kind = i % 5;
        if (i == 3) {
            f.name = QStringLiteral("README");
            f.contentType = QStringLiteral("text/plain");
            f.bytes = QByteArrayLiteral("Garden club files.\nPhotos, plans and the seed orders of the season.\n");
        } else if (i == 7) {
            f.name = QStringLiteral("SCAN.PDF");
            f.contentType = QStringLiteral("application/pdf");
            f.bytes = QByteArrayLiteral("%PDF-1.4\n% scanned page\n%%EOF\n");
        } else if (kind == 0 || kind == 2) {
            f.name = QStringLiteral("%1-%2.png").arg(photoNames[(i / 5) % photoNames.size()]).arg(i + 1);
            f.contentType = QStringLiteral("image/png");
            QImage image(240, 160, QImage::Format_RGB32);
            const QColor base = QColor::fromHsv((i * 37) % 360, 120, 220);
            const QColor band = QColor::fromHsv((i * 37 + 140) % 360, 90, 170);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, (x / 30 + y / 40) % 2 ? band : base);
            QBuffer buffer(&f.bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        } else if (kind == 1 || kind == 4) {
            f.name = QStringLiteral("%1-%2.pdf").arg(documentNames[(i / 5) % documentNames.size()]).arg(i + 1);
            f.contentType = QStringLiteral("application/pdf");
            f.bytes = "%PDF-1.4\n" + QByteArray(200 + i * 37, ' ') + "\n%%EOF\n";
        } else {
            f.name = QStringLiteral("notes-%1.txt").arg(i + 1);
            f.contentType = QStringLiteral("text/plain");
            f.bytes = QByteArray(120 + i * 11, 'x');
        }
        es.files[f.id] = f;
    }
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

// The form-template user with its templates, and the web resources (tunnels).
void loadDemoForms(TestServer &server, const QString &dir)
{
    QFile f(QDir(dir).filePath(QStringLiteral("forms.json")));
    if (!f.open(QIODevice::ReadOnly)) return;
    const Json doc = Json::parse(f.readAll().toStdString());
    if (!doc.is_object()) throw std::runtime_error("forms.json is not a JSON object");
    EndpointState &es = endpointState(server);
    es.formTemplateUser = QString::fromStdString(doc.value("FormTemplateUser", std::string())).toLower();
    es.formTemplates = doc.value("Templates", Json::array());
    es.webResources = doc.value("WebResources", Json::array());
}

namespace {
// The demo user's own tunnels, offered beside the other web resources by the
// tile editor's and the forms' tunnel choosers (tile_pickers.json).
void loadTilePickerDemo(TestServer &server, const QString &dir)
{
    const QString name = QDir(dir).filePath(QStringLiteral("tile_pickers.json"));
    const std::optional<Json> seed = readDemoJson(name);
    if (!seed) return;
    const Json resources = seed->is_object() ? seed->value("WebResources", Json::array()) : Json();
    if (!resources.is_array()) throw demoFileError(name, "no list of web resources");
    Json &offered = endpointState(server).webResources;
    if (!offered.is_array()) offered = Json::array();
    for (const Json &r : resources) offered.push_back(r);
}
} // namespace

namespace {
// The server's translations: {language code: {key: text}} (languages.json).
void loadLanguages(TestServer &server, const QString &dir)
{
    const QString name = QDir(dir).filePath(QStringLiteral("languages.json"));
    std::optional<Json> languages = readDemoJson(name);
    if (!languages) return;
    if (!languages->is_object()) throw demoFileError(name, "not a map of languages");
    endpointState(server).languages = std::move(*languages);
}
} // namespace

void loadDemoFiles(TestServer &server, const QString &dir)
{
    loadDemoForms(server, dir);
    addDemoStoredFiles(endpointState(server), QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e01"), 150);
    loadSearchDemo(server, dir);
    loadDemoCodes(server, dir);
    loadAccounts(server, QDir(dir).filePath(QStringLiteral("organisations.json")));
    loadCategories(server, dir);
    loadViews(server, dir);
    loadReactions(server, dir);
    loadLanguages(server, dir);
    loadFileList(server, QDir(dir).filePath(QStringLiteral("avatars.json")));
    loadFileList(server, QDir(dir).filePath(QStringLiteral("files.json")));
    loadAccessEntries(server, QDir(dir).filePath(QStringLiteral("access.json")));
    loadDemoShareCodes(server, QDir(dir).filePath(QStringLiteral("share_codes.json")));
    loadObjectViewsDemo(server, dir, "object_views.json");
    // The demo user's profile: a board of every tile kind and action, profile items, objects in a tile.
    loadObjectViewsDemo(server, dir, "profile.json");
    // After the forms' resources: the demo user's tunnels join them.
    loadTilePickerDemo(server, dir);
}

} // namespace kx::testserver
