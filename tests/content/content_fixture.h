/*
 * Puts the app's global services on fakes and temporary folders for one test, then takes them off
 * again. SetUp installs the fakes first, starts the server next, and signs in last, since the
 * token and the port exist only once the server runs. Code under test reaches the recorders
 * through global hooks, and tests then read what they stored, such as seen, sent and
 * toasts->shown. The helpers page() and serverFile() build addresses from the running server and
 * the signed-in user, so they are for use after SetUp.
 */
#pragma once
// Message content end to end: the stand-in server on loopback (its web pages
// let through the preview fence, nothing else local), a real preview store in
// a temporary folder, a signed-in user, the fake clock, the launcher gate with
// a recording launcher behind it, recorded toasts and server log reports, and
// renderers that record what the tables hand them.
#include "endpoint_handlers.h"
#include "fixture_base.h"
#include "helpers/file_cache_manager.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "platform/launcher.h"
#include "platform/system_toast.h"
#include "providers/api/file_api.h"
#include "registry.h"
#include "services/image_service.h"
#include "services/store_adapters.h"
#include "test_util.h"
#include "views/widgets/message/chat_answer_target.h"
#include "views/widgets/message/message_renderers.h"
#include "views/widgets/url_preview/web_fetch.h"
#include "views/widgets/web_view/web_view_pdf.h"
#include "web_pages.h"

#include <QLabel>
#include <QWidget>
#include <memory>
#include <vector>

// GoogleTest finds this by argument-dependent lookup, so it sits in QString's own global
// namespace; inside kxtest::content it would be missed and failures would print raw bytes.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace kxtest::content {

using kx::Json;

inline const QString kMe = QStringLiteral("ab12cd34-0000-4000-8000-0000000000aa");
// 2025-12-11 in the morning, UTC.
inline constexpr qint64 kNow = 1765432100000LL;
// The LL keeps multiples in 64 bits: 30 * kDayMs is 2,592,000,000, more than a 32-bit int holds.
inline constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// Every seam answers a labelled widget and remembers what it was handed.
class RecordingRenderers : public kx::MessageRenderers {
public:
    // Holds copies, so an entry stays readable after the request it came from is gone. An empty
    // drawnId means that no drawn message was given or that its id was empty.
    struct Seen {
        kx::MessageRenderer renderer;
        QString family;
        bool hasAnswers;
        QString drawnId;
    };
    std::vector<Seen> seen;
    bool throwing = false; // every seam fails instead

    // The family names the seam that was called, while the recorded renderer is what the route
    // asked for; comparing the two shows a request sent to the wrong seam.
    QWidget *question(const kx::RendererRequest &r, QWidget *p) override { return make(r, p, "question"); }
    QWidget *picker(const kx::RendererRequest &r, QWidget *p) override { return make(r, p, "picker"); }
    QWidget *form(const kx::RendererRequest &r, QWidget *p) override { return make(r, p, "form"); }
    QWidget *appointment(const kx::RendererRequest &r, QWidget *p) override { return make(r, p, "appointment"); }
    QWidget *placeOrContact(const kx::RendererRequest &r, QWidget *p) override { return make(r, p, "place"); }
    QWidget *file(const kx::RendererRequest &r, QWidget *p) override { return make(r, p, "file"); }
    QWidget *notification(const kx::RendererRequest &r, QWidget *p) override { return make(r, p, "notification"); }
    QWidget *webView(const kx::RendererRequest &r, QWidget *p) override { return make(r, p, "webView"); }

private:
    QWidget *make(const kx::RendererRequest &r, QWidget *parent, const char *family)
    {
        // Thrown before anything is recorded or created, so a failing call leaves no entry in seen
        // and no widget behind.
        if (throwing) throw kx::JsonTypeError("Options", "array", Json("x"));
        seen.push_back({r.route.renderer, QString::fromLatin1(family), r.answers != nullptr,
                        r.drawn ? r.drawn->messageID : QString()});
        auto *w = new QLabel(QString::fromLatin1(family), parent);
        // The object name is the same for every seam, so a test can find the label by it and tell
        // the family from its text.
        w->setObjectName(QStringLiteral("kxSeam"));
        return w;
    }
};

// What the open chat's controller was asked to send.
class RecordingChat : public kx::ChatAnswerTarget {
public:
    struct Sent {
        QString body;
        Json extra;
    };
    std::vector<Sent> sent;
    QString title = QStringLiteral("Team chat");
    QString conversationTitle() const override { return title; }
    void sendMessageOther(const QString &body, const Json &extra) override { sent.push_back({body, extra}); }
};

