// NDEF bytes as tags store them: the links read from them and the three
// read errors, including lengths that run past the end of the bytes.
#include "helpers/ndef_parser.h"
#include "platform/nfc_service.h"

#include <gtest/gtest.h>

namespace {

using kx::NdefParser;
using kx::NdefTagRead;

// One record: flags (MB, ME, SR as asked, IL with an id), type, payload.
QByteArray ndefRecord(quint8 tnf, const QByteArray &type, const QByteArray &payload, bool first = true,
                      bool last = true, bool shortForm = true, const QByteArray &id = {})
{
    QByteArray out;
    // A lone short record of kind 1 gives 0x01 | 0x80 | 0x40 | 0x10 = 0xD1, the byte that several
    // hand-written cases below start with.
    out += char(tnf | (first ? 0x80 : 0) | (last ? 0x40 : 0) | (shortForm ? 0x10 : 0) | (id.isEmpty() ? 0 : 0x08));
    out += char(type.size());
    if (shortForm) {
        // One byte holds the length, so a payload over 255 bytes would wrap. Larger records have
        // to ask for the long form, as the limit test does.
        out += char(payload.size());
    } else {
        // Highest byte first: the 10 payload bytes of the long form case become 00 00 00 0A.
        for (int shift : {24, 16, 8, 0}) out += char((payload.size() >> shift) & 0xFF);
    }
    // Written under the same condition as the 0x08 flag. One without the other would shift the
    // bytes that follow by one place for the reader.
    if (!id.isEmpty()) out += char(id.size());
    return out + type + id + payload;
}
// The prefix code is the first payload byte and the rest of the link follows it: code 0x02 with
// example.com makes a 12-byte payload.
QByteArray uriRecord(quint8 code, const QByteArray &rest, bool first = true, bool last = true)
{
    return ndefRecord(1, "U", char(code) + rest, first, last);
}

// Links and error are checked side by side, not as alternatives: a message can give a link and
// still end in an error.
struct TagCase {
    const char *name;
    kx::NfcTag tag;
    QStringList uris;
    std::optional<NdefTagRead::Error> error;
};

// For tags that hold a message. The cases without one build the tag themselves, since true without
// bytes means Empty and false means NotNdef.
kx::NfcTag tagOf(const QByteArray &bytes) { return kx::NfcTag{true, bytes}; }

TEST(NdefParserTest, TagsGiveTheirLinksOrOneError)
{
    using E = NdefTagRead::Error;
    // A media record whose payload is itself a whole NDEF message, so the link is found only if
    // the parser looks inside the payload.
    const QByteArray nested = ndefRecord(2, "application/x-kx", uriRecord(0x04, "in.side/qr"));
    // Broken framing costs the whole message its links, even those of whole records before the
    // break; a sound message with an unreadable record keeps the links read so far. The lengths
    // are made to overrun: 0x20 declares 32 payload bytes where 5 are left, and FF FF FF FF would
    // be -1 in a signed 32-bit number. Literals are split after an escape such as \x02 because a
    // following e would be taken as another hex digit.
    const TagCase cases[] = {
        {"https www", tagOf(uriRecord(0x02, "example.com")), {"https://www.example.com"}, {}},
        {"no prefix", tagOf(uriRecord(0x00, "urn:x:1")), {"urn:x:1"}, {}},
        {"tel", tagOf(uriRecord(0x05, "+15550100")), {"tel:+15550100"}, {}},
        {"last code", tagOf(uriRecord(0x23, "sn:1")), {"urn:nfc:sn:1"}, {}},
        {"utf-8 rest", tagOf(uriRecord(0x04, "b\xc3\xa4r.test")), {QStringLiteral("https://b\u00e4r.test")}, {}},
        {"long form with id",
         tagOf(ndefRecord(1, "U", "\x03long.test", true, true, false, "id")),
         {"http://long.test"},
         {}},
        {"two links",
         tagOf(uriRecord(0x04, "a.test", true, false) + uriRecord(0x03, "b.test", false, true)),
         {"https://a.test", "http://b.test"},
         {}},
        {"link inside a payload", tagOf(nested), {"https://in.side/qr"}, {}},
        {"a link, then text",
         tagOf(uriRecord(0x04, "a.test", true, false)
               + ndefRecord(1, "T",
                            "\x02"
                            "enhi",
                            false, true)),
         {"https://a.test"},
         E::Invalid},
        {"text record",
         tagOf(ndefRecord(1, "T",
                          "\x02"
                          "enhello")),
         {},
         E::Invalid},
        {"unknown prefix code", tagOf(uriRecord(0x24, "x")), {}, E::Invalid},
        {"uri without text", tagOf(uriRecord(0x00, "")), {}, E::Invalid},
        {"empty uri payload", tagOf(ndefRecord(1, "U", "")), {}, E::Invalid},
        {"payload past the end", tagOf(QByteArray("\xD1\x01\x20U\x04short", 9)), {}, E::Invalid},
        {"type past the end", tagOf(QByteArray("\xD1\x09\x01U", 4)), {}, E::Invalid},
        {"long length past the end", tagOf(QByteArray("\xC1\x01\xFF\xFF\xFF\xFFU", 7)), {}, E::Invalid},
        {"header cut short", tagOf(QByteArray("\xD1", 1)), {}, E::Invalid},
        {"no last record", tagOf(uriRecord(0x04, "a.test", true, false)), {}, E::Invalid},
        {"chunked",
         tagOf(QByteArray("\xB1\x01\x03U\x04"
                          "ab",
                          7)),
         {},
         E::Invalid},
        {"second record flagged first",
         tagOf(uriRecord(0x04, "a", true, false) + uriRecord(0x04, "b", true, true)),
         {},
         E::Invalid},
        {"empty record", tagOf(ndefRecord(0, "", "")), {}, E::Empty},
        {"no bytes", tagOf(QByteArray()), {}, E::Empty},
        {"no message", kx::NfcTag{true, std::nullopt}, {}, E::Empty},
        {"no NDEF", kx::NfcTag{false, std::nullopt}, {}, E::NotNdef},
    };
    for (const TagCase &c : cases) {
        SCOPED_TRACE(c.name);
        const NdefTagRead read = NdefParser::readTag(c.tag);
        EXPECT_EQ(read.uris, c.uris);
        EXPECT_EQ(read.error, c.error);
    }
}

TEST(NdefParserTest, ErrorTextsAreTheReadersOwn)
{
    using E = NdefTagRead::Error;
    EXPECT_EQ(NdefParser::errorText(E::NotNdef), QStringLiteral("Tag is not compatible with NDEF"));
    EXPECT_EQ(NdefParser::errorText(E::Empty), QStringLiteral("Tag is empty"));
    EXPECT_EQ(NdefParser::errorText(E::Invalid), QStringLiteral("Tag is invalid"));
}

TEST(NdefParserTest, MessagesAboveTheLimitAreNotRead)
{
    // The long form header with a 3-byte type takes 1 + 1 + 4 + 3 = 9 bytes, so this message is 9
    // bytes over the limit although its payload equals it.
    const QByteArray big = ndefRecord(2, "x/y", QByteArray(NdefParser::kMaxMessageBytes, 'a'), true, true, false);
    EXPECT_EQ(NdefParser::parseMessage(big), std::nullopt);
    // 16 bytes less payload plus the 9 of the header leaves the message 7 bytes under the limit.
    const QByteArray fits = ndefRecord(2, "x/y", QByteArray(NdefParser::kMaxMessageBytes - 16, 'a'), true, true, false);
    // Must hold before the next line, which reads through the optional.
    ASSERT_TRUE(NdefParser::parseMessage(fits).has_value());
    EXPECT_EQ(NdefParser::parseMessage(fits)->front().payload.size(), NdefParser::kMaxMessageBytes - 16);
}

} // namespace
