#pragma once
// The seam between the host program and the app: it loads the app library from
// the data folder, asks it for its root view, draws its frames and tells the
// host when the next frame has been drawn.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QLibrary;

namespace kx::engine {

// What the host hands to the engine: the app library (its assets lie beside it
// in the data folder) and the command-line arguments passed on to the app. A
// relative path is taken relative to the host program's own folder.
struct Project {
    QString appLibraryPath;
    QStringList arguments;
    static QString resolve(const QString &path);
};

// A plug-in's handle on the engine; the engine keeps one per registration name.
class PluginRegistrar {
public:
    explicit PluginRegistrar(QString name)
        : m_name(std::move(name))
    {}
    const QString &name() const { return m_name; }

private:
    QString m_name;
};

class ViewController {
public:
    ~ViewController(); // destroys the view; the app stays mapped

    // Loads the app and creates its view at the given size. Nothing when the
    // app library is missing or gives no view; then "Failed to create view
    // controller." goes to standard error and `error` says why.
    static std::unique_ptr<ViewController> create(const Project &project, int width, int height,
                                                  QString *error = nullptr);

    QWidget *view() const { return m_view; }
    // Called once, after the view's next frame has been drawn.
    void setNextFrameCallback(std::function<void()> callback);
    // Draws a frame of the view, also while it is not on screen yet.
    void redraw();

    // The registrar for a plug-in name; the same one for the same name.
    PluginRegistrar *registrar(const QString &pluginName);
    // Plug-in names in the order their registrars were first asked for.
    QStringList registeredPlugins() const;

private:
    ViewController() = default;
    std::unique_ptr<QLibrary> m_library;
    QWidget *m_view = nullptr;
    std::vector<std::unique_ptr<PluginRegistrar>> m_registrars;
};

} // namespace kx::engine
