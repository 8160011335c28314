/*
 * Forwards call media between the participants of a room, with protobuf signalling over a secure
 * web socket. Each room has one GStreamer pipeline, and each participant two connections in it:
 * one answers the client's offers and takes its tracks in, the other offers it the tracks of the
 * others. A token admits the client, an add-track request announces a track, its media arrives on
 * a tee, and each receiver gets a branch from that tee. Pad callbacks hand their results to the
 * server through the relay and name rooms and peers by text, because a peer may be gone by the
 * time the work runs.
 */
#include "platform/nodiscard_task.h" // first: it marks every task as not to be dropped

#include "media/media_server.h"

#include "media_token.h"
#include "platform/media/media_room.h"
#include "platform/media/peer_connection.h"
#include "platform/media/qt_relay.h"
#include "signal_messages.pb.h"

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <atomic>

namespace kx::testserver {

using kx::media::PeerConnection;
using kx::media::QtRelay;

namespace {

// Limits on what one client can make the server hold. The two counts are compared with >= before
// adding, so the 50th peer of a room gets in and the 51st is refused.
constexpr qint64 kMaxSignalBytes = 1024 * 1024;
constexpr int kMaxDataBytes = 64 * 1024;
constexpr int kMaxPeersPerRoom = 50;
constexpr int kMaxTracksPerPeer = 8;

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// The stream and track ids ("msid") of the media lines an offer sends on.
QStringList sendingStreams(const QString &sdp)
{
    // The list is flat: a line with "msid:s1 t1" adds s1 and then t1, and the caller looks for a
    // cid among them. Text that does not parse gives an empty list, which reads as nothing being
    // sent.
    QStringList out;
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message) != GST_SDP_OK) {
        if (message) gst_sdp_message_free(message);
        return out;
    }
    for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
        const GstSDPMedia *media = gst_sdp_message_get_media(message, i);
        bool sends = true; // sendrecv when no direction is given
        for (const char *direction : {"recvonly", "inactive"})
            if (gst_sdp_media_get_attribute_val(media, direction)) sends = false;
        if (!sends) continue;
        // "a=msid:<stream> <track>", or the older "a=ssrc:<n> msid:<stream> <track>".
        QString stream;
        if (const char *msid = gst_sdp_media_get_attribute_val(media, "msid")) stream = QString::fromUtf8(msid);
        for (guint a = 0; stream.isEmpty() && a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute *attr = gst_sdp_media_get_attribute(media, a);
            const QString value = QString::fromUtf8(attr->value);
            // For "a=ssrc:12 msid:s1 t1" the key is "ssrc" and the value "12 msid:s1 t1". Field 1
            // begins with "msid:", and the fields from there on, less those five characters, give
            // "s1 t1", the same form as the newer line.
            if (qstrcmp(attr->key, "ssrc") == 0 && value.section(QLatin1Char(' '), 1, 1).startsWith("msid:"))
                stream = value.section(QLatin1Char(' '), 1).mid(5);
        }
        // Either part may carry the track's cid, depending on the client.
        if (!stream.isEmpty()) out << stream.section(QLatin1Char(' '), 0, 0) << stream.section(QLatin1Char(' '), 1, 1);
    }
    gst_sdp_message_free(message);
    return out;
}

QByteArray encode(const kxsignal::SignalResponse &response)
{
    const std::string bytes = response.SerializeAsString();
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

// One receiver's copy of a published track: tee -> queue -> valve -> its connection.
struct MediaServer::Branch {
    // The receiver is kept by sid and looked up at each use, so a branch holds no pointer to a
    // peer that may be freed.
    QString toSid;
    // The pipeline owns queue and valve; the two pads below are references that have to be given
    // back.
    GstElement *queue = nullptr;
    GstElement *valve = nullptr;
    GstPad *teePad = nullptr;
    GstPad *sinkPad = nullptr; // on the receiver's connection, once asked for
};

// Exists from the add-track request on, before any media. tee and packets stay null until an
// incoming pad is matched to it, and a tee that is set marks the track as ready for receivers. cid
// is the client's name for it, sid the server's.
struct MediaServer::Track {
    QString cid;
    QString sid;
    QString name;
    bool video = false;
    bool muted = false;
    kxsignal::TrackSource source = kxsignal::UNKNOWN;
    GstElement *tee = nullptr;
    // Shared with the counting probe on the tee, which can outlive this track; atomic because
    // buffers pass on a streaming thread.
    std::shared_ptr<std::atomic<qint64>> packets;
    // Seen sending in one of its publisher's offers: a later offer without
    // it sending unpublishes it.
    bool offered = false;
    std::vector<Branch> branches;
    // removeBranch() sets each pad it has released to null, so none is released twice here.
    ~Track()
    {
        for (auto &b : branches) {
            if (b.teePad) gst_object_unref(b.teePad);
            if (b.sinkPad) gst_object_unref(b.sinkPad);
        }
    }
};

// One signalling connection of one identity. When the same identity connects again it gets a new
// Peer with a new sid, so work queued for the old sid does not reach it.
struct MediaServer::Peer {
    QString room;
    QPointer<QWebSocket> socket;
    QString sid;
    QString identity;
    QString name;
    qint64 joinedAt = 0;
    MediaGrant grant;
    // pub answers the client's offers and brings its media in; sub makes the offers and carries
    // tracks and data out. There is no ~Peer to free them: removePeer() does it, or ~Room() for
    // peers still in the room.
    PeerConnection *pub = nullptr;
    PeerConnection *sub = nullptr;
    std::vector<std::unique_ptr<Track>> tracks;
    bool pongs = true;
    bool gone = false;
    // Until this is set mediaArrived() passes the peer over, and the connected handler in admit()
    // catches up for it.
    bool receiving = false; // its receiving connection is up
    int offers = 0;         // on its publishing connection
    kxsignal::ConnectionQuality quality = kxsignal::EXCELLENT;
};

// Stays in m_rooms when its last peer leaves, so later joiners meet the same pipeline, sid and
// recording flag.
struct MediaServer::Room {
    QString name;
    QString sid;
    GstElement *pipeline = nullptr;
    bool recording = false;
    std::vector<std::unique_ptr<Peer>> peers;
    ~Room()
    {
        if (!pipeline) return;
        // Stopped before the connections are deleted, so no streaming thread still pushes into
        // them. The pipeline itself is released last, since their elements sit in it.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        for (auto &p : peers) {
            delete p->pub;
            delete p->sub;
        }
        gst_object_unref(pipeline);
    }
};

