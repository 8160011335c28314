// A stored entry as a box reads it: another version or a damaged disk may
// have written it. The first byte picks the record adapter, the rest is the
// entry. A record read must also be written and read again, since the
// caches store what they read.
#include "fuzz_target.h"

#include "platform/box_adapter.h"
#include "services/store_adapters.h"

namespace {

template <typename Adapter>
void readWriteRead(QByteArrayView bytes)
{
    using namespace kx;
    const Adapter adapter;
    std::shared_ptr<typename std::remove_cvref_t<decltype(*adapter.read(std::declval<BoxReader &>()))>> record;
    try {
        BoxReader reader(bytes);
        record = adapter.read(reader);
    } catch (const KxException &) {
        return;
    }
    if (!record) return;
    BoxWriter writer;
    try {
        adapter.write(writer, *record);
    } catch (const KxException &e) {
        adapter.writeFailed(QString::fromUtf8(e.what()), *record);
        return;
    }
    const QByteArray written = writer.take();
    try {
        BoxReader reader(written);
        if (!adapter.read(reader)) fuzz::fail("a record written again reads as nothing");
    } catch (const KxException &e) {
        fuzz::fail(std::string("a record written again cannot be read: ") + e.what());
    }
}

using ReadFn = void (*)(QByteArrayView);

const ReadFn kAdapters[] = {
    readWriteRead<kx::PlainValueAdapter>,     readWriteRead<kx::CachedImageAdapter>,
    readWriteRead<kx::ConversationAdapter>,   readWriteRead<kx::MessageAdapter>,
    readWriteRead<kx::ObjectModelAdapter>,    readWriteRead<kx::ObjectGeneralAdapter>,
    readWriteRead<kx::ObjectViewInfoAdapter>, readWriteRead<kx::ObjectReactionAdapter>,
    readWriteRead<kx::FileEntityAdapter>,     readWriteRead<kx::ObjectListAdapter>,
    readWriteRead<kx::MessageStatusAdapter>,  readWriteRead<kx::MessageTypeAdapter>,
    readWriteRead<kx::MessageEventAdapter>,
};

void fuzzBoxCodec(const std::uint8_t *data, std::size_t size)
{
    using namespace kx;
    if (size == 0) return;
    const QByteArrayView entry(data + 1, qsizetype(size - 1));
    kAdapters[data[0] % std::size(kAdapters)](entry);
    // The codec itself: one value, and the text lookup the indexes use.
    try {
        const Json value = boxcodec::decode(entry);
        if (boxcodec::decode(boxcodec::encode(value)) != value && value == value)
            fuzz::fail("a value written again reads back different");
    } catch (const KxException &) {
    }
    for (const char *key : {"MessageID", "ConversationID", "UUID"}) {
        try {
            (void)boxcodec::mapText(entry, key);
        } catch (const KxException &) {
        }
    }
}

} // namespace

KX_FUZZ_TARGET(box_codec, fuzzBoxCodec)
