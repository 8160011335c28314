/*
 * Searches publications in list order; the result points into `tracks`, so changing that list can
 * invalidate it.
 */
#include "platform/media/media_room.h"

namespace kx::media {

const TrackPublication *Participant::firstOf(TrackKind kind, TrackSource source) const
{
    for (const auto &t : tracks)
        if (t.kind == kind && (source == TrackSource::Unknown || t.source == source)) return &t;
    return nullptr;
}

} // namespace kx::media