namespace {

// Describes a participant to clients, in the join answer and in updates. A removed peer goes out
// as DISCONNECTED, which is how the others learn that it left.
kxsignal::ParticipantInfo infoOf(const MediaServer *, const auto &peer, bool disconnected)
{
    kxsignal::ParticipantInfo info;
    info.set_sid(peer.sid.toStdString());
    info.set_identity(peer.identity.toStdString());
    info.set_name(peer.name.toStdString());
    info.set_state(disconnected ? kxsignal::ParticipantInfo::DISCONNECTED : kxsignal::ParticipantInfo::ACTIVE);
    info.set_joined_at(peer.joinedAt);
    info.mutable_permission()->set_can_publish(peer.grant.canPublish);
    info.mutable_permission()->set_can_subscribe(peer.grant.canSubscribe);
    info.mutable_permission()->set_can_publish_data(peer.grant.canPublishData);
    // True from the first announced track on, even before its media arrives.
    info.set_is_publisher(!peer.tracks.empty());
    for (const auto &t : peer.tracks) {
        if (t->sid.isEmpty()) continue;
        auto *track = info.add_tracks();
        track->set_sid(t->sid.toStdString());
        track->set_name(t->name.toStdString());
        track->set_type(t->video ? kxsignal::VIDEO : kxsignal::AUDIO);
        track->set_source(t->source);
        track->set_muted(t->muted);
        track->set_mime_type(t->video ? "video/VP8" : "audio/opus");
    }
    return info;
}

} // namespace

MediaServer::MediaServer(QByteArray apiKey, QByteArray secret, QObject *parent)
    : QObject(parent)
    , m_apiKey(std::move(apiKey))
    , m_secret(std::move(secret))
    , m_relay(std::make_shared<QtRelay>(this))
{
    // Has to come before any pipeline or element is made; a repeated call in the same process does
    // nothing.
    gst_init(nullptr, nullptr);
}

MediaServer::~MediaServer()
{
    // Detached before the rooms go, because streaming threads may post work for this server until
    // their pipelines stop.
    m_relay->detach();
    for (auto &room : m_rooms)
        for (auto &peer : room->peers)
            if (peer->socket) {
                // The handlers come off before abort(), whose disconnected signal could otherwise
                // run removePeer() and change the list this loop is walking.
                peer->socket->disconnect(this);
                peer->socket->abort();
            }
    m_rooms.clear();
}

// Returns the port in use, or 0 when the certificate or key file cannot be opened or the port
// cannot be bound. With port 0 the system picks a free one, so callers need the result or url() to
// know it.
quint16 MediaServer::listen(quint16 port)
{
    QFile certFile(QStringLiteral(KX_TESTSERVER_CERT));
    QFile keyFile(QStringLiteral(KX_TESTSERVER_KEY));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return 0;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    conf.setPrivateKey(QSslKey(&keyFile, QSsl::Ec, QSsl::Pem));
    // Clients are not asked for a certificate; they identify themselves by the token that admit()
    // checks.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server = new QWebSocketServer(QStringLiteral("stand-in media server"), QWebSocketServer::SecureMode, this);
    m_server->setSslConfiguration(conf);
    connect(m_server, &QWebSocketServer::newConnection, this, &MediaServer::onConnection);
    if (!m_server->listen(QHostAddress::LocalHost, port)) return 0;
    return m_server->serverPort();
}

QString MediaServer::url() const
{
    return m_server ? QStringLiteral("wss://127.0.0.1:%1").arg(m_server->serverPort()) : QString();
}

void MediaServer::setPing(int intervalSeconds, int timeoutSeconds)
{
    // The values travel in the join answer, so a change reaches only participants admitted after
    // it.
    m_pingInterval = intervalSeconds;
    m_pingTimeout = timeoutSeconds;
}

void MediaServer::onConnection()
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied each
    // time.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        socket->setMaxAllowedIncomingMessageSize(kMaxSignalBytes);
        socket->setMaxAllowedIncomingFrameSize(kMaxSignalBytes);
        admit(socket);
    }
}

