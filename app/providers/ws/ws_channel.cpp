/*
 * Keeps a WebSocket link to the server and moves JSON maps over it in both directions. The
 * builders at the end make a map and pass it to send, which writes it to the current connection or
 * puts it in m_queue; a written chat map also waits in m_unconfirmed for its echo. When a socket
 * is lost, reset retires it, its maps return to the queue, and the drain started by the next
 * connect sends them again. Incoming frames go through handleFrame to the caches, the server event
 * handler and the change bus.
 */
#include "providers/ws/ws_channel.h"
#include "platform/exception_text.h"

#include "config/config.h"
#include "helpers/token_provider.h"
#include "helpers/utils.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/message_model.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "platform/input_limits.h"
#include "platform/uuid.h"
#include "providers/ws/ws_connection.h"
#include "providers/ws/ws_frame.h"
#include "providers/ws/ws_log.h"
#include "providers/ws/ws_messages.h"
#include "providers/kx_connectivity.h"
#include "providers/ws/change_bus.h"
#include "registry.h"
#include "spawn.h"

#include <QFileInfo>
#include <algorithm>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

namespace kx {
namespace {

// Live-location points of a drain from this many on go in one REST post.
constexpr size_t kLiveLocationBulkFrom = 20;

// A map counts as chat unless its Type names another known kind: a Type that is absent, null, not
// a text or not parsable is chat too, and so gets the token and the wait for an echo.
bool isChatMap(const Json &map)
{
    auto it = map.find("Type");
    if (it == map.end() || it->is_null()) return true;
    const auto type = it->is_string() ? parseMessageType(json::asText(*it)) : std::nullopt;
    return !type || *type == MessageType::Chat;
}

// Called for every queued map on every incoming chat frame: an ASCII id is
// compared in place, without decoding it into a new string.
bool sameUuid(const Json &map, const QString &uuid)
{
    if (uuid.isEmpty() || !map.is_object()) return false;
    auto it = map.find("UUID");
    if (it == map.end()) return false;
    if (it->is_string()) {
        const std::string &text = it->get_ref<const std::string &>();
        // QLatin1String takes one byte for one character, which agrees with UTF-8 only below 0x80;
        // other texts take the decoding path at the end.
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
        if (ascii) return QLatin1String(text.data(), qsizetype(text.size())).compare(uuid, Qt::CaseInsensitive) == 0;
    }
    return json::asText(*it).compare(uuid, Qt::CaseInsensitive) == 0;
}

wsmsg::Route route(const std::optional<QString> &conversationId, const std::optional<QString> &receiverId)
{
    return {conversationId, receiverId ? Json(ss(*receiverId)) : Json(nullptr)};
}

} // namespace

// --- collaborators: the defaults do nothing ---

ServerLink::~ServerLink() = default;

ChannelCaches::~ChannelCaches() = default;
QCoro::Task<> ChannelCaches::loadMissedMessages(WsChannel &) { co_return; }
QCoro::Task<> ChannelCaches::storeMessage(MessageModel &) { co_return; }
QCoro::Task<> ChannelCaches::addLastMessage(MessageModel &) { co_return; }
QCoro::Task<std::shared_ptr<ObjectModel>> ChannelCaches::cachedObject(QString)
{
    co_return std::shared_ptr<ObjectModel>();
}
QCoro::Task<bool> ChannelCaches::existObjectInChatList(QString) { co_return false; }
QCoro::Task<> ChannelCaches::callSignal(MessageModel) { co_return; }
QCoro::Task<> ChannelCaches::updateLastMessageSeen(MessageModel &) { co_return; }

ServerEventDispatcher::~ServerEventDispatcher() = default;
QCoro::Task<> ServerEventDispatcher::handleServerMessageReceived(MessageModel) { co_return; }

WsRestOps::~WsRestOps() = default;
// False means not delivered: postLiveLocationBacklog then puts its points back in the queue.
QCoro::Task<bool> WsRestOps::sendMessages(QString, Json) { co_return false; }
// A null answer is not an object, so uploadMessageFiles counts it as a failed upload.
QCoro::Task<Json> WsRestOps::uploadFile(QString, QString, QString) { co_return Json(); }
void WsRestOps::deleteFiles(QString, Json) {}

// --- life ---

WsChannel::WsChannel() = default;

// Coroutines still waiting hold their own copy of m_alive, so it turns false before anything is
// torn down and they leave the channel alone when they resume. A frame handler that ends later
// skips frameHandled for the same reason, which is why the waiters have to be woken here.
WsChannel::~WsChannel()
{
    *m_alive = false;
    if (m_connection) {
        m_connection->detach();
        delete m_connection;
    }
    for (auto *c : m_retired) {
        c->detach();
        delete c;
    }
    // A stop still waiting ends without its frames (their handling ends quietly).
    for (auto h : std::exchange(m_handledWaiters, {})) QTimer::singleShot(0, [h] { h.resume(); });
}

namespace {
ChannelCaches &caches() { return Registry::instance().channelCaches(); }
WsRestOps &restOps() { return Registry::instance().restOps(); }
ChangeBus &changeBus() { return Registry::instance().bus(); }
} // namespace

// m_connection is set by connect before the socket is open, so the pointer alone does not mean
// connected.
bool WsChannel::isConnected() const { return m_connection && m_connection->isOpen(); }
int WsChannel::pendingWrites() const { return m_connection ? m_connection->bufferedCount() : 0; }

// --- socket ---

void WsChannel::connect(bool sendWelcomeMessage)
{
    // Nothing is scheduled for later here: after a call made offline, the link comes up only when
    // something calls connect or reset again.
    if (!KxConnectivity::isOnline() || m_stopped) return;
    if (!m_connection) {
        wslog::info(QStringLiteral("WsChannel.connect()"));
        // The generation number tells the drain, after its wait, whether the socket it was started
        // for is still the current one.
        m_connection = new WsConnection(this, ++m_generation, Config::webSocketPingInterval);
        m_connection->open(QUrl(Config::wsUrl));
        // The welcome message goes after every message of the drain.
        spawn(resendMissedMessage(m_generation, sendWelcomeMessage));
        return;
    }
    // With a connection already in place no second drain starts; only the welcome goes out, when
    // asked for.
    if (sendWelcomeMessage) sendWelcomeMsg();
}

// Retiring the connection returns its maps to the queue, and the replacement is made after a
// delay. Two resets close together start two waits: the first to end makes the connection, and the
// second finds it there and only sends a welcome.
void WsChannel::reset()
{
    if (!KxConnectivity::isOnline() || m_stopped) return;
    wslog::info(QStringLiteral("WsChannel.reset()"));
    retireConnection(std::make_pair(int(QWebSocketProtocol::CloseCodeGoingAway), QStringLiteral("reset")));
    spawn(reconnectLater());
    // After close the counter is -1 and this brings it to 0, from where on the end of a socket
    // leads to another reset in onSocketDone.
    ++m_reconnectCounter;
}

QCoro::Task<> WsChannel::reconnectLater()
{
    auto alive = m_alive;
    // close raises m_closeEpoch, so a close during the wait makes this reconnect drop out instead
    // of opening a socket again behind it.
    const quint64 epoch = m_closeEpoch;
    const bool passed = co_await delay(std::chrono::milliseconds(reconnectDelayMs(m_failedAttempts)), &m_waits);
    if (!passed) co_return;
    if (!*alive || epoch != m_closeEpoch) co_return;
    connect(true);
}

// Up to one failure gives the base delay; each further one doubles it up to the cap, and then a
// random part of at most a quarter is taken off. With three failures the base is doubled twice, so
// below the cap the result lies between three and four times the base. The random part spreads out
// clients that lost the server at the same moment.
int WsChannel::reconnectDelayMs(int failures)
{
    if (failures <= 1) return kReconnectDelayMs;
    // The limit keeps the shift inside qint64: a base that fits in an int, shifted by 16, stays
    // below 2^47, however many failures were counted.
    const int doublings = std::min(failures - 1, 16);
    const int full = int(std::min<qint64>(qint64(kReconnectDelayMs) << doublings, limits::kWsReconnectMaxDelayMs));
    return full - int(QRandomGenerator::global()->bounded(full / 4 + 1));
}

// Ends the link but keeps the maps: what was unsent or unconfirmed goes back to the queue. A later
// connect is still possible, unless stopTakingFrames was called.
void WsChannel::close()
{
    // A negative counter tells onSocketDone that this end is wanted; from 0 up it would call
    // reset. It is set before the socket is closed, so it holds however soon the end is reported.
    m_reconnectCounter = -1;
    ++m_closeEpoch;
    try {
        retireConnection(std::make_pair(int(QWebSocketProtocol::CloseCodeGoingAway), QStringLiteral("close")));
        wslog::info(QStringLiteral("WsChannel.closed"));
    } catch (...) {
        wslog::severe(QStringLiteral("reset error ") + exceptionText(std::current_exception(), 1000));
        m_connection = nullptr;
    }
}

QCoro::Task<> WsChannel::stopTakingFrames()
{
    // A repeated call skips the close but still waits for the frames in hand.
    if (!m_stopped) {
        // Set before close, so that connect, reset and onSocketFrame already refuse whatever the
        // closing brings about.
        m_stopped = true;
        close();
    }
    co_await FramesHandled{this};
}

void WsChannel::frameHandled()
{
    // Counterpart of the increment in handleFrame. Handlers overlap while they wait: with two
    // frames in hand the first to end leaves 1 and returns, the second leaves 0 and wakes the
    // waiters.
    if (--m_framesInHand > 0) return;
    // Resumed from the loop, not from inside the ending of the last frame's
    // handling (which may itself run inside a store's commit).
    for (auto h : std::exchange(m_handledWaiters, {})) QTimer::singleShot(0, [h] { h.resume(); });
}

// Takes the current connection out of service. It can run inside a callback of that same
// connection, as when onSocketDone calls reset, so the object is not deleted on the spot: a
// finished one goes through deleteLater, another stays in m_retired until its error or end reaches
// release.
void WsChannel::retireConnection(std::optional<std::pair<int, QString>> closeWith)
{
    WsConnection *c = m_connection;
    // Cleared before the close, so that a callback coming out of closeWith is treated as one from
    // an old socket and cannot retire it twice.
    m_connection = nullptr;
    if (!c) return;
    takeBackWrites(c);
    if (closeWith) c->closeWith(closeWith->first, closeWith->second);
    if (c->isFinished()) {
        c->deleteLater();
    } else {
        m_retired.push_back(c);
    }
}

void WsChannel::release(WsConnection *c)
{
    if (c == m_connection) return;
    auto it = std::find(m_retired.begin(), m_retired.end(), c);
    // Should a retired socket report both an error and an end, the second call finds it gone from
    // the list and deletes nothing.
    if (it == m_retired.end()) return;
    m_retired.erase(it);
    c->deleteLater();
}

// Returns true when the connection took the map; false can still mean that it is queued and goes
// out later. The caller's map is changed on the way: UUID, AuthToken and Status are written into
// it, and sendMsg builds its result from it afterwards.
bool WsChannel::send(Json &map)
{
    if (!map.is_object() || map.empty()) return false;
    wslog::info(QStringLiteral("WsChannel << send.message"));
    wslog::info(map);
    try {
        // Given before the map can be queued or written, because the check for duplicates, the
        // removal from the queue and the match with the echo all go by UUID.
        if (!map.contains("UUID")) map["UUID"] = ss(uuid::v1());
        if (!KxConnectivity::isOnline() || !m_connection) {
            addMissedMessage(map);
            return false;
        }
        addCurrentToken(map);
        map["Status"] = "Sent";
        if (m_connection->write(map) == WsConnection::Write::Failed)
            throw KxException(QStringLiteral("the socket is closed"));
        // Taken is not yet delivered: a chat map waits for its echo, and goes
        // out again if the socket is lost first (the server keeps one per UUID).
        if (isChatMap(map)) {
            // The copy is made after the token went in, so a later resend carries the token of the
            // account that wrote it. Past kMaxUnconfirmed the oldest copy is given up and no
            // longer goes out again after a lost socket.
            m_unconfirmed.push_back(map);
            if (m_unconfirmed.size() > kMaxUnconfirmed) m_unconfirmed.pop_front();
        }
        // A write that was taken also lifts the -1 left by an earlier close, so the new socket is
        // again replaced when it ends.
        m_reconnectCounter = 0;
        wslog::info(QStringLiteral("WsChannel << send.message"));
        return true;
    } catch (...) {
        map["Status"] = "Error";
        wslog::severe(QStringLiteral("WsChannel << send.message ERROR ")
                      + exceptionText(std::current_exception(), 1000));
        // Queued before reset: retiring the connection puts the unconfirmed maps at the head,
        // ahead of this one, and so the order in which they were made is kept.
        addMissedMessage(map);
        reset();
        return false;
    }
}

void WsChannel::addCurrentToken(Json &map) const
{
    // Messages re-sent from the store come without a token (the store never
    // keeps one); a token already present stays, so a message queued under
    // one account never leaves under another.
    if (!isChatMap(map)) return;
    auto present = map.find("AuthToken");
    if (present != map.end() && !json::asText(*present).isEmpty()) return;
    const QString token = TokenProvider::current();
    if (token.isEmpty()) return;
    // An AuthToken that is present but empty is filled in where it stands. Without one the map is
    // rebuilt, so that the token is inserted ahead of the other keys.
    if (present != map.end()) {
        *present = ss(token);
        return;
    }
    // The values are moved across, so the old map is of no use until the assignment at the end
    // replaces it.
    Json withToken = Json::object();
    withToken["AuthToken"] = ss(token);
    for (auto &[key, value] : map.items()) withToken[key] = std::move(value);
    map = std::move(withToken);
}

void WsChannel::addMissedMessage(const Json &map)
{
    // A PIN goes out at once or not at all: it never waits for a later socket.
    if (!map.is_object() || wsmsg::isWelcome(map) || map.contains("PinCode")) return;
    // m_queuedIds mirrors the UUIDs in m_queue, in lower case because sameUuid ignores case; both
    // must change together. A map whose UUID is already queued is dropped and the first copy
    // stays, while a map without a UUID is added unchecked. Welcomes never get here, since
    // reconnectLater asks for a new one.
    const QString uuid = wsmsg::uuidOf(map).toLower();
    if (!uuid.isEmpty()) {
        if (m_queuedIds.contains(uuid)) return;
        m_queuedIds.insert(uuid);
    }
    // One less than the limit leaves room for the line added next: with a limit of 3, two old
    // lines stay and the new one makes three.
    if (wsmsg::isClientLog(map)) dropOldLogsBeyond(kMaxQueuedLogs - 1);
    m_queue.push_back(map);
}

// Removes the oldest log lines until `kept` of them remain and steps over everything else. For a
// queue of log 1, message, log 2, log 3 and a `kept` of 1, logs 1 and 2 go, and the message and
// log 3 stay in their order.
void WsChannel::dropOldLogsBeyond(size_t kept)
{
    size_t logs = size_t(std::count_if(m_queue.begin(), m_queue.end(), wsmsg::isClientLog));
    for (auto it = m_queue.begin(); logs > kept && it != m_queue.end();) {
        if (!wsmsg::isClientLog(*it)) {
            ++it;
            continue;
        }
        // Read from the map before it is erased; an id left behind would make addMissedMessage
        // refuse that UUID although nothing is queued under it.
        m_queuedIds.remove(wsmsg::uuidOf(*it).toLower());
        it = m_queue.erase(it);
        --logs;
    }
}

void WsChannel::requeue(std::vector<Json> maps)
{
    // Back at the head, in their order: they were made before anything queued since.
    std::deque<Json> head;
    for (auto &map : maps) {
        if (wsmsg::isWelcome(map) || map.contains("PinCode")) continue;
        // The status belongs to the lost attempt; send writes a new one.
        map.erase("Status");
        const QString uuid = wsmsg::uuidOf(map).toLower();
        if (!uuid.isEmpty()) {
            // The copy already in the queue stays where it is, and the returned one is dropped.
            if (m_queuedIds.contains(uuid)) continue;
            m_queuedIds.insert(uuid);
        }
        head.push_back(std::move(map));
    }
    // With C queued and A and B coming back, the queue becomes A, B, C.
    m_queue.insert(m_queue.begin(), std::make_move_iterator(head.begin()), std::make_move_iterator(head.end()));
    dropOldLogsBeyond(kMaxQueuedLogs);
}

void WsChannel::takeBackWrites(WsConnection *connection)
{
    // Unconfirmed first: they were handed over before anything still buffered.
    std::vector<Json> back(std::make_move_iterator(m_unconfirmed.begin()),
                           std::make_move_iterator(m_unconfirmed.end()));
    m_unconfirmed.clear();
    // A chat map is put in m_unconfirmed even when the connection only buffered it, so it can come
    // back from both places; requeue keeps the first copy by its UUID.
    for (auto &map : connection->takeBuffer()) back.push_back(std::move(map));
    requeue(std::move(back));
}

// Ends the duty to send a message again, once handleFrame sees a chat frame with a MessageID under
// its UUID. A copy may sit in m_unconfirmed or, after a lost socket, in m_queue, so both are
// cleared.
void WsChannel::confirm(const QString &uuid)
{
    if (uuid.isEmpty()) return;
    std::erase_if(m_unconfirmed, [&](const Json &map) { return sameUuid(map, uuid); });
    // A copy taken back after a lost socket need not go again.
    deleteMissedMessage(uuid);
}

void WsChannel::deleteMissedMessage(const MessageModel &message) { deleteMissedMessage(message.uuid); }

void WsChannel::deleteMissedMessage(const QString &uuid)
{
    // Every incoming chat frame asks: most ids were never queued.
    if (!m_queuedIds.remove(uuid.toLower())) return;
    std::erase_if(m_queue, [&](const Json &map) { return sameUuid(map, uuid); });
}

qint64 WsChannel::latestMessageReceivedFromNow() const
{
    // 0 stands both for nothing received yet and for less than a second ago. The result is in
    // whole seconds: 2500 ms gives 2.
    if (m_lastReceiveTime == 0) return 0;
    return (Clock::nowMs() - m_lastReceiveTime) / 1000;
}

// --- drain ---

QCoro::Task<> WsChannel::resendMissedMessage(quint64 generation, bool sendWelcomeMessage)
{
    auto alive = m_alive;
    try {
        // A failed load is only logged; the drain goes on with what m_queue holds.
        co_await caches().loadMissedMessages(*this);
    } catch (...) {
        wslog::severe(QStringLiteral(">>>>>>> _resendMissedMessage: ") + exceptionText(std::current_exception(), 1000));
    }
    // The socket this drain was for is gone: its successor's drain takes over.
    if (!*alive || !m_connection || m_connection->generation() != generation) co_return;

    if (!m_queue.empty()) {
        // What was queued while away goes out now: expected at most starts, so a quiet line.
        Utils::logDebug(QStringLiteral(">>>>>>> _resendMissedMessage: %1").arg(m_queue.size()));
        std::erase_if(m_queue, [](const Json &m) { return wsmsg::isWelcome(m); });
        // The drain works on what is queued now and ends: a map that comes
        // back to the queue meanwhile waits for the next connect.
        std::vector<Json> snapshot(std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
        m_queue.clear();
        // Cleared together with the queue: with the old ids left in place, a map that send has to
        // queue again would be taken for a duplicate and lost.
        m_queuedIds.clear();
        std::vector<Json> backlog;
        for (const auto &m : snapshot)
            if (wsmsg::isLiveLocation(m)) backlog.push_back(m);
        // 19 points go one by one through send; with 20 the loop skips them all and they are
        // posted together after it.
        const bool bulk = backlog.size() >= kLiveLocationBulkFrom;
        size_t i = 0;
        try {
            for (; i < snapshot.size(); ++i) {
                Json &map = snapshot[i];
                if (wsmsg::isLiveLocation(map)) {
                    if (!bulk) send(map);
                } else if (wsmsg::isUploadFailed(map)) {
                    // Not awaited, so a slow upload does not hold up the maps behind it; the
                    // message goes out later through sendFilesList.
                    spawn(uploadMessageFiles(map));
                } else {
                    // No check of the result is needed, because send queues what it cannot write.
                    // After a failed write reset has retired the connection, and the rest of the
                    // snapshot goes back to the queue through the same call, in order.
                    send(map);
                }
            }
        } catch (...) {
            wslog::severe(QStringLiteral(">>>>>>> _resendMissedMessage: ")
                          + exceptionText(std::current_exception(), 1000));
            // Starts with the map that failed; those before it were already sent, queued again,
            // handed to an upload or, in bulk mode, skipped.
            requeue(std::vector<Json>(snapshot.begin() + qsizetype(i), snapshot.end()));
            // The points skipped before the failure are in neither place, so the whole backlog is
            // added; those that came back with the snapshot are dropped by their UUID.
            if (bulk)
                for (const auto &m : backlog) addMissedMessage(m);
            co_return;
        }
        if (bulk) spawn(postLiveLocationBacklog(std::move(backlog)));
    }
    if (sendWelcomeMessage) sendWelcomeMsg();
}

QCoro::Task<> WsChannel::postLiveLocationBacklog(std::vector<Json> backlog)
{
    auto alive = m_alive;
    Json list = Json::array();
    // Copied, not moved: the backlog is needed again below when the post fails.
    for (const auto &m : backlog) list.push_back(m);
    bool ok = false;
    try {
        ok = co_await restOps().sendMessages(TokenProvider::current(), std::move(list));
    } catch (...) {
        ok = false;
    }
    if (!*alive || ok) co_return;
    // A refused post and one that threw end alike: the points wait in the queue for the next
    // drain.
    for (const auto &m : backlog) addMissedMessage(m);
}

// Uploads the local files of a message whose upload failed before, then sends the message again
// with the new entries. The first loop starts the uploads, and the second awaits them in the order
// of "Files", so the entries keep their places whichever upload ends first.
QCoro::Task<> WsChannel::uploadMessageFiles(Json map)
{
    auto alive = m_alive;
    MessageModelPtr message;
    // In the order of "Files": an entry kept as it is, or the upload that replaces it.
    struct Part {
        Json kept;
        std::optional<QCoro::Task<Json>> upload;
    };
    std::vector<Part> parts;
    try {
        message = MessageModel::fromJson(map);
        if (!message->isUploadedFailed() || !map.contains("Files")) co_return;
        // Ids the server is being asked to delete; an entry that refers to one of them must not be
        // kept in the message.
        QStringList deleting;
        if (map.contains("OldUploadedFileIDs")) {
            const Json &old = map["OldUploadedFileIDs"];
            if (old.is_array())
                for (const auto &id : old) deleting << json::asText(id);
            restOps().deleteFiles(TokenProvider::current(), old);
        }
        const Json files = json::readList(map, "Files");
        for (const auto &entry : files) {
            if (!entry.is_object()) continue;
            const QString path = json::readString(entry, "FileLocalPath");
            if (!path.isEmpty() && QFileInfo::exists(path)) {
                parts.push_back({Json(), restOps().uploadFile(path, message->conversationID, message->receiverID)});
                continue;
            }
            // A file the server already holds (and is not deleting) stays in
            // the message instead of silently dropping out of it.
            const QString fileId = json::readString(entry, "FileID");
            // For example, an entry with only FileID 7 is kept as it is, but is left out when 7 is
            // listed in OldUploadedFileIDs.
            if (path.isEmpty() && !fileId.isEmpty() && !deleting.contains(fileId))
                parts.push_back({entry, std::nullopt});
        }
    } catch (...) {
        if (*alive) {
            addMissedMessage(map);
            wslog::severe(QStringLiteral("_uploadMessageFiles: ") + exceptionText(std::current_exception(), 1000));
        }
        co_return;
    }
    Json entries = Json::array();
    int uploadedCount = 0;
    bool failed = false;
    for (auto &part : parts) {
        if (!part.upload) {
            entries.push_back(std::move(part.kept));
            continue;
        }
        Json entry;
        try {
            entry = co_await *part.upload;
        } catch (...) {
            // A throwing upload is treated like one that gave no object, and the loop still awaits
            // the others.
            entry = nullptr;
        }
        if (entry.is_object()) {
            entries.push_back(std::move(entry));
            ++uploadedCount;
        } else {
            failed = true;
        }
    }
    if (!*alive || failed || uploadedCount == 0) co_return;
    map["Files"] = entries;
    map["UploadedStatus"] = 1;
    const auto conversationId =
        message->conversationID.isEmpty() ? std::nullopt : std::optional(message->conversationID);
    const auto receiverId = message->receiverID.isEmpty() ? std::nullopt : std::optional(message->receiverID);
    // The message keeps its UUID, so that the echo can be matched to it and the server sees the
    // same message again and not a second one.
    sendFilesList(message->uuid, conversationId, receiverId, message->bodyTypeID, entries);
}

// --- socket events ---

void WsChannel::onSocketOpened(WsConnection *from)
{
    // The next reconnect then waits only the base delay; a late opening of an old socket says
    // nothing about the current one.
    if (from == m_connection) m_failedAttempts = 0;
}

void WsChannel::onSocketError(WsConnection *from, const QString &error)
{
    wslog::severe(QStringLiteral("WsChannel.connect() - channel.stream.listen - onError ") + error
                  + QStringLiteral(" - ") + QStringLiteral(" "));
    if (from != m_connection) {
        // An old socket: its failure must not touch the one that replaced it.
        release(from);
        return;
    }
    // Only a socket that never opened lengthens the delay. It is counted before reset, because
    // reconnectLater computes its delay from the count as soon as it starts.
    if (!from->wasOpened()) ++m_failedAttempts;
    // retireConnection does this too, but reset returns early while offline, and the maps would
    // then stay with the dead socket.
    takeBackWrites(from);
    reset();
}

void WsChannel::onSocketDone(WsConnection *from, int closeCode, const QString &closeReason)
{
    wslog::severe(
        QStringLiteral("WsChannel. _channel.stream.listen- onDone- communication has been closed. closeReason: ")
        + QString::number(closeCode) + QStringLiteral(":") + closeReason);
    if (from != m_connection) {
        release(from);
        // Between a reset and its reconnect the old socket's end asks for one
        // more reset; once a new socket is open it is left alone.
        if (!m_connection && m_reconnectCounter >= 0) reset();
        return;
    }
    if (!from->wasOpened()) ++m_failedAttempts;
    takeBackWrites(from);
    // Below 0 the channel was closed on purpose and the socket opened since has neither taken a
    // write nor delivered a frame, so its end brings no reconnect. No close code is passed, as the
    // socket has already ended.
    if (m_reconnectCounter >= 0) {
        reset();
    } else {
        retireConnection(std::nullopt);
    }
}

void WsChannel::onSocketFrame(WsConnection *from, const QString &frame)
{
    // Stopped for good: what still comes is not taken, nor logged.
    if (m_stopped) return;
    // Whether the socket is the current one is settled on arrival, before the handler can wait and
    // a reset can change the answer.
    spawn(handleFrame(frame, from == m_connection));
}

void WsChannel::onSocketBinaryFrame(WsConnection *from, qint64 size)
{
    // Even a frame that cannot be used shows that the socket is delivering.
    if (from == m_connection) m_reconnectCounter = 0;
    wslog::severe(QStringLiteral(">>> _onMessageReceived ERROR: a binary frame of %1 bytes").arg(size));
}

// --- incoming ---

QCoro::Task<> WsChannel::onMessageReceived(QString frame) { return handleFrame(std::move(frame), true); }

// Takes one frame from text to the bus: heartbeats and junk end early, an echo confirms its
// message, the type picks the handler, and listeners hear of the message last. Each frame runs as
// its own coroutine, so a later frame may overtake one that is waiting for the store.
QCoro::Task<> WsChannel::handleFrame(QString frame, bool fromCurrentSocket)
{
    auto alive = m_alive;
    ++m_framesInHand;
    // Runs on every way out, early returns and exceptions included; a count left too high would
    // keep stopTakingFrames waiting. Its own copy of the flag tells it when the channel no longer
    // exists.
    const auto handled = qScopeGuard([this, alive] {
        if (*alive) frameHandled();
    });
    wslog::info(QStringLiteral("<<<<<<<<<<<<<<<<<<<<<<<<<<< WsChannel.listen _onMessageReceived "));
    wslog::frame(frame);
    // Frames still arriving on a socket we closed are handled, but say
    // nothing about the health of the channel.
    if (fromCurrentSocket) m_reconnectCounter = 0;
    WsFrame decoded = WsFrame::decode(frame);
    if (decoded.kind == WsFrame::Kind::Heartbeat) co_return;
    if (decoded.kind == WsFrame::Kind::Invalid) {
        wslog::severe(QStringLiteral(">>> _onMessageReceived ERROR: ") + decoded.error);
        co_return;
    }
    // Junk that would otherwise be stored as a message under a made-up key.
    if (const auto why = WsFrame::notAMessage(decoded.map)) {
        wslog::dropped(QStringLiteral(">>> _onMessageReceived ERROR: not a message (") + *why + QStringLiteral("): "),
                       frame);
        co_return;
    }
    // Has to come before the map is moved into the message below.
    if (isChatMap(decoded.map) && !json::asText(decoded.map.value("MessageID", Json())).isEmpty())
        confirm(wsmsg::uuidOf(decoded.map));
    try {
        MessageModelPtr message = MessageModel::fromJson(std::move(decoded.map));
        switch (message->type) {
        // Awaited, so that the caches have the message, and its status is Sent, before the bus
        // announces it. The server and client handlers get a copy and run on their own, so
        // listeners may hear of the message before those are done.
        case MessageType::Chat: co_await onMessageReceivedTypeChat(*message); break;
        case MessageType::Server:
            spawn(Registry::instance().serverEvents().handleServerMessageReceived(*message));
            break;
        case MessageType::Client: spawn(onMessageReceivedTypeClient(*message)); break;
        }
        if (!*alive) co_return;
        changeBus().notifyMessage(*message);
        // Reached only by frames that became messages: a heartbeat or a rejected frame does not
        // move latestMessageReceivedFromNow.
        m_lastReceiveTime = Clock::nowMs();
        wslog::info(QStringLiteral(">>>>>>>>>>>>>>>>>>>>>>>>>>> WsChannel.listen _onMessageReceived ===bodyTypeID: ")
                    + message->bodyTypeID + QStringLiteral(" - message.type: ") + debugText(message->type));
    } catch (...) {
        if (*alive)
            wslog::severe(QStringLiteral(">>> _onMessageReceived ERROR: ")
                          + exceptionText(std::current_exception(), 1000));
    }
}

// Stores the message first and raises the change event last, so that a listener reading the caches
// finds it there. Each wait is followed by a look at the flag, because the channel can be
// destroyed meanwhile.
QCoro::Task<> WsChannel::onMessageReceivedTypeChat(MessageModel &message)
{
    auto alive = m_alive;
    // What the server hands out was sent: the echo of an own message, or another's.
    message.status = MessageStatus::Sent;
    co_await caches().storeMessage(message);
    if (!*alive) co_return;
    co_await caches().addLastMessage(message);
    if (!*alive) co_return;
    auto object = co_await caches().cachedObject(message.conversationID);
    // A conversation that is not cached gets no change event here; messageReceived still goes out
    // from handleFrame.
    if (!*alive || !object) co_return;
    if (object->isChat()) {
        const bool listed = co_await caches().existObjectInChatList(message.conversationID);
        if (!*alive) co_return;
        if (!listed) {
            // For a chat that is not in the list yet, the list's own event replaces the one for
            // the object.
            changeBus().notifyListChanged(QStringLiteral("CHAT_LIST"));
            co_return;
        }
    }
    // In the cached object only; the store is not written.
    object->updatedAt = message.unixTime;
    changeBus().notifyChanged(ObjectEventId::KeyObjectChanged, object);
}

QCoro::Task<> WsChannel::onMessageReceivedTypeClient(MessageModel message)
{
    auto alive = m_alive;
    // Not awaited; its failure is only logged.
    spawn([](MessageModel m, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        // The message and the flag come in as parameters, which the coroutine keeps; captures
        // would be gone with the temporary lambda after the first suspension.
        try {
            co_await caches().callSignal(std::move(m));
        } catch (...) {
            if (*alive)
                wslog::severe(QStringLiteral(">>> _onMessageReceived ERROR: ")
                              + exceptionText(std::current_exception(), 1000));
        }
    }(message, alive));
    // Either sign is enough: the event name or the kind id in bodyTypeID.
    if (message.event == MessageEvent::Seen
        || message.bodyTypeID.compare(WsKind::TypeMessageSeen, Qt::CaseInsensitive) == 0) {
        try {
            co_await caches().updateLastMessageSeen(message);
        } catch (...) {
            if (*alive)
                wslog::severe(QStringLiteral(">>> _onMessageReceived ERROR: ")
                              + exceptionText(std::current_exception(), 1000));
        }
    }
}

// --- builders ---

MessageModelPtr WsChannel::sendMsg(const std::optional<QString> &conversationId,
                                   const std::optional<QString> &receiverId, const QString &body,
                                   const SendMsgOptions &options)
{
    Json map = wsmsg::chatText(TokenProvider::current(), options.type, uuid::v1(), body, options.dataOther,
                               route(conversationId, receiverId), options.replyTo);
    send(map);
    // Built after send, so the model shows the outcome: Sent when the connection took the map,
    // Error when the write failed. A message that was only queued is returned as well.
    return MessageModel::fromJson(std::move(map));
}

MessageModelPtr WsChannel::sendMsg(const std::optional<QString> &conversationId,
                                   const std::optional<QString> &receiverId, const QString &body)
{
    return sendMsg(conversationId, receiverId, body, SendMsgOptions{});
}

bool WsChannel::sendEvent(const QString &conversationId, const std::optional<QString> &receiverId, MessageEvent event,
                          const QString &body, const Json &dataOther)
{
    // A typing note is worth nothing later: not kept while offline.
    if (!KxConnectivity::isOnline() && event == MessageEvent::Typing) return false;
    Json map = wsmsg::clientEvent(TokenProvider::current(), uuid::v1(), enumName(event).toLower(), body, dataOther,
                                  route(conversationId, receiverId));
    // False for a Seen or other event may still mean that it waits in the queue; only Typing is
    // dropped while offline.
    return send(map);
}

void WsChannel::sendFilesList(const QString &uuid, const std::optional<QString> &conversationId,
                              const std::optional<QString> &receiverId, const QString &typeId, Json &files,
                              const Json &dataOther)
{
    // An empty uuid makes a new message, while a given one sends an existing message again, as
    // uploadMessageFiles does.
    Json map = wsmsg::filesList(TokenProvider::current(), uuid.isEmpty() ? uuid::v1() : uuid, typeId, files, dataOther,
                                route(conversationId, receiverId));
    send(map);
}

void WsChannel::sendVideoCallEvent(const std::optional<QString> &conversationId, const QStringList &receiverIds,
                                   const QString &typeId, const QString &body, const std::optional<QString> &callerID)
{
    const bool noConversation = !conversationId || conversationId->isEmpty();
    // With neither a conversation nor a receiver the event would have no address.
    if (noConversation && receiverIds.isEmpty()) return;
    Json receivers = Json::array();
    for (const auto &r : receiverIds) receivers.push_back(ss(r));
    Json map = wsmsg::videoCall(TokenProvider::current(), uuid::v1(), typeId, body, callerID, Data::refererDeviceId(),
                                {conversationId, std::move(receivers)});
    send(map);
}

void WsChannel::sendLogs(const QString &text)
{
    if (Config::environment == Environment::LOCAL || Config::environment == Environment::DEV) {
        wslog::severe(QStringLiteral("<<< error >>> : ") + text);
        return;
    }
    const auto &user = Data::user();
    // Without a user the line goes out with an empty id, so errors before sign-in are reported
    // too.
    Json map = wsmsg::logLine(user ? user->objectID : QString(), Utils::maskText(text));
    send(map);
}

void WsChannel::sendLanguage(const QString &key, const QString &lang)
{
    // This may still leave no connection, as when offline; the line is then queued by send.
    // Without a token nothing is sent, though the connection attempt has been made.
    if (!m_connection) connect(false);
    const QString token = TokenProvider::current();
    if (token.isEmpty()) return;
    Json map = wsmsg::missingTranslation(token, Config::clientVersion, key, lang);
    send(map);
}

void WsChannel::sendReportView(const std::optional<QString> &objectId, const QString &screenId)
{
    // Opens no connection itself; without one, the report waits in the queue.
    Json map = wsmsg::reportView(TokenProvider::current(), objectId, screenId);
    send(map);
}

void WsChannel::sendWelcomeMsg(const QString &appLifecycleState)
{
    // Passes false because the welcome is sent right below; with true the drain would send a
    // second one. If there is still no connection, the welcome is dropped, since addMissedMessage
    // does not keep it.
    if (!m_connection) connect(false);
    const QString token = TokenProvider::current();
    if (token.isEmpty()) return;
    Json map = wsmsg::welcome(token, Config::clientVersion, Config::operatingSystem, appLifecycleState);
    send(map);
}

} // namespace kx
