/*
 * Decides for the sign-up forms from the values passed in alone, with no widget and no state kept
 * between calls.
 */
#include "views/screens/signup/signup_form_rules.h"

#include "platform/phone_numbers.h"
#include "views/widgets/phone_field/country_list.h"

namespace kx::signup {

bool isPhoneComplete(const QString &dialCode, const QString &number)
{
    return number.size() >= kMinPhoneLength && !dialCode.isEmpty();
}

PhoneNext phoneNextControl(int formHeight)
{
    return formHeight > kPhoneLinkMinHeight ? PhoneNext::LinkBelow : PhoneNext::InField;
}

// The length is tested first: 8 characters without a dial code give NeedsDigits, 9 give
// NeedsCountry. Complete has to match isPhoneComplete() being true, so change both together.
PhoneRule phoneRule(const QString &dialCode, const QString &number)
{
    if (number.size() < kMinPhoneLength) return PhoneRule::NeedsDigits;
    if (dialCode.isEmpty()) return PhoneRule::NeedsCountry;
    return PhoneRule::Complete;
}

bool nameCheckFails(const QString &text) { return text.isEmpty(); }

std::optional<QString> nameToSend(const QString &text)
{
    if (text.trimmed().isEmpty()) return std::nullopt;
    return text;
}

bool showsInterestContinue(qsizetype selected) { return selected > kInterestsShown; }

std::optional<AvatarChoice> avatarToSend(const std::optional<FilePickInfo> &file,
                                         const std::optional<IconDataKavo> &icon)
{
    // A pick without path, bytes or server model is passed over, so that an icon can still be
    // used. The result holds one of the two, never both.
    if (file && (!file->path.isEmpty() || file->bytes || file->fileModel)) return AvatarChoice{file, std::nullopt};
    if (icon) return AvatarChoice{std::nullopt, icon};
    return std::nullopt;
}

QString countryOfDialCode(const QString &dialCode)
{
    if (!dialCode.startsWith(QLatin1Char('+'))) return {};
    bool ok = false;
    const int code = dialCode.mid(1).toInt(&ok);
    if (!ok || code <= 0) return {};
    // Favourites are compared as text, plus sign included, while the parsed number (41 for "+41")
    // serves the region lookup below.
    for (const QString &favourite : CountryList::favourites())
        if (CountryList::dialCodeOf(favourite) == dialCode) return favourite;
    // The main region of the code ("US" for +1, "GB" for +44).
    const QString region = PhoneNumbers::mainRegionForCountryCode(code);
    if (region.isEmpty() || region == QLatin1String("ZZ")) return {};
    return region;
}

} // namespace kx::signup