// Checks address and token, finds or makes the room, replaces an older connection of the same
// identity, then builds the peer and its handlers. The join answer is sent before the peer enters
// the room's list, so no broadcast can reach the client ahead of it.
void MediaServer::admit(QWebSocket *socket)
{
    // 4001 lies in the range web sockets leave to applications; the reason travels as the close
    // text and is kept in m_refusals.
    const auto refuse = [&](const QString &reason) {
        m_refusals << reason;
        Q_EMIT refused(reason);
        socket->close(QWebSocketProtocol::CloseCode(4001), reason);
        socket->deleteLater();
    };
    const QUrl url = socket->requestUrl();
    if (url.path() != QLatin1String("/rtc")) return refuse(QStringLiteral("not found"));
    // The token comes in the address or, from newer clients, as a bearer token.
    QString token = QUrlQuery(url).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    const QByteArray authorization = socket->request().rawHeader("Authorization");
    if (token.isEmpty() && authorization.startsWith("Bearer "))
        token = QString::fromLatin1(authorization.mid(7).trimmed());
    // The result is either an error text or a grant. From here on room, identity and permissions
    // are taken from the grant.
    const auto verified = verifyMediaToken(token, m_apiKey, m_secret, nowSeconds());
    if (const QString *error = std::get_if<QString>(&verified))
        return refuse(QStringLiteral("invalid token: ") + *error);
    const MediaGrant grant = std::get<MediaGrant>(verified);
    // Asked before the lookup below, because operator[] makes an entry for whatever name it is
    // given.
    if (m_roomCheck && !m_roomCheck(grant.room)) return refuse(QStringLiteral("room not found"));

    auto &roomPtr = m_rooms[grant.room];
    if (!roomPtr) {
        roomPtr = std::make_shared<Room>();
        roomPtr->name = grant.room;
        // One counter numbers rooms, participants and tracks alike: starting from 0, the first of
        // each would be RM_1, PA_2 and TR_3.
        roomPtr->sid = QStringLiteral("RM_%1").arg(++m_nextId);
        roomPtr->pipeline = gst_pipeline_new(nullptr);
        GstBus *bus = gst_element_get_bus(roomPtr->pipeline);
        // No main loop reads this bus, so messages would pile up. The handler logs errors on the
        // thread that posted them and drops every message.
        gst_bus_set_sync_handler(
            bus,
            [](GstBus *, GstMessage *message, gpointer) -> GstBusSyncReply {
                if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                    GError *error = nullptr;
                    gst_message_parse_error(message, &error, nullptr);
                    qWarning("media stand-in: %s: %s", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
                             error ? error->message : "error");
                    if (error) g_error_free(error);
                }
                return GST_BUS_DROP;
            },
            nullptr, nullptr);
        gst_object_unref(bus);
        // The pipeline plays while still empty. Elements added later do not follow by themselves,
        // hence the gst_element_sync_state_with_parent() calls after each addition.
        gst_element_set_state(roomPtr->pipeline, GST_STATE_PLAYING);
    }
    Room &room = *roomPtr;
    // A second connection of the same identity replaces the first.
    if (Peer *old = peerOf(room.name, grant.identity)) {
        // The reason goes out before the socket is closed, so the old client can tell a takeover
        // from a lost connection.
        kxsignal::SignalResponse leave;
        leave.mutable_leave()->set_reason(kxsignal::DUPLICATE_IDENTITY);
        if (old->socket) old->socket->sendBinaryMessage(encode(leave));
        removePeer(old, true);
    }
    // Counted after the replacement, so someone who reconnects to a room of 50 gets their own
    // place back.
    if (int(room.peers.size()) >= kMaxPeersPerRoom) return refuse(QStringLiteral("room is full"));

    auto peer = std::make_unique<Peer>();
    // The handlers below keep this raw pointer. It stays good for them because removePeer()
    // disconnects the socket and both connections before it frees the peer.
    Peer *p = peer.get();
    p->room = room.name;
    p->socket = socket;
    p->sid = QStringLiteral("PA_%1").arg(++m_nextId);
    p->identity = grant.identity;
    p->name = grant.name;
    p->joinedAt = nowSeconds();
    p->grant = grant;
    p->pub = new PeerConnection(room.pipeline, QStringLiteral("pub_") + p->sid, PeerConnection::Role::Answerer);
    p->sub = new PeerConnection(room.pipeline, QStringLiteral("sub_") + p->sid, PeerConnection::Role::Offerer);
    gst_element_sync_state_with_parent(p->pub->element());
    gst_element_sync_state_with_parent(p->sub->element());

    // What a participant publishes goes into a tee, from which every other
    // participant's sending connection takes a branch.
    const QString roomName = room.name;
    // The pad handler captures names, not p: its posted work may run after the peer has left, and
    // then finds nobody and stops.
    const QString peerSid = p->sid;
    std::shared_ptr<QtRelay> relay = m_relay;
    GstElement *pipeline = room.pipeline;
    p->pub->setIncomingPadHandler([relay, pipeline, roomName, peerSid](GstPad *pad, const QString &msid) {
        // Caps may not be set yet, in which case those the pad could carry are asked for. Only
        // "media" in the first structure counts: "video" is video, anything else is treated as
        // audio.
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps) caps = gst_pad_query_caps(pad, nullptr);
        const bool video = QString::fromUtf8(gst_structure_get_string(gst_caps_get_structure(caps, 0), "media"))
                           == QLatin1String("video");
        gst_caps_unref(caps);
        GstElement *tee = gst_element_factory_make("tee", nullptr);
        // A tee without branches otherwise answers "not linked", and that error would stop the
        // incoming stream before anyone subscribes.
        g_object_set(tee, "allow-not-linked", TRUE, nullptr);
        gst_bin_add(GST_BIN(pipeline), tee);
        gst_element_sync_state_with_parent(tee);
        auto packets = std::make_shared<std::atomic<qint64>>(0);
        GstPad *teeSink = gst_element_get_static_pad(tee, "sink");
        // Counts at the tee's sink, ahead of the branches, so packets show up even with nobody
        // receiving. The probe has its own shared_ptr on the heap, which the destroy callback
        // frees.
        gst_pad_add_probe(
            teeSink, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad *, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
                (*static_cast<std::shared_ptr<std::atomic<qint64>> *>(data))->fetch_add(1);
                return GST_PAD_PROBE_OK;
            },
            new std::shared_ptr<std::atomic<qint64>>(packets),
            [](gpointer d) { delete static_cast<std::shared_ptr<std::atomic<qint64>> *>(d); });
        gst_pad_link(pad, teeSink);
        gst_object_unref(teeSink);
        relay->post<MediaServer>([roomName, peerSid, msid, video, tee, packets](MediaServer &server) {
            Peer *peer = nullptr;
            if (Room *room = server.roomOf(roomName))
                for (auto &p : room->peers)
                    if (p->sid == peerSid) peer = p.get();
            if (!peer) return;
            // The stream id names the track for clients that give it the
            // track's cid; others name the track only in the track part of
            // "msid", which webrtcbin does not report: their media goes to
            // the oldest announced track of its kind still without media.
            Track *match = nullptr;
            // Say audio c1 and video c2 are announced, both without media. A video pad with msid
            // "c2" matches by cid; one with msid "s1" matches no cid, and the second loop takes
            // the first waiting video track, again c2.
            for (auto &t : peer->tracks)
                if (!t->tee && t->video == video && !msid.isEmpty() && t->cid == msid) match = t.get();
            for (auto &t : peer->tracks)
                if (!match && !t->tee && t->video == video) match = t.get();
            if (match) {
                // Set before mediaArrived(), which passes over a track that has no counter.
                match->packets = packets;
                server.mediaArrived(peer, match->cid, video, tee);
            }
            // Else media nobody announced: counted, not forwarded.
        });
    });

    connect(p->pub, &PeerConnection::localDescription, this, [p](const QString &type, const QString &sdp) {
        if (type != QLatin1String("answer") || !p->socket) return;
        kxsignal::SignalResponse r;
        r.mutable_answer()->set_type("answer");
        r.mutable_answer()->set_sdp(sdp.toStdString());
        p->socket->sendBinaryMessage(encode(r));
    });
    connect(p->sub, &PeerConnection::localDescription, this, [p](const QString &type, const QString &sdp) {
        if (type != QLatin1String("offer") || !p->socket) return;
        kxsignal::SignalResponse r;
        r.mutable_offer()->set_type("offer");
        r.mutable_offer()->set_sdp(sdp.toStdString());
        p->socket->sendBinaryMessage(encode(r));
    });
    for (PeerConnection *pc : {p->pub, p->sub}) {
        // Both connections share one socket, so each candidate has to say which of them it is for.
        const auto target = pc == p->pub ? kxsignal::PUBLISHER : kxsignal::SUBSCRIBER;
        connect(pc, &PeerConnection::localCandidate, this, [p, target](const QString &init) {
            if (!p->socket) return;
            kxsignal::SignalResponse r;
            r.mutable_trickle()->set_candidateinit(init.toStdString());
            r.mutable_trickle()->set_target(target);
            p->socket->sendBinaryMessage(encode(r));
        });
    }
    // Data from a participant: the sender is stamped here, whatever the packet says.
    connect(p->pub, &PeerConnection::dataMessage, this, [this, p](const QString &label, const QByteArray &bytes) {
        kxsignal::DataPacket packet;
        // A packet is dropped without a reply when the grant forbids data, it is larger than 64
        // KiB, it does not parse or it has no user part.
        if (!p->grant.canPublishData || bytes.size() > kMaxDataBytes
            || !packet.ParseFromArray(bytes.constData(), int(bytes.size())) || !packet.has_user())
            return;
        packet.set_participant_identity(p->identity.toStdString());
        packet.mutable_user()->set_participant_identity(p->identity.toStdString());
        packet.mutable_user()->set_participant_sid(p->sid.toStdString());
        // No destinations means everyone but the sender. The label is passed on too, so what came
        // in on "_lossy" leaves on "_lossy".
        QStringList to;
        for (const auto &d : packet.destination_identities()) to << QString::fromStdString(d);
        const QByteArray out = QByteArray::fromStdString(packet.SerializeAsString());
        if (Room *room = roomOf(p->room))
            for (auto &other : room->peers)
                if (other.get() != p && (to.isEmpty() || to.contains(other->identity)))
                    other->sub->sendData(label, out);
        Q_EMIT dataRelayed(p->room, p->identity);
    });

    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, p](const QByteArray &frame) { onMessage(p, frame); });
    connect(socket, &QWebSocket::disconnected, this, [this, p] { removePeer(p, true); });

    // The join answer, before anything else.
    kxsignal::SignalResponse join;
    auto *j = join.mutable_join();
    j->mutable_room()->set_sid(room.sid.toStdString());
    j->mutable_room()->set_name(room.name.toStdString());
    // The newcomer is not in the list yet, hence the one added: with two already there it is told
    // 3.
    j->mutable_room()->set_num_participants(uint32_t(room.peers.size() + 1));
    j->mutable_room()->set_active_recording(room.recording);
    *j->mutable_participant() = infoOf(this, *p, false);
    for (const auto &other : room.peers) *j->add_other_participants() = infoOf(this, *other, false);
    j->set_server_version("stand-in");
    j->mutable_server_info()->set_version("stand-in");
    j->mutable_server_info()->set_protocol(9);
    j->set_ping_interval(m_pingInterval);
    j->set_ping_timeout(m_pingTimeout);
    socket->sendBinaryMessage(encode(join));

    // From here on lookups and broadcasts find the peer. p stays valid, since only the owning
    // pointer moves.
    room.peers.push_back(std::move(peer));
    p->sub->start();
    // Data to this participant goes on channels of its receiving connection.
    p->sub->createDataChannel(QStringLiteral("_reliable"), true);
    p->sub->createDataChannel(QStringLiteral("_lossy"), false);
    // The others' tracks are added once the first exchange (data channels)
    // is done: additions in the middle of it were not always offered again.
    connect(p->sub, &PeerConnection::connected, this, [this, p] {
        Room *room = roomOf(p->room);
        // The catch-up below must run once per peer, even if the connection reports itself
        // connected again; a second run would add a second branch per track.
        if (!room || p->receiving || p->gone) return;
        // Set before the loop: tracks that have media are added here, and those whose media comes
        // later are added by mediaArrived().
        p->receiving = true;
        for (auto &other : room->peers)
            if (other.get() != p)
                for (auto &t : other->tracks)
                    if (t->tee) subscribe(*room, *t, *p);
        // Qualities are told once media can flow: the newcomer hears
        // everyone's, the others hear the newcomer's.
        std::vector<Peer *> everyone;
        for (auto &other : room->peers)
            if (!other->gone) everyone.push_back(other.get());
        sendQualities(everyone, p);
        for (Peer *other : everyone)
            if (other != p) sendQualities({p}, other);
    });
    // The newcomer is left out, as its join answer already describes it.
    broadcastUpdate(room, *p, p);
    Q_EMIT joined(room.name, p->identity);
}

