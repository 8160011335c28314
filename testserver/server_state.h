#pragma once
// What the stand-in server knows: users and their sign-in tokens, objects,
// named lists, conversations and messages, all in memory. Seeded from JSON
// files; handlers read and change it.
#include <QString>
#include <map>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

namespace kx::testserver {

using Json = nlohmann::ordered_json;

struct User {
    User() = default;
    User(QString id_, QString name_)
        : id(std::move(id_))
        , name(std::move(name_))
    {}

    QString id; // lower-case object id of the user
    QString name;
    QString kavendrixId;
    QString countryCode;
    QString phone;
    QString pin;                    // empty: no PIN set
    Json object = Json::object();   // the user's own object as the server sends it
    std::set<QString> sharedWithMe; // lower-case ids of others' objects shared with the user
};

class ServerState {
public:
    // Seed documents, each optional:
    //   users.json          [ {"UserID", "Name", "KavendrixId", "CountryCode", "PhoneNumber", "PIN", "Object"} ]
    //   objects.json        { objectId: object map }
    //   lists.json          { userId: { listName: [objectId, ...] } }
    //   conversations.json  { conversationId: conversation map }
    //   messages.json       { conversationId: [message map, ...] }
    // Throws std::runtime_error naming the file on unreadable or malformed input.
    void loadDir(const QString &dir);
    // Same shapes under the keys "Users", "Objects", "Lists", "Conversations", "Messages".
    void load(const Json &seed);
    void clear();

    // Users and tokens. The token names the user on every request that needs
    // one; nothing the client sends beside it can choose who acts.
    User &addUser(const User &user);
    User *user(const QString &id);
    User *userByPhone(const QString &countryCode, const QString &phone);
    QString issueToken(const QString &userId); // a fresh random token for the user
    void revokeToken(const QString &token);
    void revokeTokensOf(const QString &userId);
    User *userByToken(const QString &token); // nullptr for an unknown or empty token

    // A member's role in a known conversation ("" when not a member).
    QString roleIn(const QString &conversationId, const QString &userId) const;
    bool isMember(const QString &conversationId, const QString &userId) const;
    // Whether the user may post into the conversation: in a channel only its
    // owners and admins; a conversation the server does not know is not checked.
    bool maySend(const QString &conversationId, const QString &userId) const;

    std::map<QString, User> users;       // by user id
    std::map<QString, QString> tokens;   // token -> user id
    Json objects = Json::object();       // id -> object map
    Json lists = Json::object();         // user id -> list name -> [ids]
    Json conversations = Json::object(); // id -> conversation map
    Json messages = Json::object();      // conversation id -> [message maps]

    // The key pair the cloud stand-in signs media room tokens with and the
    // stand-in media server checks them with; random per run.
    QByteArray mediaApiKey = randomMediaKey(12);
    QByteArray mediaSecret = randomMediaKey(32);
    static QByteArray randomMediaKey(int bytes);
};

} // namespace kx::testserver

namespace kx::testserver {

// The named lists of home and the links tabs, `count` objects each, for
// `userId`: chats, bookmarks, moments, chat and bucket templates, tunnels,
// connected applications, files, shared by and with the user, and contacts
// (people, who become users of the server). Newest first by "UpdatedAt"
// and "CreatedAt", one minute apart before `nowMs`. Ids are the same on
// every run. Lists already there are replaced.
void seedObjectLists(ServerState &st, const QString &userId, int count, qint64 nowMs);

// The activity notification `n` for `userId` at `unixTime`, stored in the
// user's notification conversation (made when missing) and returned: the
// kinds in turn, the demo's people acting on the user's own objects; its id
// is the same on every run.
Json makeNotification(ServerState &st, const QString &userId, int n, qint64 unixTime);
// Notifications 0 .. count-1, seven minutes apart, the newest before `nowMs`.
void seedNotifications(ServerState &st, const QString &userId, int count, qint64 nowMs);
// Two places of `contactId`, one muted and one not, and channels that
// `userId` follows and `contactId` has written into: one under each place,
// and one muted itself under the place that is not.
void seedMutedChats(ServerState &st, const QString &userId, const QString &contactId, qint64 nowMs);

} // namespace kx::testserver
