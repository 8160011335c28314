/*
 * Turns copies of the room's participants into plain answers for the call screen, and keeps no
 * state between calls. The list built by participantTracks goes to roomLayoutFor, which looks only
 * at its length and first entry, so it must keep the order it was built in. Each tile of it then
 * says through tileShowsVideo whether to draw video. The other functions answer from a single
 * participant, a size or a count.
 */
#include "views/screens/call/room_plan.h"

#include "models/conversation_model.h"
#include "platform/uuid.h"

#include <algorithm>
#include <cmath>

namespace kx {

using media::Participant;
using media::TrackKind;
using media::TrackPublication;
using media::TrackSource;

namespace {

bool hasVideo(const Participant &p) { return p.firstOf(TrackKind::Video) != nullptr; }

// One tile per video publication (screen shares apart), or one bare camera tile.
void addTiles(const Participant &p, QList<ParticipantTrack> &screens, QList<ParticipantTrack> &cameras)
{
    // A participant without video still gets a tile, with no track id, so people who only talk
    // stay on the screen.
    if (!hasVideo(p)) {
        cameras.append(ParticipantTrack{std::nullopt, p, false, {}});
        return;
    }
    for (const TrackPublication &t : p.tracks) {
        if (t.kind != TrackKind::Video) continue;
        const bool screen = t.source == TrackSource::ScreenShare;
        // A publication whose track is not there yet gets a tile too, but no id, so tileShowsVideo
        // sends it to the avatar.
        ParticipantTrack tile{t.hasTrack ? std::optional<QString>(t.sid) : std::nullopt, p, screen, {}};
        (screen ? screens : cameras).append(tile);
    }
}

} // namespace

bool cameraTileBefore(const Participant &a, const Participant &b)
{
    // Loudness counts only while both speak; when one speaks alone, the time of last speech
    // decides.
    if (a.speaking && b.speaking) return a.audioLevel > b.audioLevel;
    if (a.lastSpokeAtMs != b.lastSpokeAtMs) return a.lastSpokeAtMs > b.lastSpokeAtMs;
    if (hasVideo(a) != hasVideo(b)) return hasVideo(a);
    return a.joinedAtMs < b.joinedAtMs;
}

QList<ParticipantTrack> participantTracks(const std::optional<Participant> &local, const QList<Participant> &remotes)
{
    QList<ParticipantTrack> screens, cameras;
    for (const Participant &p : remotes) addTiles(p, screens, cameras);
    // Stable: tiles that no rule tells apart keep the room's order.
    std::stable_sort(cameras.begin(), cameras.end(), [](const ParticipantTrack &a, const ParticipantTrack &b) {
        return cameraTileBefore(a.participant, b.participant);
    });
    // Added after the sort, so the local camera stays last however loud it is, while a local
    // screen share still comes before all cameras.
    if (local) addTiles(*local, screens, cameras);
    QList<ParticipantTrack> out = screens + cameras;
    for (auto &t : out) t.key = uuid::v4();
    return out;
}

RoomLayout roomLayoutFor(const QList<ParticipantTrack> &tracks)
{
    // The size test comes first, so an empty list never reaches first().
    if (tracks.size() <= 2 || tracks.first().screenShare) return RoomLayout::Focus;
    return RoomLayout::Grid;
}

QSizeF calculateTileSize(int n, double width, double height)
{
    // For 4 tiles in 1200 x 800, one column needs 800 * 4 = 3200 of height, too much; two columns
    // give 600 x 400 and 400 * 3 / 2 = 600, which fits.
    const double aspect = width / height;
    double w = 0, h = 0;
    // Columns grow until the rows fit; a comparison with NaN stops it. The
    // bound only guards against a degenerate area.
    for (int c = 1; c <= std::max(n, 1); ++c) {
        w = width / c;
        h = w / aspect;
        if (!(h * (n - c + 1) / c > height)) break;
    }
    // Narrow areas keep tiles at least a third of the width: 16 tiles in 500 x 500 stop at four
    // columns, and 125 becomes about 167.
    if (!(width > 600)) w = std::max(w, width / 3);
    return QSizeF(w, h);
}

bool roomEndsWhenLeft(const Participant &gone, const QString &selfId, int remotesLeft,
                      const ConversationModel &conversation)
{
    // Larger group calls stay open with nobody else in them, so others can still join.
    if (gone.identity == selfId || remotesLeft > 0) return false;
    return conversation.isP2P() || conversation.joiners.size() <= 2;
}

ParticipantInfo participantInfoOf(const Participant &p, bool screenShare)
{
    ParticipantInfo info;
    info.title = p.name.isEmpty() ? p.identity : p.name;
    const TrackPublication *audio = p.firstOf(TrackKind::Audio);
    // The subscription test is for remote audio only; the local participant's own audio skips it.
    info.audioAvailable = audio && !audio->muted && audio->hasTrack
                          && (p.local || audio->subscription != media::SubscriptionState::NotAllowed);
    info.quality = p.quality;
    info.screenShare = screenShare;
    // One publication speaks for the whole tile: the audio if there is any, else the video; with
    // neither, the tile is not marked encrypted.
    const TrackPublication *first = audio ? audio : p.firstOf(TrackKind::Video);
    info.encrypted = first && first->encrypted;
    return info;
}

bool tileShowsVideo(const ParticipantTrack &track)
{
    if (!track.videoTrackSid) return false;
    for (const TrackPublication &t : track.participant.tracks)
        if (t.sid == *track.videoTrackSid) return !t.muted;
    return false;
}

bool microphoneOn(const std::optional<Participant> &local)
{
    const TrackPublication *t = local ? local->firstOf(TrackKind::Audio, TrackSource::Microphone) : nullptr;
    return t && !t->muted;
}

bool cameraOn(const std::optional<Participant> &local)
{
    const TrackPublication *t = local ? local->firstOf(TrackKind::Video, TrackSource::Camera) : nullptr;
    return t && !t->muted;
}

} // namespace kx
