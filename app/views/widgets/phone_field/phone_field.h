#pragma once
// A phone number with its country: a country picker on the left (the
// caller's country, else the user's as looked up) and a digits-only number
// field on the right. Callers read dialCode() and number(), or listen.
#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace kx {

class PhoneFieldModel;

class PhoneField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString initialNumber;
        QString initialCountryCode; // ISO 3166-1 alpha-2; "" looks the user's country up
    };

    explicit PhoneField(const Options &options, QWidget *parent = nullptr);

    PhoneFieldModel *model() const { return m_model; }
    QString dialCode() const;
    QString number() const;
    // An optional button at the end of the number field (the field takes it).
    void setSuffixButton(QToolButton *button);

    QLineEdit *numberField() const { return m_number; }
    QWidget *countryFace() const { return m_face; }
    // Opens the country picker over the window.
    void openPicker();

Q_SIGNALS:
    void numberChanged(const QString &number);
    void countryChanged(const QString &dialCode);

protected:
    void showEvent(QShowEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    void refresh();

    PhoneFieldModel *m_model;
    QStackedWidget *m_left;
    QWidget *m_dots;
    QToolButton *m_face;
    QLabel *m_flag;
    QLabel *m_code;
    QLineEdit *m_number;
    bool m_started = false;
};

} // namespace kx