// Handles one signalling request. A frame that does not parse closes the socket, and its
// disconnected signal then leads to removePeer().
void MediaServer::onMessage(Peer *peer, const QByteArray &frame)
{
    if (peer->gone) return;
    kxsignal::SignalRequest request;
    if (!request.ParseFromArray(frame.constData(), int(frame.size()))) {
        peer->socket->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("malformed request"));
        return;
    }
    Room *room = roomOf(peer->room);
    if (!room) return;
    using R = kxsignal::SignalRequest;
    switch (request.message_case()) {
    case R::kOffer: {
        const QString sdp = QString::fromStdString(request.offer().sdp());
        ++peer->offers;
        // Tracks are published and unpublished by the offer's media lines.
        const QStringList sending = sendingStreams(sdp);
        // Collected first, because unpublish() erases from peer->tracks and would break the loop
        // over it. A track announced but not yet seen in an offer is left alone: the client may
        // send its offer later.
        std::vector<Track *> stopped;
        for (auto &t : peer->tracks) {
            if (sending.contains(t->cid))
                t->offered = true;
            else if (t->offered)
                stopped.push_back(t.get());
        }
        for (Track *t : stopped) unpublish(*room, *peer, *t);
        peer->pub->applyRemoteDescription(QStringLiteral("offer"), sdp);
        break;
    }
    // Only sub makes offers, so an answer belongs to it.
    case R::kAnswer:
        peer->sub->applyRemoteDescription(QStringLiteral("answer"), QString::fromStdString(request.answer().sdp()));
        break;
    case R::kTrickle:
        (request.trickle().target() == kxsignal::SUBSCRIBER ? peer->sub : peer->pub)
            ->addIceCandidate(QString::fromStdString(request.trickle().candidateinit()));
        break;
    case R::kAddTrack: {
        const auto &add = request.add_track();
        // Over the limit or without the right to publish, the request is ignored and no answer is
        // sent.
        if (!peer->grant.canPublish || int(peer->tracks.size()) >= kMaxTracksPerPeer) break;
        auto track = std::make_unique<Track>();
        track->cid = QString::fromStdString(add.cid());
        track->sid = QStringLiteral("TR_%1").arg(++m_nextId);
        track->name = QString::fromStdString(add.name());
        track->video = add.type() == kxsignal::VIDEO;
        track->muted = add.muted();
        track->source = add.source();
        kxsignal::SignalResponse r;
        // The client's own cid goes back with the new sid, so the client can tie the answer to its
        // request.
        r.mutable_track_published()->set_cid(add.cid());
        auto *info = r.mutable_track_published()->mutable_track();
        info->set_sid(track->sid.toStdString());
        info->set_type(add.type());
        info->set_source(add.source());
        info->set_name(add.name());
        info->set_muted(add.muted());
        peer->tracks.push_back(std::move(track));
        peer->socket->sendBinaryMessage(encode(r));
        broadcastUpdate(*room, *peer, peer);
        break;
    }
    // Muting changes the flag and tells the others. The branches stay open and forward whatever
    // the publisher still sends.
    case R::kMute:
        for (auto &t : peer->tracks)
            if (t->sid == QString::fromStdString(request.mute().sid())) t->muted = request.mute().muted();
        broadcastUpdate(*room, *peer, peer);
        break;
    // Unsubscribing shuts the valve on this peer's branch and keeps its pads and media line, so
    // subscribing again needs no new offer. A sid that has no branch to this peer changes nothing.
    case R::kSubscription:
        for (const auto &sid : request.subscription().track_sids())
            for (auto &owner : room->peers)
                for (auto &t : owner->tracks)
                    if (t->sid == QString::fromStdString(sid))
                        for (auto &b : t->branches)
                            if (b.toSid == peer->sid)
                                g_object_set(b.valve, "drop", request.subscription().subscribe() ? FALSE : TRUE,
                                             nullptr);
        break;
    // The peer is freed in this call, so nothing after it may use the pointer.
    case R::kLeave: removePeer(peer, true); break;
    case R::kPing:
        if (peer->pongs) {
            kxsignal::SignalResponse r;
            r.set_pong(request.ping());
            peer->socket->sendBinaryMessage(encode(r));
        }
        break;
    default: break;
    }
}