class ContentFixture : public FixtureBase {
protected:
    void SetUp() override
    {
        FixtureBase::SetUp();
        // Set before the store opens and before anything is saved, so that ages in the tests count
        // from kNow.
        useFakeClock(kNow);
        kx::BoxStore::reset();
        kx::BoxStore::instance().init(dir.filePath(QStringLiteral("store")));
        kx::registerStoreAdapters(kx::BoxStore::instance());
        toasts = std::make_shared<kx::FakeSystemToast>();
        // The registry gets a bare pointer here and for the launcher; the fixture's shared
        // pointers keep both objects alive until TearDown has cleared the registry.
        kx::Registry::instance().setSystemToast(toasts.get());
        launcher = std::make_shared<kx::FakeLauncher>();
        kx::Registry::instance().setLauncher(launcher.get());
        registry().setServerLink(&serverLink);
        renderers = std::make_shared<RecordingRenderers>();
        kx::MessageRenderers::setInstance(renderers);
        kx::FileCacheManager::reset();
        kx::FileCacheManager::setFolders(dir.filePath(QStringLiteral("cache")),
                                         dir.filePath(QStringLiteral("support")));
        kx::WebViewPDF::setDocumentsFolder(dir.filePath(QStringLiteral("documents")));

        startServer();
        server->state().addUser(kx::testserver::User(kMe, QStringLiteral("Ana")));
        token = server->state().issueToken(kMe);
        kx::Data::authInfo()->token = token;
        kx::Data::authInfo()->uid = kMe;
        kx::Data::setUser(kx::ObjectModel::empty(kMe));
        await(kx::Registry::instance().images().init());
        // The pass covers this one host and port, so it has to wait for the server to be
        // listening. Without it, fetches of page() addresses are refused.
        kx::WebFetch::allowLocalForTests(QStringLiteral("127.0.0.1"), server->port());
    }

    void TearDown() override
    {
        kx::WebFetch::reset();
        kx::MessageRenderers::reset();
        // Replaces the image service that was started on this test's store before that store is
        // reset.
        kx::Registry::instance().renew<kx::ImageService>();
        kx::BoxStore::reset();
        kx::FileCacheManager::reset();
        // The folders lie inside this test's temporary directory, so the paths must not carry over
        // to the next test.
        kx::FileCacheManager::setFolders({}, {});
        kx::WebViewPDF::setDocumentsFolder({});
        kx::Registry::instance().setLauncher(nullptr);
        kx::Registry::instance().setSystemToast(nullptr);
        FixtureBase::TearDown();
    }

    QString page(const QString &name) const
    {
        return QStringLiteral("https://127.0.0.1:%1/web/%2").arg(server->port()).arg(name);
    }
    kx::testserver::WebPages &pages() { return kx::testserver::webPages(*server); }
    // Looking up with operator[] adds a zero entry for a page nobody asked for, so check
    // pages().hits.empty() before calling this, not after.
    int hits(const QString &name) { return pages().hits[QStringLiteral("/web/") + name]; }
    QStringList toastTexts() const
    {
        QStringList out;
        for (const auto &t : toasts->shown) out << t.text;
        return out;
    }

    // A file the server holds for me; its address with my token inside.
    QString serverFile(const QString &id, const QByteArray &bytes, const QString &name, const QString &type,
                       bool video = false)
    {
        // Writes straight into the server's state, with no upload. The key is the lower-case id
        // while the address is built from the id as passed; a second call with the same id
        // replaces the file.
        kx::testserver::StoredFile f;
        f.id = id.toLower();
        f.ownerId = kMe;
        f.name = name;
        f.contentType = type;
        f.bytes = bytes;
        kx::testserver::endpointState(*server).files[f.id] = f;
        return video ? kx::FileAPI::instance().getVideoUrl(id) : kx::FileAPI::instance().getFileUrl(id);
    }

    static kx::MessageModelPtr message(Json raw) { return kx::MessageModel::fromJson(std::move(raw)); }

    QString token;
    RecordingServerLink serverLink;
    std::shared_ptr<kx::FakeSystemToast> toasts;
    std::shared_ptr<kx::FakeLauncher> launcher;
    std::shared_ptr<RecordingRenderers> renderers;
};

} // namespace kxtest::content
