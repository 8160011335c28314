/*
 * Turns the live-location frames of signed-in users into location-trace messages that grow point
 * by point. Starting a trace stores a message in the server's state and notes its conversation and
 * message id for the user. Each accepted frame then looks that message up again, adds its point
 * and sends the whole message to the members. The noted trace holds ids and no pointer, so a
 * message that has left the state simply stops growing.
 */
#include "live_location_feed.h"

#include "test_server.h"
#include "ws_server.h"

#include <QDateTime>
#include <QUuid>
#include <cmath>
#include <optional>

namespace kx::testserver {
namespace {

// A value that is missing or not a string reads as empty, so a malformed frame fails the later
// checks instead of throwing.
QString feedTextOf(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// The limit itself is allowed: with 90, a latitude of -90 passes and 90.5 gives no value.
std::optional<double> degrees(const Json &frame, const char *key, double limit)
{
    const auto it = frame.find(key);
    if (it == frame.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v) || std::abs(v) > limit) return std::nullopt;
    return v;
}

} // namespace

LiveLocationFeed::LiveLocationFeed(TestServer &server, WsServer &ws)
    : m_server(server)
    , m_ws(ws)
{
    connect(&server, &TestServer::wsFrameReceived, this, &LiveLocationFeed::onFrame);
}

Json LiveLocationFeed::startTrace(const QString &userId, const QString &conversationId, const Json &locations)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString cid = conversationId.toLower();
    Json message = Json::object();
    message["Type"] = "Chat";
    message["TypeID"] = kLocationTrace;
    message["UUID"] = id.toStdString();
    message["MessageID"] = id.toStdString();
    message["ConversationID"] = cid.toStdString();
    message["SenderID"] = userId.toLower().toStdString();
    message["Body"] = "";
    message["Locations"] = locations.is_array() ? locations : Json::array();
    message["UnixTime"] = QDateTime::currentMSecsSinceEpoch();
    Json &list = m_server.state().messages[cid.toStdString()];
    if (!list.is_array()) list = Json::array();
    list.push_back(message);
    // A user has one trace at a time. Starting another replaces the entry, and the earlier message
    // stays stored but gets no more points.
    m_traces.insert(userId.toLower(), Trace{cid, id});
    pushToMembers(cid, message);
    return message;
}

void LiveLocationFeed::onFrame(const QString &text)
{
    Json frame;
    try {
        frame = Json::parse(text.toStdString());
    } catch (const Json::exception &) {
        return; // the WebSocket side counts it
    }
    // Frames of other types are ignored and do not count as refused.
    if (!frame.is_object()
        || feedTextOf(frame, "TypeID").compare(QLatin1String(kLiveLocation), Qt::CaseInsensitive) != 0)
        return;
    // The token names the user; nothing else in the frame can.
    const User *user = m_server.state().userByToken(feedTextOf(frame, "AuthToken"));
    const auto latitude = degrees(frame, "Latitude", 90);
    const auto longitude = degrees(frame, "Longitude", 180);
    if (!user || !latitude || !longitude) {
        ++m_refused;
        return;
    }
    // Removed before the frame is kept, so the token never reaches the list handed out by
    // liveLocations().
    frame.erase("AuthToken");
    m_liveLocations.append(frame);
    if (m_liveLocations.size() > kMaxKept) m_liveLocations.removeFirst();
    const auto trace = m_traces.constFind(user->id.toLower());
    if (trace == m_traces.cend()) return;
    // The pointer stays valid until the push because the message list itself is not changed after
    // the search.
    Json *stored = nullptr;
    Json &list = m_server.state().messages[trace->conversationId.toStdString()];
    if (list.is_array())
        for (Json &m : list)
            if (m.is_object() && feedTextOf(m, "MessageID") == trace->messageId) stored = &m;
    if (!stored) return;
    Json point = Json::object();
    point["Latitude"] = *latitude;
    point["Longitude"] = *longitude;
    // A timestamp that is missing or not an integer is replaced by the time of receipt.
    const auto stamp = frame.find("Timestamp");
    point["Timestamp"] =
        stamp != frame.end() && stamp->is_number_integer() ? stamp->get<qint64>() : QDateTime::currentMSecsSinceEpoch();
    Json &points = (*stored)["Locations"];
    if (!points.is_array()) points = Json::array();
    points.push_back(point);
    while (points.size() > size_t(kMaxTracePoints)) points.erase(points.begin());
    (*stored)["UpdatedAt"] = QDateTime::currentMSecsSinceEpoch();
    pushToMembers(trace->conversationId, *stored);
}

void LiveLocationFeed::pushToMembers(const QString &conversationId, const Json &message)
{
    const auto &conversations = m_server.state().conversations;
    const auto it = conversations.find(conversationId.toStdString());
    if (it == conversations.end() || !it->is_object()) return;
    const auto joins = it->find("Joins");
    if (joins == it->end() || !joins->is_array()) return;
    const QString text = QString::fromStdString(message.dump());
    // Ids are lowered before this check, so a member with two joins gets the message once, even if
    // their case differs.
    QStringList sent;
    for (const Json &join : *joins) {
        const QString member = join.is_object() ? feedTextOf(join, "JoinerID").toLower() : QString();
        if (member.isEmpty() || sent.contains(member)) continue;
        sent << member;
        m_ws.pushToUser(member, text);
    }
}

} // namespace kx::testserver
