/*
 * Joins each client that connects on loopback to a new connection to the target port and carries
 * the bytes both ways through two buffers per pair. Socket signals fill the buffers and pump
 * empties them, unless the pair is silent. Silencing, freezing, releasing and cutting act on the
 * pairs present at the time of the call. Pairs are not removed when they close.
 */
#include "ws_relay.h"

#include <QHostAddress>

namespace kx::testserver {

WsRelay::WsRelay(quint16 targetPort)
    : m_target(targetPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &WsRelay::onNewConnection);
}

// The base class deletes the child sockets only after m_pairs is gone, so they are aborted while
// their handlers can still reach the pair.
WsRelay::~WsRelay() { cutAll(); }

quint16 WsRelay::listen() { return m_server.listen(QHostAddress::LocalHost, 0) ? m_server.serverPort() : 0; }

QString WsRelay::wsUrl() const { return QStringLiteral("wss://127.0.0.1:%1/CloudServer/wsclient").arg(port()); }

void WsRelay::onNewConnection()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto pair = std::make_unique<Pair>();
        Pair *p = pair.get();
        p->client = client;
        p->upstream = new QTcpSocket(this);
        client->setParent(this);
        auto shut = [this, p] {
            if (p->client) p->client->abort();
            if (p->upstream) p->upstream->abort();
        };
        connect(client, &QTcpSocket::readyRead, this, [this, p] {
            // The bytes stay unread in the socket, so the pressure builds up back to the client.
            if (p->frozen) return;
            p->toUpstream += p->client->readAll();
            pump(*p);
        });
        connect(p->upstream, &QTcpSocket::readyRead, this, [this, p] {
            p->toClient += p->upstream->readAll();
            pump(*p);
        });
        // Bytes the client sent before the upstream connected have waited in toUpstream.
        connect(p->upstream, &QTcpSocket::connected, this, [this, p] { pump(*p); });
        connect(client, &QTcpSocket::disconnected, this, shut);
        connect(p->upstream, &QTcpSocket::disconnected, this, shut);
        p->upstream->connectToHost(QHostAddress::LocalHost, m_target);
        m_pairs.push_back(std::move(pair));
    }
}

void WsRelay::pump(Pair &p)
{
    if (p.silent || !p.client || !p.upstream) return;
    if (p.upstream->state() == QAbstractSocket::ConnectedState && !p.toUpstream.isEmpty()) {
        p.upstream->write(p.toUpstream);
        p.toUpstream.clear();
    }
    if (p.client->state() == QAbstractSocket::ConnectedState && !p.toClient.isEmpty()) {
        p.client->write(p.toClient);
        p.toClient.clear();
    }
}

void WsRelay::silenceExisting()
{
    for (auto &p : m_pairs) p->silent = true;
}

void WsRelay::freezeExisting()
{
    for (auto &p : m_pairs) {
        p->silent = p->frozen = true;
        if (!p->client) continue;
        // With its one-byte buffer full, the socket stops taking data from the system, whose own
        // buffer then fills.
        p->client->setReadBufferSize(1);
        p->client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    }
}

void WsRelay::speak()
{
    for (auto &p : m_pairs) {
        // Frozen stays set, so such a pair still does not read from its client.
        p->silent = false;
        pump(*p);
    }
}

void WsRelay::cutAll()
{
    for (auto &p : m_pairs) {
        if (p->client) p->client->abort();
        if (p->upstream) p->upstream->abort();
    }
}

int WsRelay::pairCount() const
{
    int n = 0;
    for (const auto &p : m_pairs)
        if (p->client && p->client->state() == QAbstractSocket::ConnectedState) ++n;
    return n;
}

} // namespace kx::testserver
