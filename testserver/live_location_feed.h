#pragma once
// Live location as the cloud server takes it: every live-location frame with
// a known token is kept; a user with a trace started here has the frame's
// point added to that location-trace message, which then goes again (same
// MessageID, "UpdatedAt" now) to every member of its conversation.
#include "server_state.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace kx::testserver {

class TestServer;
class WsServer;

class LiveLocationFeed : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kLiveLocation = "c81c0deb-ef4d-4e12-91dd-6b9577c44c8e";
    static constexpr const char *kLocationTrace = "c8f44168-0765-4171-9aee-ca711b3ca62c";
    // A trace keeps its newest points up to this many.
    static constexpr int kMaxTracePoints = 5000;

    // Listens to the frames `server` receives; pushes through `ws`.
    LiveLocationFeed(TestServer &server, WsServer &ws);

    // A location-trace message from `userId` in `conversationId`, stored as
    // a chat message with `locations` as its "Locations" and sent to the
    // members; the user's live-location frames then extend it. Returns it.
    Json startTrace(const QString &userId, const QString &conversationId, const Json &locations = Json::array());
    void stopTrace(const QString &userId) { m_traces.remove(userId.toLower()); }

    // Live-location frames as received, the token removed (the newest kMaxKept).
    static constexpr int kMaxKept = 1000;
    const QList<Json> &liveLocations() const { return m_liveLocations; }
    // Live-location frames refused: unknown token, position missing or out of range.
    int refused() const { return m_refused; }

private:
    void onFrame(const QString &text);
    void pushToMembers(const QString &conversationId, const Json &message);

    TestServer &m_server;
    WsServer &m_ws;
    QList<Json> m_liveLocations;
    int m_refused = 0;
    struct Trace {
        QString conversationId;
        QString messageId;
    };
    QHash<QString, Trace> m_traces; // by user id
};

} // namespace kx::testserver
