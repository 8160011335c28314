/*
 * Decodes the NDEF message of an NFC tag and collects the links its records carry. The reading
 * starts in readTag, which parses the message, then asks recordUri for one link per record;
 * recordUri tries the record itself and after that parses its payload as a message. Parsing moves
 * a single position forward through the bytes and gives up on the whole message at the first
 * violation. Nothing is shared between calls, and failures come back as an empty optional or an
 * Error value.
 */
#include "helpers/ndef_parser.h"

#include "platform/nfc_service.h"

#include <array>

namespace kx {
namespace {

// Bits of a record's first byte. For example 0xD1 is 1101 0001: first record, last record,
// one-byte payload length, no id, type name format 1.
constexpr quint8 kNdefMb = 0x80;
constexpr quint8 kNdefMe = 0x40;
constexpr quint8 kNdefCf = 0x20;
constexpr quint8 kNdefSr = 0x10;
constexpr quint8 kNdefIl = 0x08;
constexpr quint8 kNdefTnfMask = 0x07;

// The URI record's abbreviations, by code (0x00: none).
constexpr std::array<const char *, 36> kNdefUriPrefixes = {
    "",
    "http://www.",
    "https://www.",
    "http://",
    "https://",
    "tel:",
    "mailto:",
    "ftp://anonymous:anonymous@",
    "ftp://ftp.",
    "ftps://",
    "sftp://",
    "smb://",
    "nfs://",
    "ftp://",
    "dav://",
    "news:",
    "telnet://",
    "imap:",
    "rtsp://",
    "urn:",
    "pop:",
    "sip:",
    "sips:",
    "tftp:",
    "btspp://",
    "btl2cap://",
    "btgoep://",
    "tcpobex://",
    "irdaobex://",
    "file://",
    "urn:epc:id:",
    "urn:epc:tag:",
    "urn:epc:pat:",
    "urn:epc:raw:",
    "urn:epc:",
    "urn:nfc:",
};

// Reads `n` bytes at `pos`; false when they are not all there.
bool takeNdefBytes(const QByteArray &bytes, qsizetype &pos, quint64 n, QByteArray &out)
{
    // Compared as unsigned 64-bit before narrowing, so a four-byte length such as 0xFFFFFFFF fails
    // here. This relies on pos never exceeding the size; on failure pos and out stay untouched.
    if (n > quint64(bytes.size() - pos)) return false;
    out = bytes.mid(pos, qsizetype(n));
    pos += qsizetype(n);
    return true;
}

} // namespace

std::optional<std::vector<NdefRecord>> NdefParser::parseMessage(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxMessageBytes) return std::nullopt;
    std::vector<NdefRecord> records;
    qsizetype pos = 0;
    const auto byteAt = [&bytes](qsizetype i) { return quint8(bytes.at(i)); };
    while (true) {
        // Running out of bytes before a record flagged last rejects the message, and so does a
        // 257th record.
        if (pos >= bytes.size() || int(records.size()) >= kMaxRecords) return std::nullopt;
        const quint8 header = byteAt(pos++);
        // The first record must carry the begin flag and later ones must not.
        if (records.empty() != bool(header & kNdefMb)) return std::nullopt;
        if (header & kNdefCf) return std::nullopt;
        const bool shortRecord = header & kNdefSr;
        const bool hasId = header & kNdefIl;
        // Bytes still to come before the type: 2 at least, 6 at most. A long record with an id
        // needs 1 + 4 + 1 = 6. Checking them together lets the reads below go without their own
        // checks.
        const qsizetype lengthBytes = 1 + (shortRecord ? 1 : 4) + (hasId ? 1 : 0);
        if (bytes.size() - pos < lengthBytes) return std::nullopt;
        const quint64 typeLength = byteAt(pos++);
        quint64 payloadLength = 0;
        if (shortRecord) {
            payloadLength = byteAt(pos++);
        } else {
            // Most significant byte first: 00 00 01 2C gives 300.
            for (int i = 0; i < 4; ++i) payloadLength = (payloadLength << 8) | byteAt(pos++);
        }
        const quint64 idLength = hasId ? byteAt(pos++) : 0;
        NdefRecord record;
        record.tnf = header & kNdefTnfMask;
        // The three calls share pos, so their order must follow the layout: type, id, payload.
        if (!takeNdefBytes(bytes, pos, typeLength, record.type) || !takeNdefBytes(bytes, pos, idLength, record.id)
            || !takeNdefBytes(bytes, pos, payloadLength, record.payload))
            return std::nullopt;
        records.push_back(std::move(record));
        // Bytes after the last record are ignored.
        if (header & kNdefMe) return records;
    }
}

std::optional<QString> NdefParser::uriOf(const NdefRecord &record)
{
    if (record.tnf != NdefRecord::kTnfWellKnown || record.type != QByteArrayLiteral("U")) return std::nullopt;
    if (record.payload.isEmpty()) return std::nullopt;
    const quint8 code = quint8(record.payload.at(0));
    if (code >= kNdefUriPrefixes.size()) return std::nullopt;
    return QString::fromLatin1(kNdefUriPrefixes[code]) + QString::fromUtf8(record.payload.mid(1));
}

std::optional<QString> NdefParser::recordUri(const NdefRecord &record)
{
    // A well-known record that is not a usable URI still gets its payload tried as a message. Only
    // uriOf is applied to the inner record, so nesting ends after one level.
    if (record.tnf == NdefRecord::kTnfWellKnown)
        if (auto uri = uriOf(record)) return uri;
    const auto inner = parseMessage(record.payload);
    if (!inner || inner->empty()) return std::nullopt;
    return uriOf(inner->front());
}

NdefTagRead NdefParser::readTag(const NfcTag &tag)
{
    using E = NdefTagRead::Error;
    NdefTagRead read;
    if (!tag.ndef) {
        read.error = E::NotNdef;
        return read;
    }
    if (!tag.message || tag.message->isEmpty()) {
        read.error = E::Empty;
        return read;
    }
    const auto records = parseMessage(*tag.message);
    if (!records) {
        read.error = E::Invalid;
        return read;
    }
    // A message of only empty records stores nothing.
    bool onlyEmpty = true;
    for (const NdefRecord &r : *records) onlyEmpty = onlyEmpty && r.tnf == NdefRecord::kTnfEmpty;
    if (onlyEmpty) {
        read.error = E::Empty;
        return read;
    }
    for (const NdefRecord &r : *records) {
        const auto uri = recordUri(r);
        // The first record without a link ends the reading, but links found before it stay in uris
        // beside the error.
        if (!uri || uri->isEmpty()) {
            read.error = E::Invalid;
            return read;
        }
        read.uris << *uri;
    }
    return read;
}

QString NdefParser::errorText(NdefTagRead::Error error)
{
    switch (error) {
    case NdefTagRead::Error::NotNdef: return QStringLiteral("Tag is not compatible with NDEF");
    case NdefTagRead::Error::Empty: return QStringLiteral("Tag is empty");
    case NdefTagRead::Error::Invalid: break;
    }
    return QStringLiteral("Tag is invalid");
}

} // namespace kx
