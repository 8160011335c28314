/*
 * Prepares the process-wide singletons a test needs and puts them back afterwards. SetUp opens the
 * store under the test's own folder, signs the user in, loads the image service, and registers the
 * toasts recorder and the navigator. Tests then seed the server with addFile, build local entries
 * with stored and read the service's list through storedNames. Pages go through showPage, which
 * pushes a route nobody waits for.
 */
#pragma once
// The user's stored files: the files fixture with the store open (the
// recent-files box of the signed-in user), a window with the app's routes,
// and the toasts recorded as "<kind>: <text>".
#include "files_fixture.h"

#include "app_routes.h"
#include "blocs/file/file_bloc.h"
#include "models/file_model.h"
#include "models/object_model.h"
#include "platform/box_store.h"
#include "platform/dialogs.h"
#include "platform/navigator.h"
#include "platform/toasts.h"
#include "services/image_service.h"
#include "services/store_adapters.h"
#include "spawn.h"

#include <QVBoxLayout>
#include <memory>

namespace filestest {

class RecordedToasts : public kx::Toasts {
public:
    QStringList shown;
    void show(const QString &text, const QColor &color, Callback, QWidget *) override
    {
        // The colour is the one sign of a toast's kind that reaches this class, so a toast in a
        // colour of its own is recorded as "other".
        const char *kind = color == successColor ? "success" : color == errorColor ? "error" : "other";
        shown << QString::fromLatin1(kind) + QStringLiteral(": ") + text;
    }
};

class StoredFilesFixture : public FilesFixture {
protected:
    void SetUp() override
    {
        FilesFixture::SetUp();
        kx::BoxStore::reset();
        kx::BoxStore::instance().init(dir.filePath(QStringLiteral("store")));
        kx::registerStoreAdapters(kx::BoxStore::instance());
        kx::Data::setUser(kx::ObjectModel::empty(kUserId));
        // The image service starts last of the data parts: the store is open, its adapters are
        // registered and the user is set before init is awaited.
        kxtest::await(images().init());
        kx::Registry::instance().setToasts(&toasts);
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new kx::Navigator(window.get());
        layout->addWidget(navigator);
        navigator->setRouteFactory(kx::AppRoutes::onGenerateRoute);
        kx::Registry::instance().setNavigator(navigator);
    }
    void TearDown() override
    {
        // Destroying the window also destroys the navigator, its child. The toasts recorder is
        // still registered while pending events run, and is unregistered before it dies with the
        // fixture.
        window.reset();
        QCoreApplication::processEvents();
        kx::Registry::instance().setNavigator(nullptr);
        kx::Registry::instance().setToasts(nullptr);
        kx::Registry::instance().renew<kx::ImageService>();
        kx::BoxStore::reset();
        FilesFixture::TearDown();
    }

    static kx::ImageService &images() { return kx::Registry::instance().images(); }

    // A file of mine on the server, `ageHours` hours before now.
    void addFile(int n, const QString &name, const QByteArray &bytes, int ageHours = 0)
    {
        kx::testserver::StoredFile f;
        f.id = fileId(n);
        f.ownerId = kUserId;
        f.name = name;
        f.contentType = name.endsWith(QLatin1String(".png")) ? QStringLiteral("image/png")
                                                             : QStringLiteral("application/octet-stream");
        f.bytes = bytes;
        // Milliseconds: 2 hours take 7,200,000 off kNow. The cast keeps the product in 64 bits, as
        // 597 hours would already overflow an int.
        f.createdAt = kNow - qint64(ageHours) * 3600 * 1000;
        endpoints().files[f.id] = f;
    }
    // An entry of the recent-files store.
    static kx::FileModel stored(int n, const QString &name, qint64 size = 10, qint64 modified = kNow)
    {
        kx::FileModel f;
        f.fileID = fileId(n);
        f.filePath = name;
        f.size = size;
        f.modifiedDate = modified;
        return f;
    }
    static QStringList names(const QList<kx::ObjectModelPtr> &objects)
    {
        QStringList out;
        for (const auto &o : objects) out << o->name;
        return out;
    }
    static QStringList names(const QList<kx::FileModel> &files)
    {
        QStringList out;
        for (const auto &f : files) out << f.getFileName();
        return out;
    }
    QStringList storedNames()
    {
        // Sorted, so that comparisons don't depend on the order in which the service returns the
        // files.
        QStringList out = names(images().getAllFiles());
        out.sort();
        return out;
    }
    // Shows `page` as the window's only route.
    void showPage(QWidget *page)
    {
        spawnRoute(navigator->push(page, {QStringLiteral("/home"), {}}));
        window->show();
        QCoreApplication::processEvents();
    }
    static void spawnRoute(QCoro::Task<QVariant> task)
    {
        // The task is a parameter, not a capture: parameters move into the coroutine's frame,
        // while captures would die with the temporary lambda at the first suspension.
        kx::spawn([](QCoro::Task<QVariant> t) -> QCoro::Task<> { co_await t; }(std::move(task)));
    }
    kx::DialogLayer *dialog() const { return kx::topDialog(window.get()); }

    RecordedToasts toasts;
    std::unique_ptr<QWidget> window;
    kx::Navigator *navigator = nullptr;
};

} // namespace filestest
