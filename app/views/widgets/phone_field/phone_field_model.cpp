/*
 * Keeps the number and the selected country of a phone field and signals each change after the
 * state is stored, so listeners read the new values. The country comes from the preselection,
 * which may wait for a lookup, or from a later pick.
 */
#include "views/widgets/phone_field/phone_field_model.h"

#include "providers/location_provider.h"

#include <QPointer>

namespace kx {
namespace {

QString &sharedCode()
{
    // One value for the whole process: each new model overwrites it, even with an empty code.
    static QString code;
    return code;
}

} // namespace

PhoneFieldModel::PhoneFieldModel(const QString &initialNumber, const QString &initialCountryCode, QObject *parent)
    : QObject(parent)
    , m_number(filterNumber(initialNumber))
{
    sharedCode() = initialCountryCode.trimmed();
}

QString PhoneFieldModel::codeToPreselect() { return sharedCode(); }

QString PhoneFieldModel::filterNumber(const QString &text)
{
    QString digits;
    for (QChar c : text) {
        // Comparing with '0' to '9' keeps ASCII digits only, where isDigit() would let other
        // scripts through: "+41 79" becomes "4179".
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        if (digits.size() == kMaxDigits) break;
    }
    return digits;
}

QCoro::Task<> PhoneFieldModel::initDefaultCountryCode()
{
    QPointer<PhoneFieldModel> self(this);
    QString code = sharedCode();
    if (code.isEmpty()) {
        m_lookingUp = true;
        Q_EMIT changed();
        code = co_await LocationProvider::lookupUserCountry();
        // The model may have been deleted during the lookup, so no member may be touched before
        // this test.
        if (!self) co_return;
    }
    m_lookingUp = false;
    m_preselected = true;
    m_selected = CountryList::byCode(code);
    Q_EMIT changed();
    // Listeners get the ISO code when the country has no dial code, and the raw code when the list
    // does not know it.
    if (m_selected)
        Q_EMIT countryChanged(m_selected->dialCode.isEmpty() ? m_selected->code : m_selected->dialCode);
    else if (!code.isEmpty())
        Q_EMIT countryChanged(code);
}

QString PhoneFieldModel::setNumberText(const QString &text)
{
    const QString kept = filterNumber(text);
    m_number = kept;
    Q_EMIT changed();
    Q_EMIT numberChanged(kept);
    return kept;
}

void PhoneFieldModel::pickCountry(const Country &country)
{
    m_selected = country;
    Q_EMIT changed();
    Q_EMIT countryChanged(country.dialCode);
}

} // namespace kx
