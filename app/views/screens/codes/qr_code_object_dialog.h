#pragma once
// The offer of the object behind a scanned code: open it, chat with the
// user, add the user as a contact, or approve a tunnel's web sign-in. It
// answers true (confirmed, or the sign-in approved), false (closed, or the
// sign-in refused) or nothing (the object or a chat was opened, or a click
// outside or Escape).
#include "models/qr_code_data.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace kx {

class ObjectModel;

class QrCodeObjectDialog : public QWidget {
    Q_OBJECT
public:
    enum class Action { Chat, Add, View, Login };

    static constexpr int kTunnelMinHeight = 200;
    static constexpr int kMinHeight = 300;
    static constexpr int kMaxHeight = 500;
    static constexpr int kActionGap = 32;
    static constexpr int kBottomGap = 20;

    // The actions offered, in order: Chat and Add for another user (Add only
    // while not a contact), View always, Login for a tunnel code.
    static QList<Action> actions(const ObjectModel &object, bool tunnel, const QString &myId, bool isContact);

    QrCodeObjectDialog(QrCodeData code, std::shared_ptr<ObjectModel> object, bool tunnel, QWidget *context,
                       QWidget *parent = nullptr);
    ~QrCodeObjectDialog() override;

    // Shows the dialog over `context`'s window.
    static QCoro::Task<std::optional<bool>> show(QWidget *context, QrCodeData code, std::shared_ptr<ObjectModel> object,
                                                 bool tunnel);

    const std::shared_ptr<ObjectModel> &object() const { return m_object; }
    bool isBusy() const { return m_busy; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *confirmButton() const { return m_confirm; }
    QWidget *objectRow() const { return m_row; }
    // The action's button; nullptr when not offered or while busy.
    QToolButton *actionButton(Action action) const;

    void chat();
    void addContact();
    void view();
    void loginTunnelWeb();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setBusy(bool busy);
    void rebuildActions();
    void finish(const QVariant &answer);
    void openObject();
    QCoro::Task<> addContactTask();
    QCoro::Task<> handleLoginTunnelWeb();

    QrCodeData m_code;
    std::shared_ptr<ObjectModel> m_object;
    bool m_tunnel;
    QPointer<QWidget> m_context;
    bool m_busy = false;
    QLabel *m_title;
    QToolButton *m_close;
    QToolButton *m_confirm = nullptr;
    QWidget *m_row;
    QWidget *m_actions;
    QHBoxLayout *m_actionLayout;
    QList<QPair<Action, QToolButton *>> m_buttons;
};

} // namespace kx
