// data/phone.so: the phone-number library (with its own dependencies, ICU
// and protobuf among them) behind two plain functions, loaded by
// platform/phone_numbers.cpp on first use instead of at every start.
#include <phonenumbers/phonenumberutil.h>

#include <cstring>
#include <string>

extern "C" {

__attribute__((visibility("default"))) int kx_phone_country_code_for_region(const char *region)
{
    if (!region) return 0;
    return i18n::phonenumbers::PhoneNumberUtil::GetInstance()->GetCountryCodeForRegion(region);
}

// The main region of a calling code into out (NUL-terminated); its length,
// or 0 when there is none or it does not fit.
__attribute__((visibility("default"))) int kx_phone_region_for_country_code(int code, char *out, int outSize)
{
    if (!out || outSize <= 0) return 0;
    std::string region;
    i18n::phonenumbers::PhoneNumberUtil::GetInstance()->GetRegionCodeForCountryCode(code, &region);
    if (region.empty() || int(region.size()) >= outSize) return 0;
    std::memcpy(out, region.c_str(), region.size() + 1);
    return int(region.size());
}
}
