#pragma once
// What a phone field holds: the selected country (preselected from the
// caller's code or the user's looked-up country) and the number, digits
// only. The widget draws it and forwards input.
#include "views/widgets/phone_field/country_list.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace kx {

class PhoneFieldModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxDigits = 15;

    // An empty `initialCountryCode` preselects the user's country.
    PhoneFieldModel(const QString &initialNumber, const QString &initialCountryCode, QObject *parent = nullptr);

    // Digits of `text`, at most kMaxDigits.
    static QString filterNumber(const QString &text);

    // The code every phone field preselects (set when one starts).
    static QString codeToPreselect();

    // Preselection: the given code, else the looked-up one.
    QCoro::Task<> initDefaultCountryCode();

    // The number as typed; returns what is kept.
    QString setNumberText(const QString &text);
    void pickCountry(const Country &country);

    QString number() const { return m_number; }
    const std::optional<Country> &selectedCountry() const { return m_selected; }
    // The selected country's dial code, "" when none is selected.
    QString dialCode() const { return m_selected ? m_selected->dialCode : QString(); }
    bool lookingUp() const { return m_lookingUp; }
    // The preselection has run.
    bool preselected() const { return m_preselected; }

Q_SIGNALS:
    void changed();
    void numberChanged(const QString &number);
    // The dial code of the preselected or picked country.
    void countryChanged(const QString &dialCode);

private:
    QString m_number;
    std::optional<Country> m_selected;
    bool m_lookingUp = false;
    bool m_preselected = false;
};

} // namespace kx
