#pragma once
// What the call room shows, decided apart from its widgets: the tiles and
// their order, the layout, the grid's tile size, when the room closes, and
// what a tile's footer and the controls show.
#include "platform/media/media_room.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

namespace kx {

class ConversationModel;

// One tile: a participant's video (by track id; none without video or while
// it is not received) or the participant alone.
struct ParticipantTrack {
    std::optional<QString> videoTrackSid;
    media::Participant participant;
    bool screenShare = false;
    QString key; // a new random UUID per tile
};

// The room's tiles: screen shares first, then the remote cameras sorted
// (speaking and louder, spoke more recently, has video, joined earlier), then
// the local participant's tiles.
QList<ParticipantTrack> participantTracks(const std::optional<media::Participant> &local,
                                          const QList<media::Participant> &remotes);

// True when the camera tile of `a` goes before that of `b`.
bool cameraTileBefore(const media::Participant &a, const media::Participant &b);

enum class RoomLayout { Focus, Grid };
// Focus with at most two tiles or a screen share first; else the grid.
RoomLayout roomLayoutFor(const QList<ParticipantTrack> &tracks);

// The grid's tile size for `n` tiles in a free area of `width` x `height`.
QSizeF calculateTileSize(int n, double width, double height);

// A participant has left: true when the room ends with it (someone else
// left, nobody remote is left, and the call is one-to-one or of two people).
bool roomEndsWhenLeft(const media::Participant &gone, const QString &selfId, int remotesLeft,
                      const ConversationModel &conversation);

// A tile's footer.
struct ParticipantInfo {
    QString title;
    bool audioAvailable = false;
    media::ConnectionQuality quality = media::ConnectionQuality::Unknown;
    bool screenShare = false;
    bool encrypted = false;
};
ParticipantInfo participantInfoOf(const media::Participant &participant, bool screenShare);

// True when the tile shows the participant's video rather than its avatar.
bool tileShowsVideo(const ParticipantTrack &track);

// The controls: the microphone and camera are on while published unmuted.
bool microphoneOn(const std::optional<media::Participant> &local);
bool cameraOn(const std::optional<media::Participant> &local);

} // namespace kx