// Gives the announced track its tee, then a branch to each peer whose receiving connection is up.
// A track that already has a tee is skipped, so a second pad cannot replace the first.
void MediaServer::mediaArrived(Peer *peer, const QString &cid, bool, void *tee)
{
    Room *room = roomOf(peer->room);
    if (!room) return;
    for (auto &t : peer->tracks) {
        if (t->tee || !t->packets || t->cid != cid) continue;
        t->tee = static_cast<GstElement *>(tee);
        for (auto &other : room->peers)
            if (other.get() != peer && other->receiving) subscribe(*room, *t, *other);
        return;
    }
}

// Builds tee, queue and valve for one receiver and leaves the last link, into the receiver's
// connection, to a probe. A receiver whose grant forbids subscribing gets no branch.
void MediaServer::subscribe(Room &room, Track &track, Peer &to)
{
    if (!to.grant.canSubscribe || !to.sub) return;
    // A Track has no link back to its publisher, whose sid is needed for the msid below.
    Peer *owner = nullptr;
    for (auto &p : room.peers)
        for (auto &t : p->tracks)
            if (t.get() == &track) owner = p.get();
    if (!owner) return;
    Branch branch;
    branch.toSid = to.sid;
    // The queue gives the branch its own streaming thread. While it has room, the block on the
    // valve's pad holds up that thread and not the one feeding the tee.
    branch.queue = gst_element_factory_make("queue", nullptr);
    branch.valve = gst_element_factory_make("valve", nullptr);
    gst_bin_add_many(GST_BIN(room.pipeline), branch.queue, branch.valve, nullptr);
    gst_element_link(branch.queue, branch.valve);
    // The sending pad is asked for once the stream's caps are known (at its
    // first buffer, held meanwhile): a pad without caps is left out of an
    // offer, and was then not always sent on after a later one.
    GstPad *valveSrc = gst_element_get_static_pad(branch.valve, "src");
    struct Pending {
        std::shared_ptr<QtRelay> relay;
        QString room, toSid, msid;
        GstPad *valveSrc;
    };
    // The msid joins the publisher's and the track's sid, such as "PA_2|TR_3", so a client can
    // tell whose track it is.
    auto *pending = new Pending{m_relay, room.name, to.sid, owner->sid + QLatin1Char('|') + track.sid, valveSrc};
    gst_pad_add_probe(
        valveSrc, GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER),
        [](GstPad *pad, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            auto *p = static_cast<Pending *>(data);
            const gulong id = GST_PAD_PROBE_INFO_ID(info);
            const QString room = p->room, toSid = p->toSid, msid = p->msid;
            // This reference keeps the pad alive until the posted work is done, even if the branch
            // is removed first.
            GstPad *src = GST_PAD(gst_object_ref(pad));
            p->relay->post<MediaServer>([room, toSid, msid, src, id](MediaServer &server) {
                Peer *to = nullptr;
                Branch *branch = nullptr;
                // One receiver can have branches from several tracks, so its sid alone does not
                // pick one: the pad's parent must also be the branch's valve.
                if (Room *r = server.roomOf(room)) {
                    for (auto &peer : r->peers)
                        if (peer->sid == toSid && !peer->gone) to = peer.get();
                    // The branch may have gone meanwhile (its track unpublished).
                    for (auto &owner : r->peers)
                        for (auto &t : owner->tracks)
                            for (auto &b : t->branches)
                                if (b.toSid == toSid && GST_OBJECT_PARENT(src) == GST_OBJECT(b.valve)) branch = &b;
                }
                if (to && branch && !branch->sinkPad) {
                    branch->sinkPad = to->sub->requestSinkPad(msid);
                    gst_pad_link(src, branch->sinkPad);
                    // The client learns of the added media line only through a new offer.
                    to->sub->negotiate();
                }
                // Done even when receiver or branch is gone, since the streaming thread would
                // otherwise stay held at this pad.
                gst_pad_remove_probe(src, id);
                gst_object_unref(src);
            });
            // On a blocking probe OK keeps the pad blocked. The first buffer waits until the
            // posted work removes the probe.
            return GST_PAD_PROBE_OK;
        },
        pending, [](gpointer data) { delete static_cast<Pending *>(data); });
    gst_object_unref(valveSrc);
    // Started before the tee feeds them, from the sink end: a queue pushing
    // into a valve not yet started is answered "flushing" and stops for good.
    gst_element_sync_state_with_parent(branch.valve);
    gst_element_sync_state_with_parent(branch.queue);
    branch.teePad = gst_element_request_pad_simple(track.tee, "src_%u");
    GstPad *queueSink = gst_element_get_static_pad(branch.queue, "sink");
    gst_pad_link(branch.teePad, queueSink);
    gst_object_unref(queueSink);
    // The copy in the list takes over the pad references; Branch has no destructor that would drop
    // them here.
    track.branches.push_back(branch);
}

