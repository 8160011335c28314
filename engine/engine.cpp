#include "engine.h"

#include "app_entry.h"

#include <QEvent>
#include <QLibrary>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace kx::engine {

QString Project::appLibraryPath() const { return dataPath + QStringLiteral("/app.so"); }
QString Project::assetsPath() const { return dataPath + QStringLiteral("/assets"); }

namespace {
// Fires once, after the watched widget's first paint has been handled.
class FirstFrameWatcher : public QObject {
public:
    FirstFrameWatcher(QWidget *w, std::function<void()> cb) : QObject(w), m_cb(std::move(cb)) { w->installEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && m_cb) {
            auto cb = std::move(m_cb);
            m_cb = nullptr;
            QMetaObject::invokeMethod(this, [cb] { cb(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_cb;
};
} // namespace

std::unique_ptr<ViewController> ViewController::create(const Project &project, int width, int height, QString *error)
{
    auto lib = std::make_unique<QLibrary>(project.appLibraryPath());
    if (!lib->load()) {
        if (error) *error = lib->errorString();
        return nullptr;
    }
    auto entry = reinterpret_cast<KxAppCreateView>(lib->resolve(KX_APP_ENTRY_SYMBOL));
    if (!entry) {
        if (error) *error = QStringLiteral("app library has no entry point");
        return nullptr;
    }
    const QByteArray data = project.dataPath.toUtf8();
    std::vector<QByteArray> args;
    for (const QString &a : project.arguments) args.push_back(a.toUtf8());
    std::vector<const char *> argv;
    for (const QByteArray &a : args) argv.push_back(a.constData());
    const KxAppContext ctx{data.constData(), int(argv.size()), argv.data()};

    QWidget *view = entry(&ctx);
    if (!view) {
        if (error) *error = QStringLiteral("app returned no view");
        return nullptr;
    }
    view->resize(width, height);
    std::unique_ptr<ViewController> vc(new ViewController);
    vc->m_library = std::move(lib);
    vc->m_view = view;
    return vc;
}

void ViewController::setNextFrameCallback(std::function<void()> callback)
{
    if (m_view) new FirstFrameWatcher(m_view, std::move(callback));
}

ViewController::~ViewController()
{
    delete m_view;
    // The app's code stays mapped: Qt may still hold pointers into it (meta
    // objects, posted events) until the process ends.
}

} // namespace kx::engine
