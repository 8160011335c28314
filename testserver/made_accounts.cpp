/*
 * Spreads each entry of a JSON array over the server state (user, stored object, tokens) and the
 * endpoint state (settings, the set of made ids), and gathers the same pieces back on saving. That
 * set decides who is written, so an account loaded here goes out again with the next save. Both
 * directions have to use the same key names, since a key known to one of them alone is lost at the
 * next save.
 */
#include "made_accounts.h"

#include "endpoint_handlers.h"
#include "test_server.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <stdexcept>

namespace kx::testserver {
namespace {

QString fileIn(const QString &dir) { return QDir(dir).filePath(QStringLiteral("accounts.json")); }
std::string stdText(const QString &text) { return text.toStdString(); }
// A missing key and a value that is not a string both give an empty string: a number under
// PhoneNumber reads as no phone.
QString text(const Json &map, const char *key)
{
    auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

void loadMadeAccounts(TestServer &server, const QString &dir)
{
    QFile f(fileIn(dir));
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + f.fileName().toStdString());
    // Without exceptions, bad JSON gives a discarded value. That is no array either, so it ends in
    // the same throw below.
    const Json list = Json::parse(f.readAll().toStdString(), nullptr, false);
    if (!list.is_array()) throw std::runtime_error(f.fileName().toStdString() + ": not a list");
    ServerState &st = server.state();
    EndpointState &es = endpointState(server);
    for (const Json &entry : list) {
        if (!entry.is_object() || text(entry, "UserID").isEmpty()) continue;
        User user;
        // The lowered id keys every store below, and main.cpp lowers an id before it looks a user
        // up.
        user.id = text(entry, "UserID").toLower();
        user.name = text(entry, "Name");
        user.kavendrixId = text(entry, "KavendrixId");
        user.countryCode = text(entry, "CountryCode");
        user.phone = text(entry, "PhoneNumber");
        user.pin = text(entry, "PIN");
        if (auto o = entry.find("Object"); o != entry.end() && o->is_object()) user.object = *o;
        st.addUser(user);
        if (auto o = entry.find("StoredObject"); o != entry.end() && o->is_object()) st.objects[stdText(user.id)] = *o;
        if (auto o = entry.find("Settings"); o != entry.end() && o->is_object()) es.userSettings[user.id] = *o;
        if (auto t = entry.find("Tokens"); t != entry.end() && t->is_array())
            for (const Json &token : *t)
                if (token.is_string()) st.tokens[QString::fromStdString(token.get<std::string>())] = user.id;
        es.madeAccounts.insert(user.id);
    }
}

void saveMadeAccounts(TestServer &server, const QString &dir)
{
    ServerState &st = server.state();
    EndpointState &es = endpointState(server);
    if (es.madeAccounts.empty()) return;
    Json list = Json::array();
    for (const QString &id : es.madeAccounts) {
        const User *user = st.user(id);
        if (!user) continue;
        Json entry = Json::object();
        entry["UserID"] = stdText(user->id);
        entry["Name"] = stdText(user->name);
        entry["KavendrixId"] = stdText(user->kavendrixId);
        entry["CountryCode"] = stdText(user->countryCode);
        entry["PhoneNumber"] = stdText(user->phone);
        entry["PIN"] = stdText(user->pin);
        entry["Object"] = user->object;
        if (auto o = st.objects.find(stdText(id)); o != st.objects.end()) entry["StoredObject"] = *o;
        if (auto it = es.userSettings.find(id); it != es.userSettings.end()) entry["Settings"] = it->second;
        Json tokens = Json::array();
        // The map goes from token to owner, so an account's tokens are found by going through them
        // all.
        for (const auto &[token, owner] : st.tokens)
            if (owner == id) tokens.push_back(stdText(token));
        entry["Tokens"] = std::move(tokens);
        list.push_back(std::move(entry));
    }
    // QSaveFile writes aside and replaces the old file at commit(), so an interrupted save leaves
    // the previous list whole.
    QSaveFile f(fileIn(dir));
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(QByteArray::fromStdString(list.dump(2)));
    f.commit();
}

} // namespace kx::testserver
