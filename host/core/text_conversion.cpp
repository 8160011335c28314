/*
 * Converts UTF-16 command-line texts to UTF-8, joining surrogate pairs into one code point before
 * encoding it in one to four bytes.
 */
#include "text_conversion.h"

namespace kx::host {

namespace {

void appendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

std::string WideToUtf8(const char16_t *text)
{
    if (!text) return {};
    std::string out;
    for (const char16_t *p = text; *p; ++p) {
        const char16_t c = *p;
        if (isHighSurrogate(c)) {
            // Reading p[1] stays in bounds: after a trailing high surrogate it is the terminating
            // zero, which is no low surrogate, so the whole text gives "".
            if (!isLowSurrogate(p[1])) return {};
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // encoded as F0 9F 98 80.
            appendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00));
            ++p;
        } else if (isLowSurrogate(c)) {
            return {};
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::vector<std::string> entrypointArgumentsFrom(std::span<const char16_t *const> argv)
{
    std::vector<std::string> out;
    // Starts at 1 to skip the program path; an empty argv gives an empty list.
    for (size_t i = 1; i < argv.size(); ++i) out.push_back(WideToUtf8(argv[i]));
    return out;
}

} // namespace kx::host
