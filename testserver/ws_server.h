#pragma once
// The WebSocket side of the stand-in server, on the server's wsUrl:
//   - who a socket is comes from the token inside each frame (the handshake
//     carries none); a frame whose token the server does not know is refused;
//   - a chat message is stored once per UUID, echoed to its sender with the
//     server's "MessageID", "SenderID" and "UnixTime", and relayed to the other
//     members of its conversation (or to its receiver); a UUID seen before is
//     echoed again and not stored or relayed twice;
//   - tests push any frame, refuse connections, close sockets with a code or
//     cut their TCP connection.
// A ping that must go unanswered needs WsRelay (the socket answers pings itself).
#include "server_state.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <map>

class QWebSocket;

namespace kx::testserver {

class TestServer;

class WsServer : public QObject {
    Q_OBJECT
public:
    // Takes over the server's WebSocket hooks.
    explicit WsServer(TestServer &server);
    ~WsServer() override;

    // One chat message as the server accepted it.
    struct Accepted {
        QString uuid;
        QString messageId;
        QString senderId;
        Json message;        // as stored and echoed
    };

    // --- faults ---
    void setRefuseConnections(bool refuse) { m_refuse = refuse; }
    void closeAll(int code, const QString &reason);
    void cutAll();                         // TCP connections dropped, no close frame
    // --- pushes ---
    int pushToAll(const QString &text);    // number of sockets written to
    int pushToUser(const QString &userId, const QString &text);

    // --- what happened ---
    int connectionCount() const;           // open sockets
    int connectionsAccepted() const { return m_connectionsAccepted; }
    int connectionsRefused() const { return m_connectionsRefused; }
    const QList<Accepted> &accepted() const { return m_accepted; }
    const Accepted *acceptedByUuid(const QString &uuid) const;
    int duplicateChats() const { return m_duplicates; }
    int refusedFrames() const { return m_refusedFrames; }   // unknown token
    int badFrames() const { return m_badFrames; }           // not a JSON object
    const QList<Json> &welcomes() const { return m_welcomes; }
    const QList<Json> &clientFrames() const { return m_clientFrames; }   // non-chat frames, welcomes included
    QString userOf(QWebSocket *socket) const { return m_userOf.value(socket); }
    void clear();

Q_SIGNALS:
    void chatAccepted(const QString &uuid);
    void welcomed(const QString &userId);

private:
    void onConnect(QWebSocket *socket);
    void onFrame(QWebSocket *socket, const QString &text);
    void onChat(QWebSocket *socket, User &sender, Json frame);
    QList<QString> recipientsOf(const Json &message, const QString &senderId) const;

    TestServer &m_server;
    QList<QPointer<QWebSocket>> m_sockets;
    QHash<QWebSocket *, QString> m_userOf;
    bool m_refuse = false;
    int m_connectionsAccepted = 0;
    int m_connectionsRefused = 0;
    QList<Accepted> m_accepted;
    QHash<QString, qsizetype> m_byUuid;
    int m_duplicates = 0;
    int m_refusedFrames = 0;
    int m_badFrames = 0;
    QList<Json> m_welcomes;
    QList<Json> m_clientFrames;
};

} // namespace kx::testserver
