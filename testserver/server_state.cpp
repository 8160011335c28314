/*
 * Keeps the test server's data in memory: users and tokens in maps, and objects, lists,
 * conversations and messages as JSON objects keyed by lower-case id. loadDir gathers seed files
 * into one JSON object and load merges that into the state, users first, because later steps copy
 * user data into the objects. Lookups lower the ids they are given, so callers may pass either
 * case. Tokens lead to a user id, which is looked up afresh on each use.
 */
#include "server_state.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <stdexcept>

namespace kx::testserver {
namespace {

// A missing or null key gives an empty string, but another type throws: a "PIN" of 1234 without
// quotes stops the load.
QString stateText(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return {};
    if (!it->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}

// Merges one level deep: a key that is already there has its whole value replaced. Keys are
// lowered on the way in, because the lookups search by lower-case id; null counts as an absent
// section.
void mergeObject(Json &into, const Json &from, const char *what)
{
    if (from.is_null()) return;
    if (!from.is_object()) throw std::runtime_error(std::string(what) + " is not a JSON object");
    for (auto it = from.begin(); it != from.end(); ++it)
        into[QString::fromStdString(it.key()).toLower().toStdString()] = it.value();
}

} // namespace

// load() merges into what is there, so clear first when the state should hold nothing but the new
// seed.
void ServerState::clear()
{
    users.clear();
    tokens.clear();
    objects = Json::object();
    lists = Json::object();
    conversations = Json::object();
    messages = Json::object();
}

// Throws std::runtime_error on a section of the wrong type; what was merged before the throw stays
// in the state.
void ServerState::load(const Json &seed)
{
    if (!seed.is_object()) throw std::runtime_error("seed is not a JSON object");
    if (auto it = seed.find("Users"); it != seed.end() && !it->is_null()) {
        if (!it->is_array()) throw std::runtime_error("\"Users\" is not a list");
        for (const auto &u : *it) {
            if (!u.is_object()) throw std::runtime_error("a user is not a JSON object");
            User user;
            user.id = stateText(u, "UserID").toLower();
            if (user.id.isEmpty()) throw std::runtime_error("a user has no \"UserID\"");
            user.name = stateText(u, "Name");
            user.kavendrixId = stateText(u, "KavendrixId");
            user.countryCode = stateText(u, "CountryCode");
            user.phone = stateText(u, "PhoneNumber");
            user.pin = stateText(u, "PIN");
            if (auto o = u.find("Object"); o != u.end() && o->is_object()) user.object = *o;
            addUser(user);
        }
    }
    // A missing section yields a static null, which mergeObject skips. It is static because the
    // lambda returns a reference that must outlive the call.
    auto section = [&](const char *key) -> const Json & {
        static const Json none;
        auto it = seed.find(key);
        return it == seed.end() ? none : *it;
    };
    mergeObject(objects, section("Objects"), "\"Objects\"");
    // A person's object carries their public id, as the service sends it.
    for (const auto &[id, user] : users) {
        // Runs after the objects are merged, so it also reaches objects that were just seeded. An
        // id the object already carries is kept.
        auto it = objects.find(id.toStdString());
        if (it != objects.end() && it->is_object() && !it->contains("KavendrixId") && !user.kavendrixId.isEmpty())
            (*it)["KavendrixId"] = user.kavendrixId.toStdString();
    }
    mergeObject(lists, section("Lists"), "\"Lists\"");
    mergeObject(conversations, section("Conversations"), "\"Conversations\"");
    mergeObject(messages, section("Messages"), "\"Messages\"");
    // A seeded channel counts its members as its subscribers.
    for (auto it = conversations.begin(); it != conversations.end(); ++it) {
        if (!it->is_object() || it->value("Type", std::string()) != "channel") continue;
        auto object = objects.find(it.key());
        auto joins = it->find("Joins");
        // A count given in the seed wins over the derived one. Otherwise a channel with three
        // joins gets 3, and one without a "Joins" list gets 0.
        if (object == objects.end() || !object->is_object() || object->contains("SubscribeCount")) continue;
        (*object)["SubscribeCount"] = joins != it->end() && joins->is_array() ? joins->size() : 0;
    }
}

void ServerState::loadDir(const QString &dir)
{
    static const std::pair<const char *, const char *> files[] = {{"users.json", "Users"},
                                                                  {"objects.json", "Objects"},
                                                                  {"lists.json", "Lists"},
                                                                  {"conversations.json", "Conversations"},
                                                                  {"messages.json", "Messages"}};
    Json seed = Json::object();
    for (const auto &[file, key] : files) {
        QFile f(QDir(dir).filePath(QString::fromLatin1(file)));
        // Each file is optional; one that exists but cannot be opened or parsed stops the load
        // with its name in the error.
        if (!f.exists()) continue;
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + f.fileName().toStdString());
        try {
            seed[key] = Json::parse(f.readAll().toStdString());
        } catch (const Json::exception &e) {
            throw std::runtime_error(f.fileName().toStdString() + ": " + e.what());
        }
    }
    try {
        load(seed);
    } catch (const std::exception &e) {
        throw std::runtime_error(dir.toStdString() + ": " + e.what());
    }
}

// Adds the user or replaces the one with the same id. The object gets its id, name and public id
// only where those keys are missing, so seeded values win. The returned reference is to the stored
// user, and changes through it last.
User &ServerState::addUser(const User &user)
{
    User &u = users[user.id.toLower()];
    u = user;
    u.id = user.id.toLower();
    if (!u.object.contains("ObjectID")) u.object["ObjectID"] = u.id.toStdString();
    if (!u.object.contains("Name")) u.object["Name"] = u.name.toStdString();
    if (!u.object.contains("KavendrixId") && !u.kavendrixId.isEmpty())
        u.object["KavendrixId"] = u.kavendrixId.toStdString();
    return u;
}

// Returns a pointer into users, or null for an unknown id; clear() makes it invalid.
User *ServerState::user(const QString &id)
{
    auto it = users.find(id.toLower());
    return it == users.end() ? nullptr : &it->second;
}

User *ServerState::userByPhone(const QString &countryCode, const QString &phone)
{
    // Both parts must match exactly, as no spaces or leading signs are normalised.
    for (auto &[id, u] : users)
        if (u.countryCode == countryCode && u.phone == phone) return &u;
    return nullptr;
}

QString ServerState::issueToken(const QString &userId)
{
    QByteArray raw(32, Qt::Uninitialized);
    // fillRange counts in 32-bit words, so 32 bytes are 8 words and the token is 64 hex digits.
    // Earlier tokens of the user stay valid.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
    const QString token = QString::fromLatin1(raw.toHex());
    tokens[token] = userId.toLower();
    return token;
}

void ServerState::revokeToken(const QString &token) { tokens.erase(token); }

void ServerState::revokeTokensOf(const QString &userId)
{
    // erase returns the next iterator, so the loop advances by itself only past entries it keeps.
    for (auto it = tokens.begin(); it != tokens.end();) {
        if (it->second == userId.toLower())
            it = tokens.erase(it);
        else
            ++it;
    }
}

User *ServerState::userByToken(const QString &token)
{
    if (token.isEmpty()) return nullptr;
    auto it = tokens.find(token);
    // Going through user() gives null when the token's user no longer exists.
    return it == tokens.end() ? nullptr : user(it->second);
}

} // namespace kx::testserver