// Takes a branch off its tee. The receiver's media line goes inactive, and
// its connection is negotiated again when it is still there (`to`).
void MediaServer::removeBranch(Room &room, Track &track, Branch &branch, Peer *to)
{
    // Off the tee first, so no buffer comes in while queue and valve are shut down.
    gst_element_release_request_pad(track.tee, branch.teePad);
    // Releasing a request pad takes it off the tee; the reference gained by asking for it is given
    // up separately.
    gst_object_unref(branch.teePad);
    branch.teePad = nullptr;
    for (GstElement *e : {branch.queue, branch.valve}) {
        // An element must be in NULL before its last reference goes, and the bin may hold that
        // one. Going to NULL also frees a thread still waiting at the blocked pad.
        gst_element_set_state(e, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(room.pipeline), e);
    }
    if (branch.sinkPad) {
        // removePeer() passes null: that receiving connection is being taken down and needs no
        // further offer.
        if (to) {
            GstWebRTCRTPTransceiver *transceiver = nullptr;
            g_object_get(branch.sinkPad, "transceiver", &transceiver, nullptr);
            if (transceiver) {
                g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE, nullptr);
                gst_object_unref(transceiver);
            }
            to->sub->negotiate();
        }
        gst_object_unref(branch.sinkPad);
        branch.sinkPad = nullptr;
    }
}

