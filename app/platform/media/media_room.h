#pragma once
// A call room on the media server, as the room screen sees it: connect with
// an address and a token, the local and remote participants with their
// track publications, mute and camera, subscriptions, data messages and
// devices. Everything is called and signalled on the UI loop; the real
// implementation keeps its media threads to itself.
#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <stdexcept>

namespace kx::media {

enum class TrackKind { Audio, Video };
enum class TrackSource { Unknown, Camera, Microphone, ScreenShare, ScreenShareAudio };
enum class ConnectionQuality { Unknown, Poor, Good, Excellent, Lost };
enum class ConnectionState { Disconnected, Connecting, Connected };
enum class SubscriptionState { NotAllowed, Unsubscribed, Subscribed };

struct TrackPublication {
    QString sid;
    QString name;
    TrackKind kind = TrackKind::Audio;
    TrackSource source = TrackSource::Unknown;
    bool muted = false;
    // Local: the track is being sent. Remote: media of it is arriving.
    bool hasTrack = false;
    SubscriptionState subscription = SubscriptionState::Unsubscribed;
    bool encrypted = false;
    bool operator==(const TrackPublication &) const = default;
};

struct Participant {
    QString sid;
    QString identity;
    QString name;
    bool local = false;
    bool speaking = false;
    double audioLevel = 0;
    qint64 lastSpokeAtMs = 0; // 0: never
    qint64 joinedAtMs = 0;
    ConnectionQuality quality = ConnectionQuality::Unknown;
    QList<TrackPublication> tracks;

    // The first publication of `kind` (and `source`, unless Unknown), or none.
    const TrackPublication *firstOf(TrackKind kind, TrackSource source = TrackSource::Unknown) const;
    bool operator==(const Participant &) const = default;
};

struct MediaDevice {
    QString id;
    QString label;
    QString kind; // "audioinput", "audiooutput" or "videoinput"
    bool operator==(const MediaDevice &) const = default;
};

// What the room captures and sends. Camera and bit rates as the room screen
// asks; a single VP8 layer (this WebRTC stack sends no simulcast).
struct RoomOptions {
    int cameraWidth = 1280;
    int cameraHeight = 720;
    int cameraFps = 30;
    int cameraMaxBitrate = 1700000;
    int audioBitrate = 32000;
    bool dtx = true;
    bool red = true;
    bool noiseSuppression = true;
    bool echoCancellation = true;
    bool autoGainControl = true;
    bool highPassFilter = false;
    // Test sources (tone, moving picture) instead of devices; also used where
    // no device exists.
    bool testSources = false;
    // Received audio is played on the system's output; off: counted, not played.
    bool playAudio = true;
    QString audioInputId;
    QString audioOutputId;
    QString videoInputId;
};

struct ConnectOptions {
    bool microphone = true;
    bool camera = false;
    bool autoSubscribe = true;
    bool adaptiveStream = true;
};

// Received media of one remote track (frames decoded, or audio buffers).
struct TrackStats {
    qint64 videoFrames = 0;
    qint64 audioBuffers = 0;
};

// Connection and join failures; the text is for the user ("Could not connect " + text).
class MediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MediaRoom : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~MediaRoom() override = default;

    // Opens the signal connection, joins and publishes what `options` enables.
    // Throws MediaError when any step fails or takes too long.
    virtual QCoro::Task<> connect(QString url, QString token, ConnectOptions options) = 0;
    // Leaves (telling the server) and closes; emits disconnected once.
    virtual void disconnect() = 0;
    virtual ConnectionState connectionState() const = 0;

    virtual std::optional<Participant> localParticipant() const = 0;
    // In the order the room lists them (join order).
    virtual QList<Participant> remoteParticipants() const = 0;
    virtual bool activeRecording() const = 0;

    virtual void setMicrophoneEnabled(bool on) = 0;
    // On publishes the camera, off unpublishes it (the others see the
    // publication go); each renegotiates the publisher connection.
    virtual void setCameraEnabled(bool on) = 0;
    virtual void setSubscribed(const QString &trackSid, bool subscribed) = 0;
    // To every other participant; false when the payload is too large or no
    // channel is open.
    virtual bool sendData(const QByteArray &payload, const QString &topic = {}, bool reliable = true) = 0;

    // The newest frame of a video track: decoded for a remote one, the
    // camera's preview for the local one (null while none came).
    virtual QImage latestFrame(const QString &trackSid) const = 0;
    virtual TrackStats trackStats(const QString &trackSid) const = 0;

    virtual QList<MediaDevice> devices() const = 0;
    virtual void selectAudioInput(const QString &deviceId) = 0;
    virtual void selectAudioOutput(const QString &deviceId) = 0;
    virtual void selectVideoInput(const QString &deviceId) = 0;

Q_SIGNALS:
    // Participants, publications, speaking or mute changed.
    void changed();
    // The room ended: by disconnect(), by the server, or by a failure (`error` set).
    void disconnected(const QString &error);
    void participantConnected(const kx::media::Participant &participant);
    void participantDisconnected(const kx::media::Participant &participant);
    void recordingStatusChanged(bool active);
    void dataReceived(const QByteArray &payload, const QString &participantIdentity, const QString &topic);
    void frameArrived(const QString &trackSid);
    void devicesChanged();
};

} // namespace kx::media
