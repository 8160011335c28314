#pragma once
// A TCP relay on 127.0.0.1 in front of the stand-in server, for faults the
// server's own sockets cannot show: a peer that goes silent (pings stay
// unanswered, nothing flows either way) and a cut at the TCP level.
// TLS passes through untouched, so the client still verifies the server.
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <vector>

namespace kx::testserver {

class WsRelay : public QObject {
public:
    explicit WsRelay(quint16 targetPort);
    ~WsRelay() override;

    quint16 listen(); // ephemeral port, 0 on failure
    quint16 port() const { return m_server.serverPort(); }
    QString wsUrl() const; // wss://127.0.0.1:<port>/CloudServer/wsclient

    // The connections open now fall silent: their bytes are held in both
    // directions (new connections flow normally) until speak().
    void silenceExisting();
    void speak();
    // The connections open now stop reading what their client writes, with a
    // small receive buffer: once the client's own buffers are full its writes
    // (and a close that waits for them) stall.
    void freezeExisting();
    void cutAll();
    int pairCount() const;

private:
    struct Pair {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
        QByteArray toUpstream; // bytes from the client not yet passed on
        QByteArray toClient;
        bool silent = false;
        bool frozen = false;
    };
    void onNewConnection();
    void pump(Pair &pair);

    quint16 m_target;
    QTcpServer m_server;
    std::vector<std::unique_ptr<Pair>> m_pairs;
};

} // namespace kx::testserver
