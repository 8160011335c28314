// JSON text and CBOR into Json values under the input limits, and the walks
// every value later meets: writing it out, reading that back, masking it for
// the log.
#include "fuzz_target.h"

#include "platform/json_input.h"
#include "platform/logger.h"

namespace {

void fuzzJsonReader(const std::uint8_t *data, std::size_t size)
{
    using namespace kx;
    const QByteArrayView bytes(data, qsizetype(size));
    try {
        const Json value = jsoninput::parseText(bytes);
        const QByteArray written = json::dumpBytes(value);
        if (jsoninput::parseText(written) != value) fuzz::fail("JSON text written from a value reads back different");
        (void)Logger::maskSecrets(value);
        const std::vector<std::uint8_t> cbor = Json::to_cbor(value);
        if (jsoninput::decodeCbor(QByteArrayView(cbor.data(), qsizetype(cbor.size()))) != value)
            fuzz::fail("CBOR written from a value reads back different");
    } catch (const KxException &) {
    }
    try {
        (void)jsoninput::decodeCbor(bytes);
    } catch (const KxException &) {
    }
    (void)Logger::maskText(QString::fromUtf8(bytes));
}

} // namespace

KX_FUZZ_TARGET(json_reader, fuzzJsonReader)
