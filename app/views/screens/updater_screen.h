#pragma once
// Covers the app while an update is required: a dialog in its place that
// offers the update ("Update") and either closing the app (forced) or going
// on without it ("No thanks").
#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedLayout;
class QUrl;

namespace kx {

class UpdaterScreen : public QWidget {
    Q_OBJECT
public:
    // How the screen reaches the system; tests replace them.
    struct System {
        std::function<bool(const QUrl &)> openUrl; // default: the system's handler
        std::function<void()> exitApp;             // default: leave the event loop with code 0
    };
    static System &system();
    static void resetSystem();

    UpdaterScreen(QWidget *child, bool force, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    bool force() const { return m_force; }
    // True while the dialog stands in place of the app.
    bool isDialogVisible() const { return m_visible; }
    QWidget *dialog() const { return m_dialog; }
    // Hands the covered page back (the screen is then empty).
    QWidget *takeChild();

private:
    void hideDialog();
    void openStore();

    QPointer<QWidget> m_child;
    bool m_force;
    bool m_visible = true;
    QStackedLayout *m_stack;
    QWidget *m_dialog;
};

} // namespace kx