// A track its publisher stopped sending: off every receiver, and the others
// are told the publication is gone.
void MediaServer::unpublish(Room &room, Peer &owner, Track &track)
{
    for (auto &branch : track.branches) {
        // Stays null for a receiver already marked gone, whose branch is then taken apart without
        // negotiation.
        Peer *to = nullptr;
        for (auto &p : room.peers)
            if (p->sid == branch.toSid && !p->gone) to = p.get();
        removeBranch(room, track, branch, to);
    }
    track.branches.clear();
    // Its tee stays with the publishing connection's pad, feeding nothing.
    const auto it = std::find_if(owner.tracks.begin(), owner.tracks.end(),
                                 [&](const std::unique_ptr<Track> &t) { return t.get() == &track; });
    // This frees the track, so `track` must not be used below. The update is built from the tracks
    // that remain, and its absence there tells the others.
    if (it != owner.tracks.end()) owner.tracks.erase(it);
    broadcastUpdate(room, owner, &owner);
}

// Encoded once for all receivers. The callers pass the peer it is about as `except`, since that
// client knows already.
void MediaServer::broadcastUpdate(Room &room, Peer &about, Peer *except)
{
    kxsignal::SignalResponse r;
    *r.mutable_update()->add_participants() = infoOf(this, about, about.gone);
    const QByteArray bytes = encode(r);
    for (auto &p : room.peers)
        if (p.get() != except && !p->gone && p->socket) p->socket->sendBinaryMessage(bytes);
}

// Leave requests, closed sockets, takeovers and removeParticipant() all end here. gone is set at
// once, so a nested call returns early. Once the room is found, the peer is freed before this
// returns.
void MediaServer::removePeer(Peer *peer, bool notify)
{
    if (peer->gone) return;
    peer->gone = true;
    Room *room = roomOf(peer->room);
    if (!room) return;
    // Branches into its receiving connection come off first, so nothing
    // pushes into an element that is going.
    for (auto &owner : room->peers)
        for (auto &t : owner->tracks)
            for (auto it = t->branches.begin(); it != t->branches.end();) {
                if (it->toSid != peer->sid) {
                    ++it;
                    continue;
                }
                removeBranch(*room, *t, *it, nullptr);
                it = t->branches.erase(it);
            }
    for (PeerConnection *pc : {peer->sub, peer->pub}) {
        // A bin does not stop an element it lets go of, so the state is set first.
        gst_element_set_state(pc->element(), GST_STATE_NULL);
        gst_bin_remove(GST_BIN(room->pipeline), pc->element());
    }
    // Its tees keep feeding the others' connections nothing more.
    if (notify) broadcastUpdate(*room, *peer, peer);
    // Copied because the peer is freed below while the signal at the end still needs the names.
    const QString identity = peer->identity;
    const QString roomName = room->name;
    if (peer->socket) {
        // Without this, the disconnected signal that follows close() could reach a handler holding
        // a peer already freed.
        peer->socket->disconnect(this);
        // Called from the socket's own end too: only an open socket is closed.
        if (peer->socket->state() == QAbstractSocket::ConnectedState) peer->socket->close();
        peer->socket->deleteLater();
    }
    for (auto it = room->peers.begin(); it != room->peers.end(); ++it) {
        if (it->get() != peer) continue;
        std::unique_ptr<Peer> gone = std::move(*it);
        room->peers.erase(it);
        // Relayed calls to its connections may still be queued: released after them.
        for (PeerConnection *pc : {gone->pub, gone->sub}) {
            pc->disconnect();
            pc->deleteLater();
        }
        break;
    }
    // Emitted last, when the list no longer has the peer: DemoParticipants asks participants() in
    // its slot and has to see who is really left.
    Q_EMIT left(roomName, identity);
}

// Names are compared exactly as the token carried them; null means that nobody has joined such a
// room.
MediaServer::Room *MediaServer::roomOf(const QString &name) const
{
    const auto it = m_rooms.find(name);
    return it == m_rooms.end() ? nullptr : it->get();
}

// A peer marked gone is skipped, so its identity counts as free while it is still being taken
// down.
MediaServer::Peer *MediaServer::peerOf(const QString &room, const QString &identity) const
{
    if (Room *r = roomOf(room))
        for (auto &p : r->peers)
            if (p->identity == identity && !p->gone) return p.get();
    return nullptr;
}

QStringList MediaServer::participants(const QString &room) const
{
    QStringList out;
    if (Room *r = roomOf(room))
        for (auto &p : r->peers)
            if (!p->gone) out << p->identity;
    return out;
}

