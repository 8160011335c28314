/*
 * Gives tests a team chat whose messages can show files. Set-up empties the process-wide file
 * cache and points it into the test's folder. A test then stores files on the test server, makes
 * pictures in memory, and opens the chat list in a real window. Files should be stored before the
 * list asks for them.
 */
#pragma once
// Chat rows that show files: a file cache in the test's folder, files stored
// on the stand-in server as Bob's in the team chat, pictures to store.
#include "../caches/cache_fixture.h"
#include "endpoint_handlers.h"
#include "helpers/file_cache_manager.h"
#include "platform/navigator.h"
#include "spawn.h"
#include "views/widgets/message/chat_message_delegate.h"
#include "views/widgets/message/message_file.h"
#include "views/widgets/message/message_list_model.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QVBoxLayout>
#include <memory>

namespace kxtest {

class FileRowsFixture : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        // A fatal failure in the base set-up returns from that function alone, so it is asked for
        // here before more is built on it.
        if (HasFatalFailure()) return;
        // The cache manager and the record of downloaded media outlive a test, so both are emptied
        // here and again in TearDown.
        kx::FileCacheManager::reset();
        kx::FileCacheManager::setFolders(dir.filePath(QStringLiteral("files")), dir.filePath(QStringLiteral("index")));
        kx::MessageMedia::downloaded().clear();
    }

    void TearDown() override
    {
        kx::FileCacheManager::reset();
        kx::FileCacheManager::setFolders({}, {});
        kx::MessageMedia::downloaded().clear();
        CacheFixture::TearDown();
    }

    void storeFile(const QString &id, const QString &name, const QByteArray &bytes, qint64 createdAtMs = 0)
    {
        kx::testserver::StoredFile f;
        f.id = id;
        // Owner and chat are fixed. A second call with the same id replaces the first file.
        f.ownerId = kBob;
        f.name = name;
        f.parentId = kTeam;
        f.bytes = bytes;
        f.createdAt = createdAtMs;
        kx::testserver::endpointState(*server).files[f.id] = f;
    }

    // The team chat's list as the chat screen holds it: a page on a navigator
    // in a shown window, opened.
    kx::ChatMessageList *showList(std::unique_ptr<QWidget> &window, kx::MessageListModel *&model)
    {
        // The window is the parent of the navigator and the model, so the pointers handed out are
        // good only while the caller keeps it.
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *navigator = new kx::Navigator(window.get());
        layout->addWidget(navigator);
        model = new kx::MessageListModel(kTeam, window.get());
        auto *view = new kx::ChatMessageList(model);
        navigator->setRouteFactory([](const kx::RouteSettings &) -> QWidget * { return nullptr; });
        kx::RouteSettings route;
        route.name = QStringLiteral("/chat");
        // Starts the push without waiting for it. The open of the model is waited for, after the
        // window is shown.
        kx::spawn(navigator->push(view, route));
        window->show();
        await(model->open());
        return view;
    }

    static QByteArray png(const QColor &color, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(color);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return buffer.data();
    }
};

} // namespace kxtest
