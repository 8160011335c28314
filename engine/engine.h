#pragma once
// The seam between the host program and the app: it loads the app library from
// the data folder, asks it for its root view and tells the host when the first
// frame has been drawn.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class QLibrary;

namespace kx::engine {

// What the host hands to the engine: the data folder (app.so, assets/) and the
// command-line arguments passed on to the app.
struct Project {
    QString dataPath;
    QStringList arguments;
    QString appLibraryPath() const;   // dataPath + "/app.so"
    QString assetsPath() const;       // dataPath + "/assets"
};

class ViewController {
public:
    ~ViewController();   // destroys the view, then unloads the app

    // Loads the app and creates its view at the given size. Nothing when the
    // app library is missing or has no entry point; `error` says why.
    static std::unique_ptr<ViewController> create(const Project &project, int width, int height,
                                                   QString *error = nullptr);

    QWidget *view() const { return m_view; }
    // Called once, after the view has painted its first frame.
    void setNextFrameCallback(std::function<void()> callback);

private:
    ViewController() = default;
    std::unique_ptr<QLibrary> m_library;
    QWidget *m_view = nullptr;
};

} // namespace kx::engine
