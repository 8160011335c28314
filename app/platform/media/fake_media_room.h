/*
 * Overrides the MediaRoom calls to answer from public fields that a test fills and to note in
 * other public fields what it was asked. Writing to a script field emits no signal; addRemote(),
 * removeRemote(), receiveData() and dropConnection() are the way to make the screen react.
 */
#pragma once
// A scripted media room for screen tests: connect answers as told, the test
// sets participants, tracks, frames and devices and fires the room's
// signals; what the screen asked for is recorded.
#include "platform/media/media_room.h"

#include <QHash>
#include <QStringList>

namespace kx::media {

class FakeMediaRoom : public MediaRoom {
    Q_OBJECT
public:
    using MediaRoom::MediaRoom;

    // --- script ---
    std::optional<QString> connectError; // connect() throws MediaError with it
    // connect() sets its `local` flag and localParticipant() returns it while connected. Its
    // tracks outlive a disconnect.
    Participant local;
    QList<Participant> remotes;
    QList<MediaDevice> deviceList;
    // Keyed by track sid. A sid without an entry gives a null image, and trackStats() reports 0
    // frames for it.
    QHash<QString, QImage> frames;
    bool recording = false;

    void addRemote(const Participant &p);
    void removeRemote(const QString &sid);
    void receiveData(const QByteArray &payload, const QString &from, const QString &topic = {});
    void dropConnection(const QString &error);

    // --- record ---
    QString connectedUrl;
    QString connectedToken;
    ConnectOptions connectedOptions;
    int disconnectCalls = 0;
    QList<QByteArray> sentData;
    // Ids in the order they were chosen, repeats included.
    QStringList selectedAudioInputs, selectedAudioOutputs, selectedVideoInputs;

    // --- MediaRoom ---
    QCoro::Task<> connect(QString url, QString token, ConnectOptions options) override;
    void disconnect() override;
    ConnectionState connectionState() const override { return m_state; }
    std::optional<Participant> localParticipant() const override;
    QList<Participant> remoteParticipants() const override { return remotes; }
    bool activeRecording() const override { return recording; }
    void setMicrophoneEnabled(bool on) override;
    void setCameraEnabled(bool on) override;
    void setSubscribed(const QString &trackSid, bool subscribed) override;
    bool sendData(const QByteArray &payload, const QString &topic = {}, bool reliable = true) override;
    QImage latestFrame(const QString &trackSid) const override { return frames.value(trackSid); }
    TrackStats trackStats(const QString &trackSid) const override;
    QList<MediaDevice> devices() const override { return deviceList; }
    void selectAudioInput(const QString &deviceId) override { selectedAudioInputs << deviceId; }
    void selectAudioOutput(const QString &deviceId) override { selectedAudioOutputs << deviceId; }
    void selectVideoInput(const QString &deviceId) override { selectedVideoInputs << deviceId; }

private:
    void setLocalTrack(TrackKind kind, bool on);
    // Goes straight from Disconnected to Connected; Connecting does not occur here.
    ConnectionState m_state = ConnectionState::Disconnected;
};

} // namespace kx::media
