#pragma once
// Adds a login phone to the person's own account, over the whole window: the
// number is registered (the server sends a four-digit code by SMS, or by a
// call), then the code is verified. A number that belongs to another account
// is moved here after a question. Failures show under the form with their
// fixed English prefix and the server's message.
#include "platform/overlay.h"
#include "views/screen.h"

#include <QPointer>
#include <QString>
#include <memory>

class QLabel;
class QStackedWidget;
class QToolButton;
class QPushButton;

namespace kx {

class OTPTextField;
class PhoneField;

class SettingPhoneScreen : public Screen {
    Q_OBJECT
public:
    static constexpr const char *kRegisterFailed = "Register failed. ";
    static constexpr const char *kResendFailed = "Resend code failed. ";
    static constexpr const char *kVerifyFailed = "Verify activation code failed. ";
    static constexpr const char *kTransferFailed = "Transfer failed. ";

    explicit SettingPhoneScreen(const QString &title, QWidget *parent = nullptr);
    ~SettingPhoneScreen() override;

    PhoneField *phoneField() const { return m_phone; }
    OTPTextField *codeField() const { return m_code; }
    QToolButton *nextButton() const { return m_next; }
    QPushButton *resendButton() const { return m_resend; }
    QPushButton *callButton() const { return m_call; }
    QLabel *errorText() const;
    QLabel *sentLine() const { return m_sent; }
    bool isCodeStep() const { return m_codeStep; }
    bool isBusy() const { return m_busy != nullptr; }
    const QString &codeId() const { return m_codeId; }

    void next();
    void resend(bool placeCall, bool skipSMS);

Q_SIGNALS:
    // A number was added (or moved here): the settings are reloaded.
    void done();

protected:
    void retranslate() override;

private:
    void setBusy(bool on);
    void setError(const QString &text);
    void showCodeStep();
    void finish();
    QCoro::Task<> registerPhone();
    QCoro::Task<> resendCode(bool placeCall, bool skipSMS);
    QCoro::Task<> verify(QString code);
    QCoro::Task<> confirmTransfer();

    QString m_titleKey;
    QStackedWidget *m_steps;
    PhoneField *m_phone;
    QLabel *m_phoneError;
    QLabel *m_codeError;
    QLabel *m_sent;
    OTPTextField *m_code;
    QToolButton *m_next;
    QPushButton *m_resend;
    QPushButton *m_call;
    QString m_dialCode;
    QString m_number;
    QString m_codeId;
    QString m_lastCode;
    bool m_codeStep = false;
    std::unique_ptr<Overlay::LoadingHandle> m_busy;
};

} // namespace kx
