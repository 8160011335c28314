#pragma once
// Contacts who answer, for trying the client by hand: when a user sends a
// chat message into a one-to-one chat or group, one other member who has
// no open connection (a demo contact) shows as typing, reacts to it and
// answers. With no delay everything happens at once, in order, while the
// message is handled, so tests see a fixed sequence; with a delay the
// answer follows after it, as a person's would.
#include <QObject>
#include <QString>

namespace kx::testserver {

class TestServer;
class WsServer;

class DemoPeer : public QObject {
    Q_OBJECT
public:
    DemoPeer(TestServer &server, WsServer &ws, QObject *parent = nullptr);

    void setReplyDelayMs(int ms) { m_delayMs = ms; }
    void setEnabled(bool on) { m_enabled = on; }
    bool isEnabled() const { return m_enabled; }
    int answers() const { return m_answers; }

    // What a contact answers to `body` (empty for a message that is not text).
    static QString answerTo(const QString &body, int turn);
    static constexpr const char *kReaction = "\xF0\x9F\x91\x8D"; // thumbs up, UTF-8

private:
    void onAccepted(const QString &uuid);
    void answer(const QString &peerId, const QString &conversationId, const QString &messageId, const QString &body);

    TestServer &m_server;
    WsServer &m_ws;
    bool m_enabled = true;
    int m_delayMs = 0;
    int m_answers = 0;
};

} // namespace kx::testserver
