#pragma once
// NDEF messages as NFC tags store them: records (flags, type, id, payload)
// and the links in them. Only what the NFC reader needs: well-known URI
// records with their prefix codes, and a record whose payload is itself an
// NDEF message starting with a URI record. Every length is checked against
// the bytes there are; nothing outside the input is ever read.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kx {

struct NfcTag;

struct NdefRecord {
    static constexpr quint8 kTnfEmpty = 0;
    static constexpr quint8 kTnfWellKnown = 1;

    quint8 tnf = kTnfEmpty; // type name format
    QByteArray type;
    QByteArray id;
    QByteArray payload;
};

// What a tag gave: its links in record order and, when the examination
// stopped early, why.
struct NdefTagRead {
    enum class Error { NotNdef, Empty, Invalid };
    QStringList uris;
    std::optional<Error> error;
};

class NdefParser {
public:
    // Messages larger than this are not read (tags hold a few kilobytes).
    static constexpr int kMaxMessageBytes = 64 * 1024;
    static constexpr int kMaxRecords = 256;

    // The records of a message up to the one flagged last; none when the
    // bytes do not hold a whole message (lengths past the end, chunked
    // records, too large).
    static std::optional<std::vector<NdefRecord>> parseMessage(const QByteArray &bytes);
    // The link of a well-known URI record ("U"): its prefix code expanded
    // and the rest read as UTF-8; none for any other record or an unknown code.
    static std::optional<QString> uriOf(const NdefRecord &record);
    // A record's link: its own when it is a URI record, else that of the
    // first record of the NDEF message its payload holds.
    static std::optional<QString> recordUri(const NdefRecord &record);
    // The tag's links as the reader hands them on.
    static NdefTagRead readTag(const NfcTag &tag);
    // "Tag is not compatible with NDEF", "Tag is empty", "Tag is invalid".
    static QString errorText(NdefTagRead::Error error);
};

} // namespace kx
