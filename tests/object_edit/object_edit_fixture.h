/*
 * Puts the create and edit screens on a navigator backed by the test server and gives tests
 * helpers to prepare both sides. The usual order is to set the account switches and seed the
 * server's state, then push a base page with openBase(), then open a screen by route and receive
 * it as a typed pointer. The chosen switches are remembered in the fixture, because the base page
 * can overwrite them and they have to be applied again. Seeding writes straight into the server's
 * state, so it must come before the screen or wall that loads it.
 */
#pragma once
// The create and edit screens in the app's window against the stand-in
// server: the home pages' fixture with the account's switches set per test,
// bucket templates and pin-wall messages on the server.
#include "../objects/home_pages_fixture.h"

#include "models/user_setting.h"
#include "views/screens/objects/object_create.h"
#include "views/screens/objects/object_edit.h"

#include <functional>

namespace kxtest {

// These identify endpoints. Tests pass them to the request counters and to refuse() and allow(),
// so each has to match the id under which the request is really sent, or a count would stay at
// zero.
inline const char *const kNickNameGuid = "F1A58270-08CB-4229-8E89-1BE4EAB1B40E";
inline const char *const kNameTagLineGuid = "8DE031C1-D1FE-43FF-AB23-C6862BDBCBAF";
inline const char *const kDefaultViewGuid = "78CD15C6-733C-4C97-A391-1BEA7A5B023B";
inline const char *const kSetViewGuid = "C2AE057E-6DAE-4DB1-9FE0-72492BCB6A99";
inline const char *const kObjectUpdateGuid = "2E7F6D30-4824-4BF8-BA63-6E141FD34D90";
inline const QString kTemplateGarden = QStringLiteral("e5000000-0000-4000-8000-000000000001");
inline const QString kTemplateRecipes = QStringLiteral("e5000000-0000-4000-8000-000000000002");
inline const QString kTemplateReading = QStringLiteral("e5000000-0000-4000-8000-000000000003");
inline const QString kTagCircle = QStringLiteral("59136550-f727-11ea-ab05-613872f4917c");
inline const QString kTagStar = QStringLiteral("4b70cb90-f727-11ea-bc7f-df94bc6a4321");

class ObjectEditFixture : public HomePagesFixture {
protected:
    void SetUp() override
    {
        // The base setup comes first, since the object cache used below belongs to it. The empty
        // change leaves the switches at their defaults, and the four objects are loaded in advance
        // because tests read them straight from the cache.
        HomePagesFixture::SetUp();
        setFunctions([](kx::AccountFunctions &) {});
        await(objects().getLazyObjects({kGarden, kKitchen, kBobShop, kFriends}));
    }

    // Builds a fresh settings object on each call, so switches that the change does not touch
    // return to their defaults and do not carry over from an earlier call. The callable must not
    // be empty, as it is invoked at once, and it is invoked again later by openBase(), so whatever
    // it captures has to live that long.
    void setFunctions(const std::function<void(kx::AccountFunctions &)> &change)
    {
        functions = change;
        auto settings = std::make_shared<kx::UserSetting>();
        change(settings->accountFunctions);
        kx::Data::setUserSettings(settings);
    }
    // The last change applied, kept so that openBase() can repeat it.
    std::function<void(kx::AccountFunctions &)> functions;

    // Three bucket templates of mine in the server's template list.
    void seedTemplates()
    {
        struct Seed {
            QString id;
            const char *name;
            const char *description;
            QString tag;
            qint64 updatedAt;
            const char *security;
            int visible;
        };
        // The update times fall by 100 from row to row, so the list is stored newest first. Two
        // rows share a tag and only one is visible, which gives filters something to tell apart.
        const Seed seeds[] = {
            {kTemplateGarden, "Garden planner", "Beds and seeds", kTagCircle, 1765430000300, "public", 1},
            {kTemplateRecipes, "Recipe box", "Family dishes", kTagStar, 1765430000200, "private", 0},
            {kTemplateReading, "Reading list", "Books to read", kTagCircle, 1765430000100, "public", 0},
        };
        QStringList ids;
        for (const Seed &t : seeds) {
            Json o = kx::testserver::util::newObject(t.id, QStringLiteral("58990b1b-566c-4c3a-bdb6-0d8e4ba93755"), kMe,
                                                     QString::fromUtf8(t.name));
            o["Description"] = t.description;
            o["Tag"] = kx::ss(t.tag);
            o["UpdatedAt"] = t.updatedAt;
            o["Security"] = t.security;
            o["Visible"] = t.visible;
            o["EnableFeedback"] = 0;
            // Stored under its id, so seeding again replaces the objects and makes no duplicates.
            server->state().objects[kx::ss(t.id)] = o;
            ids << t.id;
        }
        setList("BUCKET_TEMPLATE_LIST", ids);
    }

