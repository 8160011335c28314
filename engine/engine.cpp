#include "engine.h"

#include "app_entry.h"
#include "startup_mark.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QLibrary>
#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <vector>

namespace kx::engine {

QString Project::resolve(const QString &path)
{
    if (QDir::isAbsolutePath(path)) return path;
    return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(path));
}

namespace {
// Fires once, after the watched widget's next paint has been handled.
class FrameWatcher : public QObject {
public:
    FrameWatcher(QWidget *w, std::function<void()> cb)
        : QObject(w)
        , m_cb(std::move(cb))
    {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && m_cb) {
            auto cb = std::move(m_cb);
            m_cb = nullptr;
            QMetaObject::invokeMethod(
                this,
                [this, cb] {
                    cb();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_cb;
};

std::unique_ptr<ViewController> fail(QString *error, const QString &why)
{
    std::fputs("Failed to create view controller.\n", stderr);
    std::fflush(stderr);
    if (error) *error = why;
    return nullptr;
}
} // namespace

std::unique_ptr<ViewController> ViewController::create(const Project &project, int width, int height, QString *error)
{
    const QString appLibrary = Project::resolve(project.appLibraryPath);
    // Only an existing file: QLibrary would otherwise search the system's paths.
    if (!QFileInfo(appLibrary).isFile()) return fail(error, QStringLiteral("no app library at ") + appLibrary);
    auto lib = std::make_unique<QLibrary>(appLibrary);
    if (!lib->load()) return fail(error, lib->errorString());
    startupMark("app library");
    auto entry = reinterpret_cast<KxAppCreateView>(lib->resolve(KX_APP_ENTRY_SYMBOL));
    if (!entry) return fail(error, QStringLiteral("app library has no entry point"));

    // The app finds its assets beside its library.
    const QByteArray data = QFileInfo(appLibrary).absolutePath().toUtf8();
    std::vector<QByteArray> args;
    for (const QString &a : project.arguments) args.push_back(a.toUtf8());
    std::vector<const char *> argv;
    for (const QByteArray &a : args) argv.push_back(a.constData());
    const KxAppContext ctx{data.constData(), int(argv.size()), argv.data()};

    QWidget *view = entry(&ctx);
    if (!view) return fail(error, QStringLiteral("app returned no view"));
    view->resize(width, height);
    std::unique_ptr<ViewController> vc(new ViewController);
    vc->m_library = std::move(lib);
    vc->m_view = view;
    return vc;
}

void ViewController::setNextFrameCallback(std::function<void()> callback)
{
    if (m_view) new FrameWatcher(m_view, std::move(callback));
}

void ViewController::redraw()
{
    if (!m_view) return;
    if (m_view->isVisible()) {
        m_view->update();
        return;
    }
    // Not on screen yet: the view draws one pixel of its frame, which is
    // enough for the frame callback; a window-sized picture nobody sees would
    // cost a full fill before the window shows.
    QImage frame(1, 1, QImage::Format_ARGB32_Premultiplied);
    m_view->render(&frame, QPoint(), QRegion(0, 0, 1, 1));
}

PluginRegistrar *ViewController::registrar(const QString &pluginName)
{
    for (const auto &r : m_registrars) {
        if (r->name() == pluginName) return r.get();
    }
    m_registrars.push_back(std::make_unique<PluginRegistrar>(pluginName));
    return m_registrars.back().get();
}

QStringList ViewController::registeredPlugins() const
{
    QStringList names;
    for (const auto &r : m_registrars) names << r->name();
    return names;
}

ViewController::~ViewController()
{
    delete m_view;
    // The app's code stays mapped: Qt may still hold pointers into it (meta
    // objects, posted events) until the process ends.
}

} // namespace kx::engine