namespace kx::testserver {

// The result is URL-safe base64 without padding, so it is longer than the byte count: 16 bytes
// give 22 characters.
QByteArray ServerState::randomMediaKey(int bytes)
{
    QByteArray raw(bytes, '\0');
    for (char &c : raw) c = char(QRandomGenerator::system()->bounded(256));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The first join with this user decides, compared without regard to case. A join without a text
// "Role" counts as "Member"; an empty result means no join was found, which isMember relies on.
// Malformed joins are skipped.
QString ServerState::roleIn(const QString &conversationId, const QString &userId) const
{
    auto it = conversations.find(conversationId.toLower().toStdString());
    if (it == conversations.end() || !it->is_object()) return {};
    auto joins = it->find("Joins");
    if (joins == it->end() || !joins->is_array()) return {};
    for (const auto &j : *joins) {
        if (!j.is_object()) continue;
        auto id = j.find("JoinerID");
        if (id == j.end() || !id->is_string()) continue;
        if (QString::fromStdString(id->get<std::string>()).compare(userId, Qt::CaseInsensitive) != 0) continue;
        auto role = j.find("Role");
        return role != j.end() && role->is_string() ? QString::fromStdString(role->get<std::string>())
                                                    : QStringLiteral("Member");
    }
    return {};
}

bool ServerState::isMember(const QString &conversationId, const QString &userId) const
{
    return !roleIn(conversationId, userId).isEmpty();
}

// Restricts channels alone, to Owner and Admin. For an unknown conversation or another type it
// returns true without looking at the joins, so membership is a separate question for isMember.
bool ServerState::maySend(const QString &conversationId, const QString &userId) const
{
    auto it = conversations.find(conversationId.toLower().toStdString());
    if (it == conversations.end() || !it->is_object()) return true;
    auto type = it->find("Type");
    const bool channel = type != it->end() && type->is_string() && type->get<std::string>() == "channel";
    if (!channel) return true;
    const QString role = roleIn(conversationId, userId);
    return role.compare(QLatin1String("Owner"), Qt::CaseInsensitive) == 0
           || role.compare(QLatin1String("Admin"), Qt::CaseInsensitive) == 0;
}

} // namespace kx::testserver
