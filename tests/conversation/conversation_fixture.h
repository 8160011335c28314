#pragma once
// Conversation details against the stand-in server: the helpers' fixture
// (real store, stand-in server, a shown window with the app's routes) with
// the object seed, where "Team" is a group chat object I own whose
// conversation has me as admin and Bob as editor.
#include "../helpers/helper_fixture.h"

#include "config/config.h"
#include "handler_util.h"
#include "helpers/file_helper.h"
#include "models/conversation_model.h"

namespace kxtest {

class ConversationFixture : public HelperFixture {
protected:
    void SetUp() override
    {
        HelperFixture::SetUp();
        if (HasFatalFailure()) return;
        server->state().load(fixture(QStringLiteral("object_seed.json")));
        downloads = dir.filePath(QStringLiteral("downloads"));
        QDir().mkpath(downloads);
        kx::FileHelper::setDownloadsFolder(downloads);
        uploadUrl = kx::Config::uploadFileUrl;
        kx::Config::uploadFileUrl =
            QStringLiteral("https://") + server->hostAndPort() + QStringLiteral("/CloudServer/file/");
    }

    void TearDown() override
    {
        kx::FileHelper::setDownloadsFolder({});
        kx::Config::uploadFileUrl = uploadUrl;
        HelperFixture::TearDown();
    }

    // The server's record of a conversation.
    Json &serverConversation(const QString &id) { return *kx::testserver::util::findConversation(server->state(), id); }
    static QString who(const QString &id)
    {
        if (id.compare(kMe, Qt::CaseInsensitive) == 0) return QStringLiteral("me");
        if (id.compare(kBob, Qt::CaseInsensitive) == 0) return QStringLiteral("bob");
        if (id.compare(kCarol, Qt::CaseInsensitive) == 0) return QStringLiteral("carol");
        return id;
    }
    // "me=Admin", "bob=Editor" ... in member order.
    QStringList serverRoles(const QString &id)
    {
        using kx::testserver::util::str;
        QStringList out;
        for (const Json &j : serverConversation(id)["Joins"])
            out << who(str(j, "JoinerID")) + QLatin1Char('=') + str(j, "Role");
        return out;
    }
    static QStringList rolesOf(const kx::ConversationModelPtr &c)
    {
        QStringList out;
        if (!c) return {QStringLiteral("<none>")};
        for (const auto &j : c->joiners) out << who(j.joinerID) + QLatin1Char('=') + j.role;
        return out;
    }
    // The newest toast: the queued ones are let run first.
    QString lastToast()
    {
        kx::Overlay *o = kx::Overlay::of(window.get());
        for (int i = 0; o && o->pendingToasts() > 0 && i < 50; ++i) {
            advance(kx::Overlay::kToastMs + 1);
            QCoreApplication::processEvents();
        }
        return toastText();
    }
    // Acts as another user from now on (the server knows the sender by the token).
    void actAs(const QString &userId) { kx::Data::authInfo()->token = server->state().issueToken(userId); }

    QString downloads;
    QString uploadUrl;
};

} // namespace kxtest
