#pragma once
// The way back in for a user who forgot the PIN: ForgotPinScreen
// ("/forgot_pin") takes the code sent to the login phone (again by SMS, by
// call or to the recovery e-mail on request) and has the server verify it;
// ChangePinScreen ("/forgot_change_pin") then takes the new PIN and opens
// home once the server saved it.
#include "platform/overlay.h"
#include "views/screen.h"

#include <QString>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kx {

class OTPTextField;
class PinBloc;
enum class PinEvent;

class ForgotPinScreen : public Screen {
    Q_OBJECT
public:
    ForgotPinScreen(const QString &codeId, const std::optional<QString> &recoveryEmail, QWidget *parent = nullptr);
    ~ForgotPinScreen() override;

    PinBloc &bloc() const { return *m_bloc; }
    OTPTextField *codeField() const { return m_code; }
    QPushButton *resendButton() const { return m_resend; }
    QPushButton *callButton() const { return m_call; }
    QPushButton *emailButton() const { return m_email; } // nullptr without a recovery address

protected:
    void retranslate() override;

private:
    void onState(PinEvent state);
    void newCodeField();

    PinBloc *m_bloc;
    QString m_recoveryEmail;
    QLabel *m_sent;
    QVBoxLayout *m_codeSlot;
    OTPTextField *m_code = nullptr;
    QPushButton *m_resend;
    QPushButton *m_call;
    QPushButton *m_email = nullptr;
    std::unique_ptr<Overlay::LoadingHandle> m_busy;
};

class ChangePinScreen : public Screen {
    Q_OBJECT
public:
    explicit ChangePinScreen(QWidget *parent = nullptr);
    ~ChangePinScreen() override;

    PinBloc &bloc() const { return *m_bloc; }
    OTPTextField *pinField() const { return m_pin; }

protected:
    void retranslate() override;

private:
    void onState(PinEvent state);

    PinBloc *m_bloc;
    QLabel *m_title;
    QLabel *m_hint;
    OTPTextField *m_pin;
    std::unique_ptr<Overlay::LoadingHandle> m_busy;
};

} // namespace kx
