#pragma once
// The object cache end to end: the message and conversation caches' fixture
// (real store, stand-in server on loopback, fake clock) with the object seed
// on the server, the object cache opened for me and wired in as at start-up.
#include "../caches/cache_fixture.h"
#include "../providers/toast_recorder.h"
#include "registry.h"

#include "endpoint_handlers.h"
#include "handler_util.h"
#include "models/cache_lookup.h"
#include "platform/box_store.h"
#include "providers/api/endpoint_guid.h"
#include "services/object_service.h"

namespace kxtest {

inline const QString kGarden = QStringLiteral("b3000000-0000-4000-8000-000000000001");
inline const QString kKitchen = QStringLiteral("b3000000-0000-4000-8000-000000000002");
inline const QString kBobShop = QStringLiteral("b3000000-0000-4000-8000-000000000003");
inline const QString kNews = QStringLiteral("b3000000-0000-4000-8000-000000000004");
inline const QString kFriends = QStringLiteral("b3000000-0000-4000-8000-000000000005");
inline const QString kGardenChat = QStringLiteral("c3000000-0000-4000-8000-000000000001");
inline const QString kGardenMessage = QStringLiteral("d3000000-0000-4000-8000-000000000001");

class ObjectFixture : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        server->state().load(fixture(QStringLiteral("object_seed.json")));
        wireApp();
        await(objects().init());
        toasts = ToastRecorder::install([this](const QString &t) { shown << t; });
        kx::ChangeBus &bus = registry().bus();
        bus.listen(&kx::ChangeBus::objectChanged, &listening, [this](const std::shared_ptr<kx::ObjectModel> &o) {
            events << QStringLiteral("object:") + (o ? o->objectID : QString());
        });
        bus.listen(&kx::ChangeBus::listChanged, &listening,
                   [this](const QString &name) { events << QStringLiteral("list:") + name; });
    }

    void TearDown() override { CacheFixture::TearDown(); }

    static kx::ObjectService &objects() { return kx::Registry::instance().objects(); }

    // The server's record of an object.
    Json &onServer(const QString &id) { return *kx::testserver::util::findObject(server->state(), id); }

    // Closes the store and opens the caches again: what is read now comes from disk.
    void reopenFromDisk()
    {
        await(kx::BoxStore::instance().close());
        kx::Registry::instance().renew<kx::ObjectService>();
        kx::Registry::instance().renew<kx::ConversationService>();
        await(objects().init());
        await(conversations().init());
    }

    qsizetype requestCount(const char *guid) const { return server->requestsTo(QString::fromLatin1(guid)).size(); }
    Json lastBody(const char *guid) const { return server->requestsTo(QString::fromLatin1(guid)).last().body; }

    static QStringList idsOf(const kx::ObjectModelList &list)
    {
        QStringList out;
        for (const auto &o : list) out << (o ? o->objectID : QStringLiteral("<none>"));
        return out;
    }

    std::shared_ptr<ToastRecorder> toasts;
    QStringList shown;
    QStringList events;
};

} // namespace kxtest
