// An incoming WebSocket text frame as the channel takes it: the first look,
// the message record, what the server-event handler reads of it, the masked
// log line, and the message's way into the store and back.
#include "fuzz_target.h"

#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/logger.h"
#include "providers/ws/ws_frame.h"
#include "providers/ws/ws_messages.h"
#include "services/store_adapters.h"

namespace {

// Reads straight from the raw map, which the record's own reader may have accepted with fields of
// an unexpected kind.
void readEvent(const kx::MessageModel &message)
{
    using namespace kx;
    for (const char *key :
         {"ListName", "UserID", "Body", "AlertType", "ObjectID", "ObjectTypeID", "MessageID", "ViewTypeID"}) {
        // The try sits inside the loop so that one key refused does not keep the later keys from
        // being read.
        try {
            (void)json::readString(message.raw, key);
        } catch (const KxException &) {
        }
    }
    for (const char *key : {"ObjectInfo", "AclItem"}) {
        const Json *info = json::find(message.raw, key);
        if (!info || !info->is_object()) continue;
        try {
            auto object = ObjectModel::fromJson(*info);
            // The map the object was just built from is applied to it again, so the in-place
            // update meets the same odd values as the reader.
            object->updateServerObjectChanged(*info);
            (void)json::optString(*info, "AvatarID");
            (void)json::readString(*info, "ObjectOwnerID");
        } catch (const KxException &) {
        }
    }
}

// The two halves are judged differently: a refused write is an accepted outcome, but bytes that
// were written and then cannot be read are reported as a failure.
void storeAndReadBack(kx::MessageModel &message)
{
    using namespace kx;
    const MessageAdapter adapter;
    BoxWriter writer;
    try {
        adapter.write(writer, message);
    } catch (const KxException &) {
        return; // not stored, and logged as such
    }
    const QByteArray bytes = writer.take();
    try {
        BoxReader reader(bytes);
        (void)adapter.read(reader);
    } catch (const KxException &e) {
        fuzz::fail(std::string("a stored message cannot be read back: ") + e.what());
    }
}

void fuzzWsFrame(const std::uint8_t *data, std::size_t size)
{
    using namespace kx;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)Logger::maskText(QString::fromUtf8(bytes));
    WsFrame frame = WsFrame::decode(bytes);
    if (frame.kind != WsFrame::Kind::Message) return;
    (void)Logger::maskSecrets(frame.map);
    (void)wsmsg::typeIdOf(frame.map);
    (void)wsmsg::uuidOf(frame.map);
    (void)wsmsg::isUploadFailed(frame.map);
    // The helpers above run on any map of kind Message; from here on the map must also pass as a
    // message.
    if (WsFrame::notAMessage(frame.map)) return;
    MessageModelPtr message;
    try {
        // The map is moved into the record, so whatever reads frame.map has to come before this
        // line.
        message = MessageModel::fromJson(std::move(frame.map));
    } catch (const KxException &) {
        return;
    }
    readEvent(*message);
    storeAndReadBack(*message);
}

} // namespace

KX_FUZZ_TARGET(ws_frame, fuzzWsFrame)
