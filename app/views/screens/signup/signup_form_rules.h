#pragma once
// What the sign-up forms decide, apart from their widgets: when the phone
// number is complete and where its next control goes, which name is sent,
// when the interests may go on, and what the picture and location steps
// hand on.
#include "models/file_pick_info.h"
#include "views/widgets/avatar/icon_data_kavo.h"

#include <QString>
#include <optional>

namespace kx::signup {

inline constexpr int kMinPhoneLength = 9;
// Above this height the phone form shows a "Next" link below the field;
// at or below it an arrow button inside the field.
inline constexpr int kPhoneLinkMinHeight = 320;
// More than this many interests must be chosen to go on.
inline constexpr int kInterestsShown = 2;

bool isPhoneComplete(const QString &dialCode, const QString &number);

// Where the next control goes; it shows disabled while the number is
// incomplete, with the rule it misses beside it.
enum class PhoneNext { LinkBelow, InField };
PhoneNext phoneNextControl(int formHeight);
// What the number still lacks, in the form's words; "" once it is complete.
enum class PhoneRule { Complete, NeedsDigits, NeedsCountry };
PhoneRule phoneRule(const QString &dialCode, const QString &number);

// The field's check fails only for an empty text; a name of blanks passes
// the check but is never sent. What is sent is the text as typed.
bool nameCheckFails(const QString &text);
std::optional<QString> nameToSend(const QString &text);

bool showsInterestContinue(qsizetype selected);

// The picture step's continue: the picked file when it carries a local file
// or a file already on the server, else the icon, else nothing.
struct AvatarChoice {
    std::optional<FilePickInfo> file;
    std::optional<IconDataKavo> icon;
};
std::optional<AvatarChoice> avatarToSend(const std::optional<FilePickInfo> &file,
                                         const std::optional<IconDataKavo> &icon);

// ISO 3166-1 code of the first country with this dial code ("+41" -> "CH");
// the favourites go first, so "+1" is not some island. "" when none.
QString countryOfDialCode(const QString &dialCode);

} // namespace kx::signup
