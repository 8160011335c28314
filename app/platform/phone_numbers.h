#pragma once
// Calling codes and regions from the phone-number library, which lives in
// its own module (data/phone.so) loaded on first use: it and its libraries
// cost a noticeable part of every start otherwise. Without the module every
// answer is empty (logged once).
#include <QString>

namespace kx::PhoneNumbers {

// The calling code of a two-letter region ("GB" → 44); 0 when unknown.
int countryCodeForRegion(const QString &region);
// The main region of a calling code (1 → "US"); empty when unknown.
QString mainRegionForCountryCode(int code);

} // namespace kx::PhoneNumbers
