/*
 * Plays a media room without network or media: calls change plain fields and emit the room's
 * signals at once, on the caller's thread. connect() and disconnect() move the state,
 * setLocalTrack() keeps the local tracks, and the remaining methods let a test act as the other
 * side. Unlike GstMediaRoom, this room can be connected again after it was disconnected.
 */
#include "platform/media/fake_media_room.h"

namespace kx::media {

QCoro::Task<> FakeMediaRoom::connect(QString url, QString token, ConnectOptions options)
{
    // Recorded before the scripted error is thrown, so a test can check the arguments of a failed
    // connect() too. The state then stays Disconnected.
    connectedUrl = url;
    connectedToken = token;
    connectedOptions = options;
    if (connectError) throw MediaError(connectError->toStdString());
    m_state = ConnectionState::Connected;
    local.local = true;
    if (options.microphone) setLocalTrack(TrackKind::Audio, true);
    if (options.camera) setLocalTrack(TrackKind::Video, true);
    // With microphone and camera both asked for, changed() has by now been emitted twice by
    // setLocalTrack(); this is the third.
    Q_EMIT changed();
    co_return;
}

void FakeMediaRoom::disconnect()
{
    // Counts repeated calls as well, while the signal is sent on the first one after a connect.
    ++disconnectCalls;
    if (m_state == ConnectionState::Disconnected) return;
    m_state = ConnectionState::Disconnected;
    Q_EMIT disconnected(QString());
}

std::optional<Participant> FakeMediaRoom::localParticipant() const
{
    if (m_state != ConnectionState::Connected) return std::nullopt;
    return local;
}

void FakeMediaRoom::setLocalTrack(TrackKind kind, bool on)
{
    for (auto &t : local.tracks) {
        if (t.kind != kind) continue;
        t.muted = !on;
        Q_EMIT changed();
        return;
    }
    // Switching off a track that was never made does nothing and emits nothing.
    if (!on) return;
    TrackPublication pub;
    pub.sid = kind == TrackKind::Audio ? QStringLiteral("TR_fake_mic") : QStringLiteral("TR_fake_cam");
    pub.kind = kind;
    pub.source = kind == TrackKind::Audio ? TrackSource::Microphone : TrackSource::Camera;
    pub.hasTrack = true;
    pub.subscription = SubscriptionState::Subscribed;
    local.tracks.append(pub);
    Q_EMIT changed();
}

void FakeMediaRoom::setMicrophoneEnabled(bool on) { setLocalTrack(TrackKind::Audio, on); }
void FakeMediaRoom::setCameraEnabled(bool on)
{
    // Off unpublishes the camera, as the real room does.
    if (!on) {
        const auto before = local.tracks.size();
        local.tracks.removeIf([](const TrackPublication &t) { return t.kind == TrackKind::Video; });
        if (local.tracks.size() != before) Q_EMIT changed();
        return;
    }
    setLocalTrack(TrackKind::Video, true);
}

void FakeMediaRoom::setSubscribed(const QString &trackSid, bool subscribed)
{
    for (auto &p : remotes)
        for (auto &t : p.tracks)
            if (t.sid == trackSid && t.subscription != SubscriptionState::NotAllowed) {
                t.subscription = subscribed ? SubscriptionState::Subscribed : SubscriptionState::Unsubscribed;
                t.hasTrack = subscribed;
            }
    // Emitted even if no track matched; GstMediaRoom emits it for a match only.
    Q_EMIT changed();
}

bool FakeMediaRoom::sendData(const QByteArray &payload, const QString &, bool)
{
    if (m_state != ConnectionState::Connected) return false;
    sentData << payload;
    return true;
}

TrackStats FakeMediaRoom::trackStats(const QString &trackSid) const
{
    // One frame is reported when the script holds a picture for the track, and the buffer count
    // stays 0.
    return TrackStats{frames.contains(trackSid) ? 1 : 0, 0};
}

void FakeMediaRoom::addRemote(const Participant &p)
{
    remotes.append(p);
    // The list is changed before the signals, so a slot that reads remoteParticipants() finds the
    // newcomer.
    Q_EMIT participantConnected(p);
    Q_EMIT changed();
}

void FakeMediaRoom::removeRemote(const QString &sid)
{
    for (int i = 0; i < remotes.size(); ++i) {
        if (remotes[i].sid != sid) continue;
        // Copied out, because the signal needs the participant after it has left the list.
        const Participant gone = remotes.takeAt(i);
        Q_EMIT participantDisconnected(gone);
        Q_EMIT changed();
        return;
    }
}

void FakeMediaRoom::receiveData(const QByteArray &payload, const QString &from, const QString &topic)
{
    Q_EMIT dataReceived(payload, from, topic);
}

void FakeMediaRoom::dropConnection(const QString &error)
{
    // Does not count as a disconnect() call, so a test can tell a lost connection from one the
    // screen closed.
    if (m_state == ConnectionState::Disconnected) return;
    m_state = ConnectionState::Disconnected;
    Q_EMIT disconnected(error);
}

} // namespace kx::media
