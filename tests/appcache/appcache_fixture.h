#pragma once
// The application cache and the side caches end to end: a real store and a
// real preference file in a temporary folder, the stand-in server on
// loopback with the appcache seed, a keyring in memory, the fake clock and
// the change bus of the process's channel. The object cache is played by a
// small map behind the hooks it will fill.
#include "endpoint_handlers.h"
#include "fixture_base.h"
#include "models/auth_info.h"
#include "models/cache_lookup.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/box_store.h"
#include "platform/preferences.h"
#include "platform/system_toast.h"
#include "providers/api/general_api.h"
#include "providers/ws/change_bus.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/application_service.h"
#include "services/image_service.h"
#include "services/object_cache_access.h"
#include "services/object_reaction_service.h"
#include "services/secret_store.h"
#include "services/store_adapters.h"
#include "test_util.h"

#include <QFile>

#include <map>
#include <memory>

namespace kxtest::appcache {

using kx::Json;
using kx::testserver::TestServer;

inline const QString kMe = QStringLiteral("ab12cd34-0000-4000-8000-0000000000aa");
inline const QString kBob = QStringLiteral("b0b00000-0000-4000-8000-000000000002");
inline const QString kCarol = QStringLiteral("ca201000-0000-4000-8000-000000000003");
inline const QString kMyPost = QStringLiteral("f2000000-0000-4000-8000-000000000001");
inline const QString kBobsPost = QStringLiteral("f3000000-0000-4000-8000-000000000001");
inline const QString kBobsMoments = QStringLiteral("f1000000-0000-4000-8000-000000000001");
inline const QString kLike = QStringLiteral("48f0a854-dc2c-457b-a818-9cb09fa4af99");
inline const QString kView = QStringLiteral("eec55276-78e3-47e6-b06e-3541d366caf5");
// 2025-12-11, a few hours after midnight in every time zone from UTC-5 to UTC+5.
inline constexpr qint64 kNow = 1765432100000LL;

// What the reaction cache asks of the object cache, answered from a map.
class ObjectCacheStandIn : public kx::CacheLookup, public kx::ObjectCacheAccess {
public:
    struct Saved {
        QString id;
        bool notify;
    };
    std::map<QString, kx::ObjectModelPtr> objects;
    std::vector<Saved> saved;
    QStringList lazyLoads;

    kx::ObjectModelPtr object(const QString &id) override
    {
        const auto it = objects.find(id);
        return it == objects.end() ? nullptr : it->second;
    }

    QCoro::Task<> save(kx::ObjectModelPtr o, bool notify) override
    {
        saved.push_back({o->objectID, notify});
        objects[o->objectID] = o;
        co_return;
    }
    QCoro::Task<> getLazyObject(QString id) override
    {
        lazyLoads << id;
        co_return;
    }
};

class AppCacheFixture : public FixtureBase {
protected:
    void SetUp() override
    {
        FixtureBase::SetUp();
        useFakeClock(kNow);
        kx::GeneralAPI::reset();
        kx::Preferences::setFolder(dir.filePath(QStringLiteral("prefs")));
        kx::BoxStore::reset();
        kx::BoxStore::instance().init(dir.filePath(QStringLiteral("store")));
        kx::registerStoreAdapters(kx::BoxStore::instance());
        kx::SecretStore::install(&keyring);
        kx::Registry::instance().setSystemToast(toasts.get());
        kx::CacheLookup::install(&objectCache);
        registry().setObjectCache(&objectCache);

        startServer();
        server->state().load(fixture(QStringLiteral("appcache_seed.json")));
        token = server->state().issueToken(kMe);
        kx::Config::serverName = QStringLiteral("cloud");
        signIn();

        registry().bus().listen(&kx::ChangeBus::changed, &listening,
                                [this](const QString &key, const kx::ChangeValue &) { raised << key; });
    }

    void TearDown() override
    {
        kx::Registry::instance().renew<kx::ApplicationService>();
        kx::Registry::instance().renew<kx::ObjectReactionService>();
        kx::Registry::instance().renew<kx::ImageService>();
        kx::BoxStore::reset();
        kx::GeneralAPI::reset();
        kx::Preferences::reset();
        kx::Preferences::setFolder({});
        FixtureBase::TearDown();
    }

    // Data as after a sign-in: my token and my own object.
    void signIn()
    {
        kx::Data::authInfo()->token = token;
        kx::Data::authInfo()->uid = kMe;
        kx::Data::setUser(kx::ObjectModel::empty(kMe));
    }

    static kx::ApplicationService &app() { return kx::Registry::instance().applicationService(); }
    kx::testserver::EndpointState &es() { return kx::testserver::endpointState(*server); }

    // The preference file as it is on disk.
    QByteArray preferenceFile() const
    {
        QFile f(kx::Preferences::filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Closes the store and opens the settings box again: what a next run reads.
    void reopenStore()
    {
        await(kx::BoxStore::instance().close());
        kx::Registry::instance().renew<kx::ApplicationService>();
        await(app().init());
    }

    int logLinesContaining(const QString &text) const
    {
        int n = 0;
        for (const auto &r : kx::Utils::records()) n += r.message.contains(text) ? 1 : 0;
        return n;
    }

    QString token;
    std::shared_ptr<kx::FakeSystemToast> toasts = std::make_shared<kx::FakeSystemToast>();
    ObjectCacheStandIn objectCache;
    QStringList raised;
    // The context of the fixture's bus connections.
    QObject listening;
};

} // namespace kxtest::appcache
