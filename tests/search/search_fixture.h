#pragma once
// The search end to end: the object cache's fixture (real store, stand-in
// server on loopback, fake clock) with the two service receivers of saved
// searches and suggestions known to the server, and helpers that seed
// public objects in search groups and service messages.
#include "../objects/object_fixture.h"

#include "config/config.h"
#include "server_state.h"

namespace kxtest {

inline const char *const kSearchGuid = "7A58A46F-2558-45D6-B67A-3B8C261311F0";
inline const char *const kLoadMessagesGuid = "BC090A68-383F-4424-82B0-A373698A8585";
inline const char *const kSavedSearchType = "949d62ed-e406-477f-ad26-9e5797cffcee";
inline const char *const kSuggestionType = "66e4bfd5-6057-4a5b-90ef-437da14089cc";

class SearchFixture : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        auto &es = kx::testserver::endpointState(*server);
        for (const QString &receiver :
             {kx::Config::saveSearchMessageReceiverId, kx::Config::suggestionSearchMessageReceiverId}) {
            kx::testserver::User u;
            u.id = receiver;
            u.name = QStringLiteral("Service");
            server->state().addUser(u);
            es.serviceReceivers.insert(receiver.toLower());
        }
    }

    // `count` public objects named "<name> NNN", ids "5e000000-...-NNN", in
    // the groups `groupsOf(i)` gives (an empty list: in none).
    void seedPublic(int count, const QString &name, const std::function<QStringList(int)> &groupsOf)
    {
        for (int i = 0; i < count; ++i) {
            const QString id = publicId(i);
            Json o = {{"ObjectID", kx::ss(id)},
                      {"ObjectTypeID", "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d"},
                      {"ObjectOwnerID", kx::ss(kBob)},
                      {"Name", kx::ss(name + QStringLiteral(" %1").arg(i, 3, 10, QLatin1Char('0')))},
                      {"Security", "public"},
                      {"Visible", 1}};
            Json groups = Json::array();
            for (const QString &g : groupsOf(i)) groups.push_back(kx::ss(g));
            o["SearchGroups"] = groups;
            server->state().objects[id.toStdString()] = o;
        }
    }
    static QString publicId(int i)
    {
        return QStringLiteral("5e000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
    }

    // A message of a service conversation with me, as the server keeps it.
    QString seedServiceMessage(const QString &receiver, const QString &sender, const QString &typeId,
                               const QString &body, const Json &option, int notify, int n)
    {
        Json &conversation = kx::testserver::util::p2pConversation(server->state(), kMe, receiver);
        const std::string cid = conversation["ConversationID"];
        const QString mid = QStringLiteral("5f000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
        Json m = {{"MessageID", kx::ss(mid)}, {"UUID", kx::ss(mid)},
                  {"Type", "Chat"},           {"BodyType", "Text"},
                  {"Body", kx::ss(body)},     {"SenderID", kx::ss(sender)},
                  {"ConversationID", cid},    {"UnixTime", kNow - 1000000 + n * 1000},
                  {"TypeID", kx::ss(typeId)}, {"SearchOption", option}};
        if (notify >= 0) m["Notify"] = notify;
        Json &list = server->state().messages[cid];
        if (!list.is_array()) list = Json::array();
        list.push_back(m);
        return QString::fromStdString(cid);
    }

    // Connected as the app connects, so that what waits offline is sent
    // again at the next connection.
    bool connectLive()
    {
        const int before = int(wsServer->welcomes().size());
        channel().connect(true);
        return waitFor([&] { return int(wsServer->welcomes().size()) > before; });
    }

    qsizetype searchRequests() const { return server->requestsTo(QString::fromLatin1(kSearchGuid)).size(); }
    qsizetype loadRequests() const { return server->requestsTo(QString::fromLatin1(kLoadMessagesGuid)).size(); }
};

} // namespace kxtest
