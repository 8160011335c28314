#pragma once
// Switching the account in use. SwitchAccountScreen ("/switch_account"): the
// accounts with their kind, a switch after a question, removal of shared
// accounts (drag or right click) and the creation of organisations.
// SwitchAccountContainer: the avatars in the account button's overlay, a
// switch with one tap and the add button. Each has its own holder.
#include "views/framed_screen.h"

#include <QList>
#include <QPointer>
#include <memory>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kx {

class AppBarAccount;
class LoadingView;
class ObjectModel;
class RefreshLoading;
class SwitchAccountBloc;

// The accounts shown, decided without a window.
struct SwitchAccountPlan {
    enum class Kind { Owned, Main, Shared };
    struct Entry {
        std::shared_ptr<ObjectModel> account;
        Kind kind;
    };
    // Owning accounts, then shared ones, in the server's order, without the
    // account in use.
    static QList<Entry> accounts(const QList<std::shared_ptr<ObjectModel>> &owning,
                                 const QList<std::shared_ptr<ObjectModel>> &shared, const QString &authAccountId,
                                 const QString &currentId);
    // "Main", "Shared" or nothing (untranslated).
    static QString label(Kind kind);
};

class SwitchAccountScreen : public FramedScreen {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "/switch_account";
    static constexpr const char *kCreateItem = "create_account";
    static constexpr const char *kAddRoute = "add_account";

    explicit SwitchAccountScreen(QWidget *parent = nullptr);
    ~SwitchAccountScreen() override;

    SwitchAccountBloc &bloc() const { return *m_bloc; }
    const QList<SwitchAccountPlan::Entry> &shown() const { return m_shown; }
    // The row of an account, or nullptr.
    QWidget *rowOf(const QString &accountId) const;
    QLabel *emptyText() const { return m_empty; }
    QToolButton *addButton() const { return m_add; }
    bool isBusy() const { return m_busy; }

    void switchTo(const std::shared_ptr<ObjectModel> &account);
    void removeShared(const std::shared_ptr<ObjectModel> &account);
    void addAccount();
    void reload();

    void navigationItemTapped(const QString &route) override;
    bool backPressed() override;

protected:
    void retranslate() override;

private:
    void rebuild();
    void setBusy(bool on);
    QCoro::Task<> load();
    QCoro::Task<> confirmSwitch(std::shared_ptr<ObjectModel> account);
    QCoro::Task<> confirmRemove(std::shared_ptr<ObjectModel> account);
    QCoro::Task<> create();

    SwitchAccountBloc *m_bloc;
    QList<SwitchAccountPlan::Entry> m_shown;
    QToolButton *m_add;
    LoadingView *m_loading;
    RefreshLoading *m_refresh;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QLabel *m_empty;
    bool m_busy = false;
    bool m_failed = false;
};

// The column of account avatars in the account button's overlay.
class SwitchAccountContainer : public QWidget {
    Q_OBJECT
public:
    SwitchAccountContainer(QString routeName, AppBarAccount *account, QWidget *parent = nullptr);
    ~SwitchAccountContainer() override;

    const QList<SwitchAccountPlan::Entry> &shown() const { return m_shown; }
    // The avatar of an account, or nullptr.
    QWidget *avatarOf(const QString &accountId) const;
    // The avatar of an owned account carries a ring.
    bool isRinged(const QString &accountId) const;
    QToolButton *addButton() const { return m_add; }
    // The text of a failed load shown in place of the avatars.
    QLabel *errorText() const { return m_errorText; }

    void switchTo(const std::shared_ptr<ObjectModel> &account);
    void addAccount();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void fitHeight();
    QCoro::Task<> load();
    QCoro::Task<> doSwitch(std::shared_ptr<ObjectModel> account);

    QString m_routeName;
    QPointer<AppBarAccount> m_account;
    std::unique_ptr<SwitchAccountBloc> m_bloc;
    QList<SwitchAccountPlan::Entry> m_shown;
    LoadingView *m_loading;
    QScrollArea *m_scroll;
    QVBoxLayout *m_avatars;
    QLabel *m_errorText;
    QToolButton *m_add;
    QString m_error;
    QPointer<QWidget> m_watched;
};

} // namespace kx
