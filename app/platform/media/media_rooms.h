#pragma once
// Where the app gets its media rooms. The real rooms live in the media module
// (data/media.so, GStreamer), loaded on the first call; tests install a
// factory of fake rooms. Without the module no room can be made and the
// caller shows why.
#include "platform/media/media_room.h"

#include <memory>

namespace kx::media {

class MediaRooms {
public:
    virtual ~MediaRooms();
    // A new room, or nullptr with `error` set (the text is for the user).
    virtual std::unique_ptr<MediaRoom> make(const RoomOptions &options, QString *error) = 0;

    static MediaRooms &instance();
    static void setInstance(std::shared_ptr<MediaRooms> rooms);
    static void reset();
};

} // namespace kx::media
