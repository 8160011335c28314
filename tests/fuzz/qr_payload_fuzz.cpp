// A scanned code, an NFC record, a shared text or an app link: the payload
// read from its text, and what the helper offers for it.
#include "fuzz_target.h"

#include "config/config.h"
#include "models/qr_code_data.h"

namespace {

void fuzzQrPayload(const std::uint8_t *data, std::size_t size)
{
    using namespace kx;
    static const bool configured = [] {
        // Links are told apart from other texts by the server's QR root.
        Config::reset();
        return true;
    }();
    (void)configured;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QrCodeData payload = QrCodeData::decode(text);
    (void)payload.getActions();
    (void)payload.toJson();
    try {
        const QrCodeData fromText = QrCodeData::fromJsonString(text);
        (void)fromText.getActions();
        (void)QrCodeData::getQrCodeShareLink(fromText.objectID, fromText.type);
    } catch (const KxException &) {
    }
}

} // namespace

KX_FUZZ_TARGET(qr_payload, fuzzQrPayload)
