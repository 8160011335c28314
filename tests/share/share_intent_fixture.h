#pragma once
// Shared content and app links against the stand-in server: the share
// fixture (my contacts Bob and Carol, two user groups, the group chat Team,
// a channel, a one-to-one chat) with a fake link service and a fake share
// receiver in the registry, the listener following the receiver, the
// channel connected, and the server's root address known.
#include "share_fixture.h"

#include "config/config.h"
#include "platform/link_service.h"
#include "platform/logger.h"
#include "platform/share_receiver.h"
#include "services/dynamic_links.h"
#include "services/listen_sharing_intent.h"
#include "views/screens/share/receive_share_intent_screen.h"
#include "ws_server.h"

#include <QFile>
#include <QImage>

namespace kxtest {

inline const QString kShareIntentRoot = QStringLiteral("https://app.kavendrix.test/CloudServer/");

class ShareIntentFixture : public ShareFixture {
protected:
    void SetUp() override
    {
        ShareFixture::SetUp();
        if (HasFatalFailure()) return;
        savedRoot = kx::Config::serverRootUrl;
        kx::Config::serverRootUrl = kShareIntentRoot;
        registry().setLinkService(&links);
        registry().setShareReceiver(&receiver);
        kx::DynamicLinks::reset();
        kx::ListenSharingIntent::reset();
        kx::ListenSharingIntent::instance().registerReceiver();
        ASSERT_TRUE(connectAndWait());
    }

    void TearDown() override
    {
        kx::DynamicLinks::reset();
        kx::ListenSharingIntent::reset();
        kx::Config::serverRootUrl = savedRoot;
        ShareFixture::TearDown();
    }

    // A file of `size` bytes in the temporary folder; images are real pictures.
    QString sharedFile(const QString &name, qint64 size = 0, QColor colour = Qt::darkGreen)
    {
        const QString path = dir.filePath(QStringLiteral("shared/") + name);
        QDir().mkpath(dir.filePath(QStringLiteral("shared")));
        if (size == 0 && kx::FileHelper::isImage(name)) {
            QImage image(160, 120, QImage::Format_RGB32);
            image.fill(colour);
            image.save(path);
            return path;
        }
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            f.resize(size > 0 ? size : 64);
            f.close();
        }
        return path;
    }

    // The share screen on top, once its lists are loaded; nullptr when none opens.
    kx::ReceiveShareIntentScreen *shareScreen()
    {
        kx::ReceiveShareIntentScreen *found = nullptr;
        waitFor([&] {
            found = qobject_cast<kx::ReceiveShareIntentScreen *>(navigator->currentPage());
            return found && found->isLoaded() && top() && top()->name() == QLatin1String("share_intent");
        });
        return found && found->isLoaded() ? found : nullptr;
    }

    // Chat messages the server accepted from me, as received (keys in the client's order).
    QList<Json> sentMessages() const
    {
        QList<Json> out;
        for (const auto &a : wsServer->accepted()) out << a.message;
        return out;
    }
    bool waitSent(int count) const
    {
        return waitFor([&] { return wsServer->accepted().size() >= count; });
    }

    // Log lines of at least `level` (3: severe) containing `part`.
    static QStringList logLines(const QString &part)
    {
        QStringList out;
        for (const auto &r : kx::Logger::records())
            if (r.message.contains(part)) out << r.message;
        return out;
    }

    kx::FakeLinkService links;
    kx::FakeShareReceiver receiver;
    QString savedRoot;
};

} // namespace kxtest
