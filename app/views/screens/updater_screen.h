#pragma once
// Covers the app while an update is required: a dialog in its place that
// offers the update ("Update") and either closing the app (forced) or going
// on without it ("No thanks").
#include "views/screen.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace kx {

class UpdaterScreen : public Screen {
    Q_OBJECT
public:
    UpdaterScreen(QWidget *child, bool force, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    bool force() const { return m_force; }
    // True while the dialog stands in place of the app.
    bool isDialogVisible() const { return m_visible; }
    QWidget *dialog() const { return m_dialog; }
    // Hands the covered page back (the screen is then empty).
    QWidget *takeChild();

Q_SIGNALS:
    // "Close App": the app is to end.
    void closeAppRequested();

protected:
    void retranslate() override;

private:
    void hideDialog();
    void openStore();

    QPointer<QWidget> m_child;
    bool m_force;
    bool m_visible = true;
    QStackedLayout *m_stack;
    QWidget *m_dialog;
    QLabel *m_title;
    QLabel *m_text;
    QPushButton *m_dismiss; // "Close App" or "No thanks"
    QPushButton *m_update;
};

} // namespace kx