    kx::ObjectCreateScreen *openCreate(const QVariantMap &args)
    {
        // The push is started without waiting for its result, and the events are processed so that
        // the page is in place when currentPage() is read.
        kx::spawn(navigator->pushNamed(QStringLiteral("/object_create"), args));
        QCoreApplication::processEvents();
        auto *screen = qobject_cast<kx::ObjectCreateScreen *>(navigator->currentPage());
        // A page of another type fails the cast and gives null, as does a template list that does
        // not finish loading in time.
        if (!screen || !waitFor([&] { return !screen->isLoadingTemplates(); })) return nullptr;
        return screen;
    }

    kx::ObjectEditScreen *openEdit(const QString &id, std::optional<bool> editable = std::nullopt)
    {
        QVariantMap args{{QStringLiteral("ObjectID"), id}};
        // The argument is left out when the caller gives none, so that the screen can tell "not
        // stated" from an explicit false.
        if (editable) args.insert(QStringLiteral("Editable"), *editable);
        kx::spawn(navigator->pushNamed(QStringLiteral("/object_edit"), args));
        QCoreApplication::processEvents();
        return qobject_cast<kx::ObjectEditScreen *>(navigator->currentPage());
    }

    // A page below the screens, so that each of them can be popped.
    void openBase()
    {
        kx::spawn(navigator->pushNamed(QStringLiteral("/settings")));
        QCoreApplication::processEvents();
        // The settings page reads the account's settings: the test's switches again.
        waitFor([] { return false; }, 200);
        // Passes the member to a function that assigns to it. Assigning a std::function to itself
        // keeps its target, so the stored change survives.
        setFunctions(functions);
    }

    // Messages of the garden's content conversation on the server, oldest first.
    void seedGardenMessages(const QStringList &bodies, bool withCreatedNotice = true)
    {
        Json messages = Json::array();
        qint64 t = 1765430000000;
        if (withCreatedNotice) {
            Json notice = Json::object();
            notice["MessageID"] = "d3000000-0000-4000-8000-0000000000ff";
            notice["UUID"] = "d3000000-0000-4000-8000-0000000000ff";
            notice["ConversationID"] = kx::ss(kGardenChat);
            notice["SenderID"] = kx::ss(kMe);
            notice["Type"] = "Chat";
            notice["TypeID"] = "28639c8d-0e09-4a43-9dde-c604d4648871";
            notice["Body"] = "created";
            notice["UnixTime"] = t;
            notice["Status"] = "Sent";
            messages.push_back(notice);
        }
        int n = 0;
        for (const QString &body : bodies) {
            ++n;
            // The number is padded to twelve decimal digits, so the second message ends in
            // 000000000002. Decimal digits can never produce the notice's ending in ff.
            const std::string id =
                QStringLiteral("d3000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')).toStdString();
            Json m = Json::object();
            m["MessageID"] = id;
            m["UUID"] = id;
            m["ConversationID"] = kx::ss(kGardenChat);
            m["SenderID"] = kx::ss(kMe);
            m["Type"] = "Chat";
            m["Body"] = kx::ss(body);
            // One second between messages leaves room for a reordered post to take a neighbour's
            // time plus or minus one without meeting another post.
            m["UnixTime"] = t + n * 1000;
            m["Status"] = "Sent";
            messages.push_back(m);
        }
        // Replaces the conversation's whole list, so messages seeded earlier are dropped.
        server->state().messages[kx::ss(kGardenChat)] = messages;
    }
};

} // namespace kxtest
