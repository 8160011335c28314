#pragma once
// Server events end to end: the object cache's fixture (real store, stand-in
// server on loopback, the process's WebSocket channel) with the server-event
// dispatch installed on the channel, the app's route table on an offscreen
// navigator, and a record of every change-bus event.
#include "../objects/object_fixture.h"

#include "helpers/navigator_history.h"
#include "app_routes.h"
#include "helpers/routes.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "server_events.h"
#include "services/message_server_handler.h"
#include "views/screens/placeholder_screen.h"
#include "views/server_event_screens.h"
#include "spawn.h"
#include "registry.h"

#include <QVBoxLayout>

namespace kxtest {

namespace SE = kx::testserver::ServerEvents;
using kx::testserver::ServerEvent;

// The app's screens, recording what the dispatch asked of the device services.
class RecordingTargets : public kx::ServerEventScreens {
public:
    QStringList calls;
    void switchLiveLocationTracking(bool on) override
    {
        calls << (on ? QStringLiteral("live:on") : QStringLiteral("live:off"));
    }
};

class DispatchFixture : public ObjectFixture {
public:
    // For the table of cases, which lives outside the fixture.
    using CacheFixture::chatFrame;
    using CacheFixture::conversations;
    using CacheFixture::messages;
    using CacheFixture::push;
    using CacheFixture::server;
    using CacheFixture::waitFor;
    using ObjectFixture::objects;
    using ObjectFixture::onServer;
    using ObjectFixture::reopenFromDisk;
    using ObjectFixture::shown;

    void SetUp() override
    {
        ObjectFixture::SetUp();
        // The dispatch is wired in (ObjectFixture wires the app).
        registry().bus().listen(
            &kx::ChangeBus::changed, &listening, [this](const QString &key, const kx::ChangeValue &value) {
                // The open chat list announces each of its own changes: what
                // it shows is checked where it matters, not as a dispatch result.
                if (key == kx::ObjectEventId::KeyChatListChanged) return;
                QString text;
                if (const auto *o = std::get_if<std::shared_ptr<kx::ObjectModel>>(&value)) {
                    text = *o ? (*o)->objectID : QStringLiteral("<none>");
                    lastObject = *o;
                } else if (const auto *c = std::get_if<std::shared_ptr<kx::ConversationModel>>(&value)) {
                    text = *c ? (*c)->id : QStringLiteral("<none>");
                } else if (const auto *s = std::get_if<QString>(&value)) {
                    text = *s;
                }
                bus << key + QLatin1Char(' ') + text;
            });
        countHandledFrames();

        window = std::make_unique<QWidget>();
        window->resize(480, 640);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new kx::Navigator(window.get());
        layout->addWidget(navigator);
        kx::NavigatorHistory::reset();
        navigator->addObserver(&kx::NavigatorHistory::instance());
        navigator->setRouteFactory(&kx::AppRoutes::onGenerateRoute);
        kx::Registry::instance().setNavigator(navigator);
        kx::spawn(navigator->pushNamed(QStringLiteral("/home")));
        window->show();
        QCoreApplication::processEvents();

        // What the client holds before the events: its chat list (Team and
        // News), the Garden, Bob and Team's conversation.
        await(objects().getLazyChatList(true));
        await(objects().getLazyObject(kGarden));
        await(objects().getLazyObject(kBob));
        ASSERT_TRUE(await(conversations().serverGetConversation(kTeam)));
        // The server knows whose socket it is from the welcome's token.
        channel().connect(true);
        ASSERT_TRUE(waitFor([&] { return !wsServer->welcomes().isEmpty(); }));
        bus.clear();
        events.clear();
        server->clearRequests();
    }

    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
        kx::Registry::instance().setNavigator(nullptr);
        kx::NavigatorHistory::reset();
        ObjectFixture::TearDown();
    }

    // Pushes the event to me and waits until the channel has handled its frame.
    bool pushEvent(const ServerEvent &event) { return push(event.toJson(kNow)); }

    static QString ev(const char *key, const QString &value)
    {
        return QString::fromLatin1(key) + QLatin1Char(' ') + value;
    }

    QString topRoute() const
    {
        auto route = navigator->currentRoute();
        return route ? route->name() : QString();
    }
    QVariantMap topArguments() const
    {
        auto route = navigator->currentRoute();
        return route ? route->arguments().toMap() : QVariantMap();
    }
    int routesNamed(const QString &name) const
    {
        int n = 0;
        for (const auto &r : navigator->routes())
            if (r->name() == name) ++n;
        return n;
    }
    kx::PlaceholderScreen *topPlaceholder() const
    {
        return qobject_cast<kx::PlaceholderScreen *>(navigator->currentPage());
    }

    QStringList bus;
    kx::ObjectModelPtr lastObject;
    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
};

} // namespace kxtest
