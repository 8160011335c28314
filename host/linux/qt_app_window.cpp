#include "qt_app_window.h"

#include "engine.h"
#include "plugin_registry.h"
#include "startup_mark.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace kx::host {

namespace {

QString fromUtf16(const std::u16string &s) { return QString::fromStdU16String(s); }

// The engine's registrars by plug-in name.
class RegistrarSource : public PluginRegistrarSource {
public:
    explicit RegistrarSource(engine::ViewController &controller)
        : m_controller(controller)
    {}
    void *registrarFor(std::string_view name) override
    {
        return m_controller.registrar(QString::fromUtf8(name.data(), qsizetype(name.size())));
    }

private:
    engine::ViewController &m_controller;
};

constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The window's place is kept with the app's settings, the owner's alone
// whatever the umask: each missing folder above `file` is made 0700.
void makeOwnerFolderOf(const QString &file)
{
    QStringList missing;
    for (QString at = QFileInfo(file).absolutePath(); !QFileInfo::exists(at); at = QFileInfo(at).absolutePath())
        missing.prepend(at);
    for (const QString &folder : missing) QDir().mkdir(folder, kOwnerFolder);
}

// None of the plug-ins has a side in this host yet: each gets its registrar
// from the engine and registers nothing.
constexpr PluginFunctions kLinuxPlugins{};

} // namespace

QtAppWindow::QtAppWindow(EngineProject project)
    : m_project(std::move(project))
{
    setAttribute(Qt::WA_QuitOnClose, false); // quit-on-close decides
    // The narrowest window still holds the pull-out menu and a usable list.
    setMinimumSize(kMinWidth, kMinHeight);
}

QtAppWindow::~QtAppWindow() { DestroyHostWindow(); }

bool QtAppWindow::CreateHostWindow(std::u16string_view title, Point origin, Size size)
{
    DestroyHostWindow();
    setWindowTitle(QString::fromStdU16String(std::u16string(title)));
    // Qt scales logical pixels for the screen itself.
    move(origin.x, origin.y);
    resize(size.width, size.height);
    restoreSavedGeometry();
    m_created = true;
    return OnCreated();
}

bool QtAppWindow::OnCreated()
{
    engine::Project project;
    project.appLibraryPath = fromUtf16(m_project.appLibraryPath);
    for (const std::string &a : m_project.entrypointArguments) project.arguments << QString::fromStdString(a);
    m_controller = engine::ViewController::create(project, width(), height());
    if (!m_controller || !m_controller->view()) return false;

    RegistrarSource registrars(*m_controller);
    RegisterAllPlugins(registrars, kLinuxPlugins);
    EmbedView(m_controller->view());
    m_controller->setNextFrameCallback([this] { ShowHostWindow(); });
    m_controller->redraw();
    return true;
}

void QtAppWindow::OnDestroyed()
{
    m_child = nullptr;
    m_controller.reset();
}

void QtAppWindow::DestroyHostWindow()
{
    OnDestroyed();
    if (m_created) {
        hide();
        m_created = false;
    }
}

void QtAppWindow::EmbedView(QWidget *child)
{
    m_child = child;
    child->setParent(this);
    child->setGeometry(rect());
    child->setFocus();
}

bool QtAppWindow::ShowHostWindow()
{
    const bool wasVisible = isVisible();
    showNormal();
    startupMark("shown");
    return wasVisible;
}

bool QtAppWindow::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Resize: handleBaseWindowMessage(*this, {msg::kSize}); break;
    case QEvent::WindowActivate: handleBaseWindowMessage(*this, {msg::kActivate}); break;
    default: break;
    }
    return QWidget::event(e);
}

void QtAppWindow::restoreSavedGeometry()
{
    if (m_geometryStore.isEmpty()) return;
    const QByteArray saved = QSettings(m_geometryStore, QSettings::IniFormat).value("window/geometry").toByteArray();
    // Qt refuses data it did not write and moves a window whose screen is
    // gone back onto one that is there.
    if (!saved.isEmpty() && saved.size() < 4096) restoreGeometry(saved);
}

void QtAppWindow::saveGeometryToStore()
{
    if (m_geometryStore.isEmpty() || !m_created) return;
    makeOwnerFolderOf(m_geometryStore);
    {
        QSettings store(m_geometryStore, QSettings::IniFormat);
        store.setValue("window/geometry", saveGeometry());
        store.sync();
    }
    QFile::setPermissions(m_geometryStore, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void QtAppWindow::closeEvent(QCloseEvent *e)
{
    saveGeometryToStore();
    e->accept();
    handleBaseWindowMessage(*this, {msg::kDestroy});
}

void QtAppWindow::postQuit()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void QtAppWindow::setBounds(const Bounds &bounds) { setGeometry(bounds.x, bounds.y, bounds.width, bounds.height); }

void QtAppWindow::fitChildToClientArea()
{
    m_child->setGeometry(rect());
    m_child->update();
}

void QtAppWindow::focusChild() { m_child->setFocus(); }

} // namespace kx::host
