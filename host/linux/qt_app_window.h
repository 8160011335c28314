#pragma once
// The host's top-level window on Linux: it starts the engine over the project,
// registers the plug-ins, embeds the app's view and shows itself on the
// engine's first frame.
#include "engine_project.h"
#include "host_main.h"
#include "window_messages.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

namespace kx::engine {
class ViewController;
}

namespace kx::host {

class QtAppWindow : public QWidget, public HostWindow, private BaseWindowActions {
public:
    explicit QtAppWindow(EngineProject project);
    ~QtAppWindow() override;

    bool CreateHostWindow(std::u16string_view title, Point origin, Size size) override;
    void EnableQuitOnClose(bool enabled) override { m_quitOnClose = enabled; }
    void DestroyHostWindow();
    void EmbedView(QWidget *child);
    bool ShowHostWindow();

    engine::ViewController *viewController() const { return m_controller.get(); }

    // Where the window's place and size are kept between runs; empty: not kept.
    void setGeometryStore(const QString &iniPath) { m_geometryStore = iniPath; }
    static constexpr int kMinWidth = 360;
    static constexpr int kMinHeight = 480;

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool OnCreated();
    void OnDestroyed();

    // BaseWindowActions
    void forgetHandle() override { m_created = false; }
    void destroyHostWindow() override { DestroyHostWindow(); }
    bool quitOnClose() const override { return m_quitOnClose; }
    void postQuit() override;
    void setBounds(const Bounds &bounds) override;
    bool hasChild() const override { return !m_child.isNull(); }
    void fitChildToClientArea() override;
    void focusChild() override;
    void applySystemTheme() override {} // the window manager draws the title bar here
    intptr_t defaultHandling(const WindowMessage &) override { return 0; }

    EngineProject m_project;
    std::unique_ptr<engine::ViewController> m_controller;
    QPointer<QWidget> m_child;
    bool m_created = false;
    bool m_quitOnClose = false;
    QString m_geometryStore;

    void restoreSavedGeometry();
    void saveGeometryToStore();
};

} // namespace kx::host
