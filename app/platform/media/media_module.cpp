// The media module's entry: app.so reaches the GStreamer rooms only through
// it (platform/media/media_rooms.cpp).
#include "platform/media/gst_media_room.h"

extern "C" __attribute__((visibility("default"))) kx::media::MediaRoom *
kx_media_make_room(const kx::media::RoomOptions *options, QString *error)
{
    using namespace kx::media;
    const QString missing = GstMediaRoom::checkRuntime();
    if (!missing.isEmpty()) {
        if (error) *error = QStringLiteral("calls are not available: missing media parts (%1)").arg(missing);
        return nullptr;
    }
    return new GstMediaRoom(options ? *options : RoomOptions{});
}
