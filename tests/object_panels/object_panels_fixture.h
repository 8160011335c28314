#pragma once
// An object's panels as the demo user sees them: the chat screens' fixture
// (demo data on the stand-in server, real store, the channel connected, a
// framed window) with the reaction and file stores open, a fake launcher
// and downloads into the test's folder.
#include "../chat_screen/chat_screen_fixture.h"

#include "endpoint_handlers.h"
#include "helpers/file_helper.h"
#include "platform/launcher.h"
#include "providers/api/endpoint_guid.h"
#include "services/object_reaction_service.h"
#include "views/screens/objects/object_reactions.h"

#include <QAbstractItemModelTester>
#include <QTabBar>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace kxtest {

// "Allotment 14": Mira's, bookmarked, with a comment thread of 12 while its
// CommentCount says 10, and seeded views, likes (Teo's twice) and a dislike.
inline const QString kAllotment = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d503");
inline const QString kAllotmentThread = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5c3");

class ObjectPanelsFixture : public ChatScreenFixture {
protected:
    void SetUp() override
    {
        ChatScreenFixture::SetUp();
        if (HasFatalFailure()) return;
        await(registry().reactions().init());
        launcher = std::make_shared<kx::FakeLauncher>();
        registry().setLauncher(launcher.get());
        downloads = dir.filePath(QStringLiteral("downloads"));
        QDir().mkpath(downloads);
        kx::FileHelper::setDownloadsFolder(downloads);
    }

    void TearDown() override
    {
        kx::FileHelper::setDownloadsFolder({});
        ChatScreenFixture::TearDown();
    }

    kx::testserver::EndpointState &endpoints() { return kx::testserver::endpointState(*server); }

    // Requests the server answered to one endpoint.
    QList<Json> bodiesTo(const char *guid) const
    {
        QList<Json> out;
        for (const auto &r : server->requestsTo(QString::fromLatin1(guid))) out << r.body;
        return out;
    }
    QList<qint64> skipsAsked() const
    {
        QList<qint64> out;
        for (const Json &b : bodiesTo(kx::EndpointGuid::Object::getListReactionRequest))
            out << b.value("Skip", qint64(-1));
        return out;
    }

    // The reactions screen on the route the status row pushes.
    kx::ObjectReactions *openReactions(const QString &objectId, const QString &action = {}, int tab = 0)
    {
        QVariantMap args{{QStringLiteral("ObjectID"), objectId}, {QStringLiteral("Tab"), tab}};
        if (!action.isEmpty()) args.insert(QStringLiteral("Action"), action);
        kx::spawn(navigator->pushNamed(QStringLiteral("reaction"), args));
        QCoreApplication::processEvents();
        return qobject_cast<kx::ObjectReactions *>(navigator->currentPage());
    }

    // A user object on the server, readable by everyone.
    void serverUser(const QString &id, const QString &name)
    {
        kx::testserver::User u(id, name);
        u.object = Json{
            {"ObjectID", kx::ss(id)}, {"ObjectTypeID", kx::ss(QString(kx::ObjectTypes::User))}, {"Name", kx::ss(name)}};
        server->state().addUser(u);
    }
    // An object on the server; `owner` decides who manages its feedback.
    void serverObject(const QString &id, const QString &owner, qint64 enableFeedback, const QString &type = {})
    {
        server->state().objects[kx::ss(id)] = Json{
            {"ObjectID", kx::ss(id)},
            {"ObjectTypeID", kx::ss(type.isEmpty() ? QStringLiteral("0b508c3f-e69e-4ba6-aeb7-ad32597cd20d") : type)},
            {"ObjectOwnerID", kx::ss(owner)},
            {"Name", "Shed"},
            {"Security", "public"},
            {"EnableFeedback", enableFeedback}};
    }

    QString lastToast()
    {
        kx::Overlay *o = kx::Overlay::of(window.get());
        for (int i = 0; o && o->pendingToasts() > 0 && i < 50; ++i) {
            advance(kx::Overlay::kToastMs + 1);
            QCoreApplication::processEvents();
        }
        return toastText();
    }

    std::shared_ptr<kx::FakeLauncher> launcher;
    QString downloads;
};

} // namespace kxtest
