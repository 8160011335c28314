#pragma once
// The account mode of the account in use, simple or advanced, in a dialog
// opened from the side menu's "Appearance". A change is saved through the
// settings save queue; on success every screen is built again from "/home".
#include "models/user_setting.h"

#include <QCoroTask>
#include <QWidget>

class QRadioButton;
class QToolButton;

namespace kx {

class LoadingView;

class SettingAccountModeForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 360;

    explicit SettingAccountModeForm(QWidget *parent = nullptr);

    // Shows the form in a dialog over `context`'s window; a tap outside closes it.
    static void show(QWidget *context);

    AccountMode selected() const { return m_selected; }
    bool isBusy() const { return m_busy; }
    QRadioButton *simple() const { return m_simple; }
    QRadioButton *advanced() const { return m_advanced; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *doneButton() const { return m_done; }

    void done();
    void close();

private:
    void setBusy(bool on);
    void select(AccountMode mode);
    QCoro::Task<> save(AccountMode mode);

    AccountMode m_selected;
    bool m_busy = false;
    QToolButton *m_close;
    QToolButton *m_done;
    QWidget *m_choices;
    QRadioButton *m_simple;
    QRadioButton *m_advanced;
    LoadingView *m_loading;
};

} // namespace kx
