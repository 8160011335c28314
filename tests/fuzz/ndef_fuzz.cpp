// The bytes an NFC tag stores: the NDEF records read from them and the links
// the reader takes from a tag holding them.
#include "fuzz_target.h"

#include "helpers/ndef_parser.h"
#include "platform/nfc_service.h"

namespace {

void fuzzNdef(const std::uint8_t *data, std::size_t size)
{
    using namespace kx;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto records = NdefParser::parseMessage(bytes)) {
        if (records->empty()) fuzz::fail("a parsed message without records");
        for (const NdefRecord &r : *records) (void)NdefParser::recordUri(r);
    }
    NfcTag tag;
    tag.message = bytes;
    const NdefTagRead read = NdefParser::readTag(tag);
    if (!read.error && read.uris.isEmpty()) fuzz::fail("a tag read with neither links nor an error");
    for (const QString &uri : read.uris)
        if (uri.isEmpty()) fuzz::fail("an empty link handed on");
}

} // namespace

KX_FUZZ_TARGET(ndef, fuzzNdef)
