#pragma once
// The account settings ("/settings"): the rows of the account in use, each a
// small widget (a short form): navigation rows, switches and actions. Every
// change of an account setting goes through the settings save queue; the
// rows follow Data::settingsChanged (a change here, an answer, or the
// server's announcement that the settings changed elsewhere).
#include "platform/overlay.h"
#include "views/framed_screen.h"

#include <chrono>

#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kx {

class AuthInfo;
class KxSwitch;
class LiveLocationSwitch;
class UserSetting;
struct APIResult;

// What the rows show, decided without a window.
struct SettingRowsPlan {
    enum class Row {
        SwitchAccount,
        AccountAccess,
        Language,
        MergeContacts,
        LiveLocation,
        Notify,
        Lock,
        ChangePin,
        RecoveryEmail,
        LoginPhone1,
        LoginPhone2,
        DeleteAccount,
        Exit,
    };
    enum class EmailBadge { None, Confirmed, Entered };

    // The rows in order; the own-account rows only for the main account.
    static QList<Row> rows(bool mainAccount);
    // The person uses their own account (not one switched to).
    static bool isMainAccount();
    // The English name of an ISO 639-1 code; the code itself when unknown,
    // empty for an empty code.
    static QString languageName(const QString &code);
    // The trimmed address when it is a valid e-mail address.
    static std::optional<QString> checkedEmail(const QString &typed);
    static QString shownEmail(const UserSetting &settings);
    static EmailBadge emailBadge(const UserSetting &settings);
    // LoginPhone1, else the number signed in with (code and number run together).
    static QString loginPhone1(const UserSetting &settings, const AuthInfo &auth);
    // The row's title key, as translated and shown.
    static QString titleKey(Row row);
};

// One row: leading icon, title (with an optional badge), value line and a
// trailing switch, icon or arrow.
class SettingRow : public QWidget {
    Q_OBJECT
public:
    SettingRow(SettingRowsPlan::Row row, QWidget *parent = nullptr);

    SettingRowsPlan::Row row() const { return m_row; }
    QLabel *title() const { return m_title; }
    QLabel *value() const { return m_value; }
    QLabel *badge() const { return m_badge; }
    QLabel *trailingIcon() const { return m_trailing; }
    KxSwitch *toggle() const { return m_switch; }

    void setValue(const QString &text, bool description = false);
    void setTrailingDelete(bool deletable);
    void setBadge(SettingRowsPlan::EmailBadge badge);
    void setSwitch(bool on);
    // A widget in place of title, value and trailing part (a row that
    // draws its own, as the live-location switch).
    void setContent(QWidget *content);

Q_SIGNALS:
    void tapped();
    void switched(bool on);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    SettingRowsPlan::Row m_row;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_badge;
    QLabel *m_value;
    QLabel *m_trailing = nullptr;
    KxSwitch *m_switch = nullptr;
};

class SettingScreen : public FramedScreen {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "/settings";
    static constexpr std::chrono::milliseconds kLanguageSettle{3000};

    explicit SettingScreen(QWidget *parent = nullptr);
    ~SettingScreen() override;

    // The row of `row`, or nullptr when not shown.
    SettingRow *rowOf(SettingRowsPlan::Row row) const;
    QList<SettingRow *> rows() const { return m_rows; }
    bool isBusy() const { return m_busy != nullptr; }
    bool lockSwitch() const { return m_lock; }

    // The actions of the rows, as a tap runs them.
    void openLanguageDialog();
    void openEmailDialog();
    void tapPhone(int which); // 1 or 2
    void deleteAccount();

protected:
    void retranslate() override;

private:
    void buildRows();
    void refresh();
    void setBusy(bool on);
    void onRowTapped(SettingRowsPlan::Row row);
    void onSwitched(SettingRowsPlan::Row row, bool on);
    QCoro::Task<> changeLocale(QString code);
    QCoro::Task<> changeMerge(bool on);
    QCoro::Task<> changeNotify(bool on);
    QCoro::Task<> changeEmail(QString email);
    QCoro::Task<> chooseLanguage();
    QCoro::Task<> askEmail();
    QCoro::Task<> removePhone(int which);
    QCoro::Task<> addPhone(int which);
    QCoro::Task<> removeAccount();

    QVBoxLayout *m_column;
    QList<SettingRow *> m_rows;
    QPointer<LiveLocationSwitch> m_live;
    bool m_lock = false;
    bool m_mainAccount = true;
    std::unique_ptr<Overlay::LoadingHandle> m_busy;
};

} // namespace kx
