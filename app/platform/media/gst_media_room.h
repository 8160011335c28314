#pragma once
// The media room over GStreamer: the signal client, a publisher and a
// subscriber peer connection (webrtcbin) in one pipeline, the microphone
// through the echo canceller into Opus, the camera into VP8 (one layer),
// received audio mixed to the output and received video decoded for tiles.
#include "platform/media/media_room.h"

#include <QHash>
#include <QPointer>
#include <memory>

typedef struct _GstElement GstElement;

namespace kxsignal {
class SignalResponse;
class ParticipantInfo;
class JoinResponse;
} // namespace kxsignal

namespace kx::media {

class SignalClient;
class PeerConnection;
class QtRelay;
class DeviceList;
struct TrackSink;

class GstMediaRoom : public MediaRoom {
    Q_OBJECT
public:
    explicit GstMediaRoom(RoomOptions options = {}, QObject *parent = nullptr);
    ~GstMediaRoom() override;

    // GStreamer and the elements calls need; the text names what is missing.
    static QString checkRuntime();

    QCoro::Task<> connect(QString url, QString token, ConnectOptions options) override;
    void disconnect() override;
    ConnectionState connectionState() const override { return m_state; }

    std::optional<Participant> localParticipant() const override;
    QList<Participant> remoteParticipants() const override;
    bool activeRecording() const override { return m_recording; }

    void setMicrophoneEnabled(bool on) override;
    void setCameraEnabled(bool on) override;
    void setSubscribed(const QString &trackSid, bool subscribed) override;
    bool sendData(const QByteArray &payload, const QString &topic = {}, bool reliable = true) override;

    QImage latestFrame(const QString &trackSid) const override;
    TrackStats trackStats(const QString &trackSid) const override;

    QList<MediaDevice> devices() const override;
    void selectAudioInput(const QString &deviceId) override;
    void selectAudioOutput(const QString &deviceId) override;
    void selectVideoInput(const QString &deviceId) override;

    // Capture elements started for the local track of `kind` (a device switch starts one more).
    int captureStarts(TrackKind kind) const;

private:
    struct LocalTrack;

    QCoro::Task<> run(QString url, QString token, ConnectOptions options);
    void buildPipeline();
    void teardown();
    void end(const QString &error);
    void onResponse(const kxsignal::SignalResponse &response);
    void applyJoin(const kxsignal::JoinResponse &join);
    void upsertParticipant(const kxsignal::ParticipantInfo &info);
    void publish(TrackKind kind);
    void attachLocal(LocalTrack &track);
    GstElement *makeSource(TrackKind kind) const;
    void setMuted(LocalTrack &track, bool muted);
    void unpublish(LocalTrack &track);
    void setTrackEnabled(TrackKind kind, bool on);
    void remoteSinkAdded(const std::shared_ptr<TrackSink> &sink);
    void refreshHasTrack();
    void switchSource(TrackKind kind);
    QByteArray echoProbeName() const;

    RoomOptions m_options;
    ConnectionState m_state = ConnectionState::Disconnected;
    std::shared_ptr<QtRelay> m_relay;
    GstElement *m_pipeline = nullptr;
    GstElement *m_mixer = nullptr;
    GstElement *m_echoProbe = nullptr;
    GstElement *m_audioOut = nullptr;
    SignalClient *m_signal = nullptr;
    PeerConnection *m_publisher = nullptr;
    PeerConnection *m_subscriber = nullptr;
    DeviceList *m_devices = nullptr;
    std::optional<Participant> m_local;
    QList<Participant> m_remotes;
    std::vector<std::unique_ptr<LocalTrack>> m_localTracks;
    QHash<QString, std::shared_ptr<TrackSink>> m_sinks; // by track sid
    bool m_recording = false;
    bool m_ended = false;
    int m_nextCid = 0;
    int m_roomNumber = 0;
};

} // namespace kx::media
