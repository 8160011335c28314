#pragma once
// The home pages over real lists: the object fixture (stand-in server on
// loopback, real store) with the app's routes in a window, and the lists of
// the signed-in user set on the server per test.
#include "object_fixture.h"

#include "../common/screenshots.h"
#include "models/data.h"
#include "models/object_model.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/overlay.h"
#include "platform/view_sheets.h"
#include "routed_window.h"
#include "server_state.h"
#include "views/screens/home_screen.h"
#include "views/widgets/map/object_map_body.h"

#include <QTest>

namespace kxtest {

inline const char *const kListsGuid = "68123E4E-00CF-4766-887E-D73148DB2060";
inline const char *const kCreateGuid = "6DC171BB-0D56-4B83-837D-CE4612C9A094";
inline const char *const kAddMembersGuid = "A783F29F-A44F-4C8D-9F9B-A84ACF02EA83";
inline const char *const kSubscribeGuid = "143DC936-79EC-43A1-916A-C2D80867CF23";
inline const char *const kCopyGuid = "6B9231B1-A647-40D5-9E1F-250697522A5D";

// A map body that only keeps what it was given.
class RecordingMapBody : public kx::ObjectMapBody {
public:
    using ObjectMapBody::ObjectMapBody;
    void setObjects(const QList<kx::ObjectModelPtr> &objects, bool) override { shown = objects; }
    QList<kx::ObjectModelPtr> shown;
};
class MapSheets : public kx::ViewSheets {
public:
    kx::ObjectMapBody *makeObjectMap(QWidget *parent) override { return new RecordingMapBody(parent); }
};

class HomePagesFixture : public ObjectFixture {
protected:
    void SetUp() override
    {
        ObjectFixture::SetUp();
        navigator = openRoutedWindow(window, false);
    }

    void TearDown() override
    {
        closeRoutedWindow(window, navigator, false);
        ObjectFixture::TearDown();
    }

    template <typename Page>
    Page *openPage(const char *route)
    {
        kx::spawn(navigator->pushNamed(QString::fromLatin1(route)));
        QCoreApplication::processEvents();
        auto *home = qobject_cast<kx::HomeScreen *>(navigator->currentPage());
        return home ? qobject_cast<Page *>(home->currentPageWidget()) : nullptr;
    }

    kx::RoutePtr top() const { return navigator->currentRoute(); }

    // The list `name` of `user` (me by default) on the server, with its named groups.
    void setList(const char *name, const QStringList &ids, const Json &groups = Json(), const QString &user = kMe)
    {
        Json list = Json::array();
        for (const QString &id : ids) list.push_back(kx::ss(id));
        Json &mine = server->state().lists[kx::ss(user)];
        mine[name] = list;
        if (groups.is_null())
            mine.erase(std::string(name) + ".Groups");
        else
            mine[std::string(name) + ".Groups"] = groups;
    }

    // Requests to the list endpoint for list `name`.
    qsizetype listRequests(const char *name) const
    {
        qsizetype n = 0;
        for (const auto &r : server->requestsTo(QString::fromLatin1(kListsGuid)))
            if (r.body.value("ListName", std::string()) == name) ++n;
        return n;
    }

    void refuse(const char *guid, const QString &why = QStringLiteral("Not now"))
    {
        kx::testserver::endpointState(*server).refuse[QString::fromLatin1(guid)] = why;
    }
    void allow(const char *guid) { kx::testserver::endpointState(*server).refuse.erase(QString::fromLatin1(guid)); }

    // Lets every toast shown or waiting go.
    void clearToasts()
    {
        kx::Overlay *o = kx::Overlay::of(window.get());
        for (int i = 0; o && (o->currentToast() || o->pendingToasts() > 0) && i < 50; ++i) {
            advance(kx::Overlay::kToastMs + 1);
            QCoreApplication::processEvents();
        }
    }

    // Every toast the window shows from now until its queue is empty, in order.
    QStringList toasts()
    {
        QStringList out;
        kx::Overlay *o = kx::Overlay::of(window.get());
        const QWidget *last = nullptr;
        for (int i = 0; o && i < 50; ++i) {
            QCoreApplication::processEvents();
            if (o->currentToast() && o->currentToast() != last) {
                last = o->currentToast();
                out << o->currentToast()->text();
            }
            if (o->pendingToasts() == 0) break;
            advance(kx::Overlay::kToastMs + 1);
        }
        return out;
    }

    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
};

} // namespace kxtest
