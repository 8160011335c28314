#pragma once
// The PIN sign-in of route "/signin": the lock screen of a device that holds
// a valid identity. The user unlocks with the device's biometrics (where it
// has them) or with the account's six-digit PIN, which the server verifies;
// "Forgot PIN ?" has a recovery code sent, "Exit" leaves the account.
#include "views/screen.h"

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kx {

class AuthBloc;
struct AuthState;

// Six one-digit boxes, digits hidden. Typing moves on to the next box and
// Backspace in an empty box back to the previous one; filling the sixth box
// while every box holds a digit gives the PIN.
class PinCodeField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLength = 6;

    explicit PinCodeField(QWidget *parent = nullptr);

    QString pin() const;
    void clear();
    void focusFirst();
    QLineEdit *box(int index) const { return m_boxes[index]; }

Q_SIGNALS:
    void completed(const QString &pin);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onEdited(int index);

    QLineEdit *m_boxes[kLength] = {};
};

class SignInScreen : public Screen {
    Q_OBJECT
public:
    explicit SignInScreen(QWidget *parent = nullptr);
    ~SignInScreen() override;

    AuthBloc &bloc() const { return *m_bloc; }
    PinCodeField *pinField() const { return m_pin; }
    QPushButton *forgotButton() const { return m_forgot; }
    QPushButton *exitButton() const { return m_exit; }

protected:
    void retranslate() override;

private:
    void onState(const AuthState &state);
    void askExit();

    AuthBloc *m_bloc;
    QLabel *m_hello;
    QLabel *m_prompt;
    PinCodeField *m_pin;
    QPushButton *m_forgot;
    QPushButton *m_exit;
    struct Busy;
    std::unique_ptr<Busy> m_busy;
};

} // namespace kx
