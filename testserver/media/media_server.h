#pragma once
// Stand-in media server for trying and testing the call client: the signal
// socket (wss on 127.0.0.1, the build's throw-away certificate), token check,
// join answer, and for every participant one webrtcbin receiving what it
// publishes and one sending it the others' tracks, forwarded as RTP without
// decoding. Data packets are relayed with the sender stamped by the server.
// Tests steer it through the script calls below.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace kx::media {
class QtRelay;
enum class ConnectionQuality;
} // namespace kx::media

namespace kx::testserver {

class MediaServer : public QObject {
    Q_OBJECT
public:
    MediaServer(QByteArray apiKey, QByteArray secret, QObject *parent = nullptr);
    ~MediaServer() override;

    quint16 listen(quint16 port = 0); // 0 on failure
    QString url() const;              // wss://127.0.0.1:<port>

    // Which rooms may be joined (the cloud side's conversations); all when unset.
    void setRoomCheck(std::function<bool(const QString &room)> check) { m_roomCheck = std::move(check); }
    // Ping rhythm asked of clients, in seconds.
    void setPing(int intervalSeconds, int timeoutSeconds);

    // --- script ---
    QStringList participants(const QString &room) const; // identities, join order
    // RTP packets received from `identity`'s published tracks of that kind.
    qint64 receivedPackets(const QString &room, const QString &identity, bool video) const;
    int publishedTracks(const QString &room, const QString &identity) const;
    // Offers received on the participant's publishing connection.
    int publisherOffers(const QString &room, const QString &identity) const;
    bool sendSpeakers(const QString &room, const QString &identity, float level, bool active);
    // Everyone in the room hears the participant's connection quality now
    // (excellent until then, told once its receiving connection is up).
    bool sendConnectionQuality(const QString &room, const QString &identity, kx::media::ConnectionQuality quality);
    bool setRecording(const QString &room, bool active);
    // A data packet from the server (no sender) to everyone in the room.
    bool sendData(const QString &room, const QByteArray &payload, const QString &topic = {});
    // Ends the participant's signal socket without a word.
    bool dropSignal(const QString &room, const QString &identity);
    // Stops answering the participant's pings.
    bool stopPongs(const QString &room, const QString &identity);
    // Tells the participant to leave (server-initiated).
    bool removeParticipant(const QString &room, const QString &identity);
    // Why joins were refused, in order.
    const QStringList &refusals() const { return m_refusals; }

Q_SIGNALS:
    void joined(const QString &room, const QString &identity);
    void left(const QString &room, const QString &identity);
    void refused(const QString &reason);
    void dataRelayed(const QString &room, const QString &from);

private:
    struct Room;
    struct Peer;
    struct Track;
    struct Branch;

    void onConnection();
    void admit(QWebSocket *socket);
    void onMessage(Peer *peer, const QByteArray &frame);
    void removePeer(Peer *peer, bool notify);
    void subscribe(Room &room, Track &track, Peer &to);
    void mediaArrived(Peer *peer, const QString &msid, bool video, void *tee);
    void unpublish(Room &room, Peer &owner, Track &track);
    void removeBranch(Room &room, Track &track, Branch &branch, Peer *to);
    void broadcastUpdate(Room &room, Peer &about, Peer *except);
    void sendQualities(const std::vector<Peer *> &about, Peer *to);
    Room *roomOf(const QString &name) const;
    Peer *peerOf(const QString &room, const QString &identity) const;

    QByteArray m_apiKey;
    QByteArray m_secret;
    std::shared_ptr<kx::media::QtRelay> m_relay;
    QWebSocketServer *m_server = nullptr;
    std::function<bool(const QString &)> m_roomCheck;
    QHash<QString, std::shared_ptr<Room>> m_rooms;
    QStringList m_refusals;
    int m_pingInterval = 5;
    int m_pingTimeout = 15;
    int m_nextId = 0;
};

} // namespace kx::testserver
