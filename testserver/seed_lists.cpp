/*
 * Fills one user's object lists with generated entries, count of them for each list in the seeds
 * table. Ids are name-based UUIDs built from the user, list and index, so a second run for the
 * same user gives the same ids and overwrites those entries. People are stored through addUser,
 * other objects in st.objects, and the lists themselves hold nothing but ids.
 */
#include "handler_util.h"
#include "server_state.h"

#include <QUuid>

namespace kx::testserver {

using namespace util;

void seedObjectLists(ServerState &st, const QString &userId, int count, qint64 nowMs)
{
    struct ListSeed {
        const char *list;
        const char *type;
        const char *name;
        // False gives the entry to friendId and makes it public; a contact then becomes its own
        // owner.
        bool own;
    };
    static const ListSeed seeds[] = {
        {"CHAT_LIST", "24c0c6ac-101b-460c-b34d-3de1163f2058", "Group", true},
        {"BOOKMARK_LIST", "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d", "Bookmark", true},
        {"MOMENT_LIST", "7d4d8b5d-27ed-4e69-a31a-803111c2dfc2", "Moment", true},
        {"TEMPLATE_LIST", "3b22c714-ce66-491d-a9b5-d38bf13240db", "Chat template", true},
        {"BUCKET_TEMPLATE_LIST", "58990b1b-566c-4c3a-bdb6-0d8e4ba93755", "Bucket template", true},
        {"TUNNEL_LIST", "f8d5566e-ce54-4892-9722-e02914736666", "Tunnel", true},
        {"APP_CONNECTS", "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d", "Application", true},
        {"FILES", "4030e8d9-c696-4836-962f-6e13955832e0", "File", true},
        {"SHARED_ITEM", "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d", "Shared", true},
        {"SHARED_WITH_ME", "0b508c3f-e69e-4ba6-aeb7-ad32597cd20d", "From a friend", false},
        {"CONTACT_LIST", "d3dcc4c3-45e9-4160-bed4-a36be214471d", "Person", false},
    };
    static const QUuid ns(QStringLiteral("{5d0f3c2e-8a41-4b7e-9c6d-2f1e0a9b8c77}"));
    const QString owner = userId.toLower();
    // Someone else who shares with the user; public so the user may read it.
    const QString friendId = QUuid::createUuidV5(ns, owner + QStringLiteral("/friend")).toString(QUuid::WithoutBraces);
    // Held by reference across the loop, which writes to st.objects and st.users. Lists of this
    // user that are not in seeds stay as they were.
    Json &lists = st.lists[s(owner)];
    if (!lists.is_object()) lists = Json::object();
    for (const ListSeed &seed : seeds) {
        Json ids = Json::array();
        for (int i = 0; i < count; ++i) {
            const QString list = QString::fromLatin1(seed.list);
            const QString id =
                QUuid::createUuidV5(ns, owner + QLatin1Char('/') + list + QLatin1Char('/') + QString::number(i))
                    .toString(QUuid::WithoutBraces);
            // Numbers start at 1 and are padded to three digits: i = 0 gives "Group 001".
            const QString name =
                QStringLiteral("%1 %2").arg(QLatin1String(seed.name)).arg(i + 1, 3, 10, QLatin1Char('0'));
            Json o = newObject(id, QString::fromLatin1(seed.type), seed.own ? owner : friendId, name);
            // Entry i is i minutes old, so i = 3 lies 180000 ms before nowMs and a list starts
            // with its newest entry.
            o["CreatedAt"] = nowMs - qint64(i) * 60000;
            o["UpdatedAt"] = nowMs - qint64(i) * 60000;
            o["SortOrder"] = 0;
            o["BookmarkOrder"] = list == QLatin1String("BOOKMARK_LIST") ? nowMs - qint64(i) * 60000 : 0;
            if (!seed.own) o["Security"] = "public";
            if (list == QLatin1String("CONTACT_LIST")) {
                o["ObjectOwnerID"] = s(id);
                // addUser fills in a minimal object of its own; the full one then replaces it
                // through the returned reference.
                User &u = st.addUser(User(id, name));
                u.object = o;
            } else {
                st.objects[s(id)] = std::move(o);
            }
            ids.push_back(s(id));
        }
        lists[seed.list] = std::move(ids);
    }
}

} // namespace kx::testserver
