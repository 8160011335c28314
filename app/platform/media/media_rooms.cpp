/*
 * Keeps one process-wide room factory, created on first use unless another was installed. The
 * default one makes rooms through a function looked up in the media module.
 */
#include "platform/media/media_rooms.h"

#include "platform/app_modules.h"

namespace kx::media {
namespace {

std::shared_ptr<MediaRooms> &current()
{
    static std::shared_ptr<MediaRooms> s;
    return s;
}

// Rooms of the media module; the module's entry makes a room or says why not.
class ModuleRooms : public MediaRooms {
public:
    std::unique_ptr<MediaRoom> make(const RoomOptions &options, QString *error) override
    {
        using Make = MediaRoom *(*)(const RoomOptions *, QString *);
        // Static, so the lookup runs once per process; a failed one is remembered too, and reset()
        // does not repeat it.
        static const auto makeRoom = reinterpret_cast<Make>(AppModules::resolve("media.so", "kx_media_make_room"));
        QString why;
        MediaRoom *room = makeRoom ? makeRoom(&options, &why) : nullptr;
        // An entry that refuses explains itself in `why`; without an entry `why` stays empty and
        // the module text is used.
        if (!room && error)
            *error = why.isEmpty() ? QStringLiteral("calls are not available: the media module is missing") : why;
        return std::unique_ptr<MediaRoom>(room);
    }
};

} // namespace

MediaRooms::~MediaRooms() = default;

MediaRooms &MediaRooms::instance()
{
    auto &s = current();
    if (!s) s = std::make_shared<ModuleRooms>();
    return *s;
}

void MediaRooms::setInstance(std::shared_ptr<MediaRooms> rooms) { current() = std::move(rooms); }
void MediaRooms::reset() { current().reset(); }

} // namespace kx::media
