#pragma once
// The wizard's first four forms: the app language, the agreement, the phone
// number and the activation code. Each keeps its own input and reports by
// signal; none calls the server.
#include "views/screens/signup/signup_form.h"

#include <QStringList>

class QButtonGroup;
class QLabel;
class QPushButton;
class QToolButton;

namespace kx {

class OTPTextField;
class PhoneField;

class ChooseLanguageForm : public SignupForm {
    Q_OBJECT
public:
    // `languageCode`: selected at first ("en" when empty).
    explicit ChooseLanguageForm(const QString &languageCode, QWidget *parent = nullptr);

    QString selected() const { return m_selected; }
    QStringList codes() const { return m_codes; }
    void accept() override;

Q_SIGNALS:
    void next(const QString &languageCode);

protected:
    void retranslate() override;

private:
    QString m_selected;
    QStringList m_codes;
    QButtonGroup *m_group;
    QLabel *m_title;
    QLabel *m_prompt;
    QPushButton *m_next;
};

class AgreementForm : public SignupForm {
    Q_OBJECT
public:
    explicit AgreementForm(QWidget *parent = nullptr);

    void accept() override;
    // Opens the privacy policy ("privacy") or the terms ("terms") in the
    // browser: https addresses only.
    void openLink(const QString &which);
    // The address of a link: the server's, else the build's privacy page.
    static QString linkAddress(const QString &which);

Q_SIGNALS:
    void agreed();

protected:
    void retranslate() override;

private:
    QLabel *m_title;
    QLabel *m_text;
    QPushButton *m_agree;
};

class EnterPhoneForm : public SignupForm {
    Q_OBJECT
public:
    // Each initial value may be empty; without a dial code the phone field
    // finds the user's country itself.
    EnterPhoneForm(const QString &dialCode, const QString &number, QWidget *parent = nullptr);

    PhoneField *phoneField() const { return m_phone; }
    QPushButton *nextLink() const { return m_nextLink; }
    QToolButton *nextButton() const { return m_nextButton; }
    QLabel *ruleLabel() const { return m_rule; }
    QString dialCode() const { return m_dialCode; }
    QString number() const { return m_number; }
    void accept() override;

Q_SIGNALS:
    void next(const QString &dialCode, const QString &number);

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QString m_dialCode;
    QString m_number;
    QLabel *m_prompt;
    PhoneField *m_phone;
    QPushButton *m_nextLink;
    QToolButton *m_nextButton;
    QLabel *m_rule;
};

class ActivationCodeForm : public SignupForm {
    Q_OBJECT
public:
    ActivationCodeForm(const QString &dialCode, const QString &number, QWidget *parent = nullptr);

    OTPTextField *codeField() const { return m_code; }
    QPushButton *resendButton() const { return m_resend; }
    QPushButton *callButton() const { return m_call; }
    // After a refused code: empty boxes, the first one focused.
    void clearCode();

Q_SIGNALS:
    void verify(const QString &code);
    void resend();
    void call();

protected:
    void retranslate() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_sent;
    OTPTextField *m_code;
    QPushButton *m_resend;
    QPushButton *m_call;
};

} // namespace kx