// Tracks whose media has not arrived add nothing, and an unpublished track takes its count with
// it, so the sum can fall. An unknown room or identity gives 0.
qint64 MediaServer::receivedPackets(const QString &room, const QString &identity, bool video) const
{
    qint64 n = 0;
    if (Peer *p = peerOf(room, identity))
        for (auto &t : p->tracks)
            if (t->video == video && t->packets) n += t->packets->load();
    return n;
}

int MediaServer::publisherOffers(const QString &room, const QString &identity) const
{
    Peer *p = peerOf(room, identity);
    return p ? p->offers : 0;
}

// Counts announced tracks, with or without media.
int MediaServer::publishedTracks(const QString &room, const QString &identity) const
{
    Peer *p = peerOf(room, identity);
    return p ? int(p->tracks.size()) : 0;
}

// Nothing is measured: level and active are what the caller says. The message goes to the whole
// room, the speaker included, and false means that room or speaker is unknown.
bool MediaServer::sendSpeakers(const QString &room, const QString &identity, float level, bool active)
{
    Room *r = roomOf(room);
    Peer *speaker = peerOf(room, identity);
    if (!r || !speaker) return false;
    kxsignal::SignalResponse msg;
    auto *s = msg.mutable_speakers_changed()->add_speakers();
    s->set_sid(speaker->sid.toStdString());
    s->set_level(level);
    s->set_active(active);
    for (auto &p : r->peers)
        if (p->socket) p->socket->sendBinaryMessage(encode(msg));
    return true;
}

// One message can carry several participants: a newcomer gets everyone's quality at once, and a
// single change goes out as a list of one.
void MediaServer::sendQualities(const std::vector<Peer *> &about, Peer *to)
{
    if (!to->socket) return;
    kxsignal::SignalResponse msg;
    for (Peer *p : about) {
        auto *info = msg.mutable_connection_quality()->add_updates();
        info->set_participant_sid(p->sid.toStdString());
        info->set_quality(p->quality);
    }
    to->socket->sendBinaryMessage(encode(msg));
}

bool MediaServer::sendConnectionQuality(const QString &room, const QString &identity,
                                        kx::media::ConnectionQuality quality)
{
    Room *r = roomOf(room);
    Peer *about = peerOf(room, identity);
    if (!r || !about) return false;
    using Q = kx::media::ConnectionQuality;
    // Stored on the peer and not just sent, so those who join later are told it as well.
    switch (quality) {
    case Q::Poor: about->quality = kxsignal::POOR; break;
    case Q::Good: about->quality = kxsignal::GOOD; break;
    case Q::Excellent: about->quality = kxsignal::EXCELLENT; break;
    case Q::Lost: about->quality = kxsignal::LOST; break;
    case Q::Unknown: return false; // the server always knows one
    }
    for (auto &p : r->peers)
        if (!p->gone) sendQualities({about}, p.get());
    return true;
}

bool MediaServer::setRecording(const QString &room, bool active)
{
    Room *r = roomOf(room);
    if (!r) return false;
    // Kept on the room, so later joiners find it in their join answer.
    r->recording = active;
    kxsignal::SignalResponse msg;
    msg.mutable_room_update()->mutable_room()->set_sid(r->sid.toStdString());
    msg.mutable_room_update()->mutable_room()->set_name(r->name.toStdString());
    msg.mutable_room_update()->mutable_room()->set_active_recording(active);
    for (auto &p : r->peers)
        if (p->socket) p->socket->sendBinaryMessage(encode(msg));
    return true;
}

bool MediaServer::sendData(const QString &room, const QByteArray &payload, const QString &topic)
{
    Room *r = roomOf(room);
    if (!r) return false;
    kxsignal::DataPacket packet;
    // No sender is set, as the packet comes from the server and not from a participant.
    packet.mutable_user()->set_payload(payload.toStdString());
    if (!topic.isEmpty()) packet.mutable_user()->set_topic(topic.toStdString());
    const QByteArray bytes = QByteArray::fromStdString(packet.SerializeAsString());
    bool sent = false;
    // The call stands before the ||, so each peer is tried even after one has succeeded. The
    // result is true when at least one took the data.
    for (auto &p : r->peers) sent = p->sub->sendData(QStringLiteral("_reliable"), bytes) || sent;
    return sent;
}

bool MediaServer::dropSignal(const QString &room, const QString &identity)
{
    Peer *p = peerOf(room, identity);
    if (!p || !p->socket) return false;
    // Ends the connection without a closing handshake, as a broken network would. Its disconnected
    // signal leads to removePeer(), which frees the peer, so p is not used afterwards.
    p->socket->abort();
    return true;
}

bool MediaServer::stopPongs(const QString &room, const QString &identity)
{
    Peer *p = peerOf(room, identity);
    if (!p) return false;
    // Other requests are still answered. It lasts until this participant connects again, since a
    // new Peer starts with pongs on.
    p->pongs = false;
    return true;
}

bool MediaServer::removeParticipant(const QString &room, const QString &identity)
{
    Peer *p = peerOf(room, identity);
    if (!p) return false;
    kxsignal::SignalResponse leave;
    leave.mutable_leave()->set_reason(kxsignal::PARTICIPANT_REMOVED);
    if (p->socket) {
        p->socket->sendBinaryMessage(encode(leave));
        // Pushed out now, because removePeer() closes the socket right after.
        p->socket->flush();
    }
    removePeer(p, true);
    return true;
}

} // namespace kx::testserver
