/*
 * Drives one webrtcbin through offer/answer exchanges, ICE candidates and data channels. Apart
 * from incoming pads, callbacks on GStreamer threads copy what they need and post it through the
 * relay, so the negotiation flags and the channel map change only on the UI thread. An offerer
 * sends once it is started, no earlier offer is unanswered and its requested pads have caps. An
 * answerer asks for its answer as soon as a remote offer is applied. In both roles the local
 * description is given to webrtcbin before it is emitted for signalling.
 */
#include "platform/media/peer_connection.h"

#include "platform/input_limits.h"
#include "platform/json.h"
#include "platform/logger.h"
#include "platform/media/qt_relay.h"

#define GST_USE_UNSTABLE_API
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

namespace kx::media {

namespace {

QString sdpText(GstWebRTCSessionDescription *description)
{
    gchar *text = gst_sdp_message_as_text(description->sdp);
    QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

// Empty means no error was reported, which includes a null reply, so callers that need a result
// must still check for it. An error field without a GError yields "failed", so it is not taken for
// success.
QString replyError(const GstStructure *reply)
{
    if (!reply || !gst_structure_has_field(reply, "error")) return {};
    GError *error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("failed");
    if (error) g_error_free(error);
    return text;
}

QString channelLabel(GstWebRTCDataChannel *channel)
{
    gchar *label = nullptr;
    g_object_get(channel, "label", &label, nullptr);
    QString out = QString::fromUtf8(label);
    g_free(label);
    return out;
}

} // namespace

PeerConnection::PeerConnection(GstElement *pipeline, const QString &name, Role role, QObject *parent)
    : QObject(parent)
    , m_pipeline(pipeline)
    , m_role(role)
    , m_relay(std::make_shared<QtRelay>(this))
{
    m_webrtc = gst_element_factory_make("webrtcbin", name.toUtf8().constData());
    if (!m_webrtc) throw std::runtime_error("webrtcbin is missing (gstreamer1.0-plugins-bad, gstreamer1.0-nice)");
    // Max-bundle carries all media and data over one transport; the latency is the jitter buffer
    // in milliseconds.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 100u, nullptr);
    // The bin takes over the element's floating reference, so m_webrtc is a borrowed pointer that
    // depends on the pipeline keeping it.
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    const auto connect = [this](GObject *object, const char *signal, GCallback callback) {
        // Every connection holds its own relay reference, released with the closure, so a late
        // callback still finds a relay after this object has gone.
        g_signal_connect_data(object, signal, callback, QtRelay::ref(m_relay), QtRelay::releaseClosure,
                              GConnectFlags(0));
    };
    connect(G_OBJECT(m_webrtc), "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded));
    connect(G_OBJECT(m_webrtc), "on-ice-candidate", G_CALLBACK(onIceCandidate));
    connect(G_OBJECT(m_webrtc), "on-data-channel", G_CALLBACK(onDataChannel));
    connect(G_OBJECT(m_webrtc), "notify::connection-state", G_CALLBACK(onConnectionState));
}

PeerConnection::~PeerConnection()
{
    // Detached before anything is released: webrtcbin stays in the pipeline with its handlers
    // connected and can still call back.
    m_relay->detach();
    for (GstWebRTCDataChannel *channel : std::as_const(m_channels)) g_object_unref(channel);
}

void PeerConnection::setIncomingPadHandler(PadHandler handler)
{
    // The signal connection owns this heap copy and deletes it when it closes. A second call adds
    // another handler instead of replacing the first.
    auto *shared = new PadHandler(std::move(handler));
    g_signal_connect_data(
        m_webrtc, "pad-added", G_CALLBACK(onPadAdded), shared,
        [](gpointer data, GClosure *) { delete static_cast<PadHandler *>(data); }, GConnectFlags(0));
}

GstPad *PeerConnection::requestSinkPad(const QString &msid)
{
    GstPad *pad = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    if (!pad) return nullptr;
    if (!msid.isEmpty()) g_object_set(pad, "msid", msid.toUtf8().constData(), nullptr);
    // A pad enters an offer only once its caps are known: an offer made
    // before leaves its transceiver half set up, and webrtcbin then either
    // never sends on it or fails an assertion at the next exchange. So
    // offers wait until every pad asked for has its caps.
    ++m_padsAwaitingCaps;
    // Other events, such as stream-start, pass and leave the probe in place; the first caps event
    // removes it, so a pad counts down once. With two pads requested on a started connection, the
    // first caps leave the count at 1 and negotiate() only notes the need; the second bring it to
    // 0 and the offer is made.
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) -> GstPadProbeReturn {
            if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
            // Posted because the counter and the negotiation flags belong to the UI thread.
            QtRelay::of(data)->post<PeerConnection>([](PeerConnection &pc) {
                pc.m_padsAwaitingCaps = std::max(0, pc.m_padsAwaitingCaps - 1);
                pc.negotiate();
            });
            return GST_PAD_PROBE_REMOVE;
        },
        QtRelay::ref(m_relay), QtRelay::release);
    return pad;
}

void PeerConnection::start()
{
    m_started = true;
    // Changes noted before the start are offered here; if there were none, the first offer comes
    // from a later negotiate().
    if (m_renegotiate && canOffer()) createOffer();
}

void PeerConnection::negotiate()
{
    // An answerer never offers, so its webrtcbin's negotiation requests end here.
    if (m_role != Role::Offerer || m_closing) return;
    if (!canOffer()) {
        // A flag rather than a queue: three changes during one exchange lead to a single follow-up
        // offer that covers them all.
        m_renegotiate = true;
        return;
    }
    createOffer();
}

bool PeerConnection::canOffer() const { return m_started && !m_offerOut && m_padsAwaitingCaps == 0; }

void PeerConnection::createOffer()
{
    // Both flags change before the request goes out, so a change that arrives while webrtcbin
    // builds the offer sets m_renegotiate again and is not lost.
    m_offerOut = true;
    m_renegotiate = false;
    // The promise holds its own relay reference until it is freed; onOfferCreated() drops the
    // promise.
    GstPromise *promise = gst_promise_new_with_change_func(onOfferCreated, QtRelay::ref(m_relay), QtRelay::release);
    g_signal_emit_by_name(m_webrtc, "create-offer", nullptr, promise);
}

void PeerConnection::applyRemoteDescription(const QString &type, const QString &sdp)
{
    const bool isOffer = type == QLatin1String("offer");
    // An offer is accepted only by an answerer, an answer only while our offer is out. Once an
    // answer has been applied, a second one to the same offer is therefore refused.
    if ((isOffer && m_role != Role::Answerer) || (!isOffer && (type != QLatin1String("answer") || !m_offerOut))) {
        // The type comes from the other side, so at most 16 characters of it enter the error text.
        Q_EMIT failed(QStringLiteral("unexpected %1").arg(type.left(16)));
        return;
    }
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message) != GST_SDP_OK) {
        if (message) gst_sdp_message_free(message);
        Q_EMIT failed(QStringLiteral("malformed session description"));
        return;
    }
    // The description takes ownership of `message`, which must not be freed separately from here
    // on.
    GstWebRTCSessionDescription *description =
        gst_webrtc_session_description_new(isOffer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    // The promise's user data carries whether an answer must follow.
    struct Pending {
        // Keeps the relay alive until the promise is done, even if the PeerConnection goes first.
        std::shared_ptr<QtRelay> relay;
        GstElement *webrtc;
        bool isOffer;
    };
    auto *pending = new Pending{m_relay, m_webrtc, isOffer};
    GstPromise *promise = gst_promise_new_with_change_func(
        [](GstPromise *promise, gpointer data) {
            auto *p = static_cast<Pending *>(data);
            const QString error = replyError(gst_promise_get_reply(promise));
            gst_promise_unref(promise);
            // The answer is requested directly on this thread, after the offer took effect,
            // without a detour through the UI thread; onAnswerCreated() receives it.
            if (error.isEmpty() && p->isOffer) {
                GstPromise *answer =
                    gst_promise_new_with_change_func(onAnswerCreated, QtRelay::ref(p->relay), QtRelay::release);
                g_signal_emit_by_name(p->webrtc, "create-answer", nullptr, answer);
            }
            const QString type = p->isOffer ? QStringLiteral("offer") : QStringLiteral("answer");
            p->relay->post<PeerConnection>([type, error](PeerConnection &pc) { pc.remoteApplied(type, error); });
        },
        pending, [](gpointer data) { delete static_cast<Pending *>(data); });
    g_signal_emit_by_name(m_webrtc, "set-remote-description", description, promise);
    // webrtcbin works from its own copy, so this one can be freed although the promise may still
    // be pending.
    gst_webrtc_session_description_free(description);
}

bool PeerConnection::addIceCandidate(const QString &candidateInit)
{
    // Checked before parsing, so oversized input costs no JSON work.
    if (candidateInit.size() > limits::kIceCandidateMaxBytes) return false;
    Json init;
    try {
        init = json::parse(candidateInit);
    } catch (const std::exception &) {
        return false;
    }
    if (!init.is_object()) return false;
    const QString candidate = json::readString(init, "candidate");
    const qint64 mline = json::readInt(init, "sdpMLineIndex", 0);
    // Must come before the cast to guint, where -1 would turn into 4294967295.
    if (mline < 0 || mline > 1024) return false;
    // An empty candidate marks the end of the remote candidates.
    if (candidate.isEmpty()) return true;
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(mline), candidate.toUtf8().constData());
    return true;
}

QString PeerConnection::candidateInit(unsigned mline, const QString &candidate)
{
    Json init = Json::object();
    init["candidate"] = candidate.toStdString();
    // The mid is the media line index as text: mline 1 gives sdpMid "1" and sdpMLineIndex 1.
    init["sdpMid"] = std::to_string(mline);
    init["sdpMLineIndex"] = mline;
    return json::dump(init);
}

bool PeerConnection::createDataChannel(const QString &label, bool ordered)
{
    // A known label counts as success without comparing `ordered`, so an existing channel keeps
    // the mode it was made with.
    if (m_channels.contains(label)) return true;
    // The unordered form also allows zero retransmits: a lost message is dropped instead of being
    // sent late.
    GstStructure *options = ordered ? gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, TRUE, nullptr)
                                    : gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, FALSE, "max-retransmits",
                                                        G_TYPE_INT, 0, nullptr);
    GstWebRTCDataChannel *channel = nullptr;
    g_signal_emit_by_name(m_webrtc, "create-data-channel", label.toUtf8().constData(), options, &channel);
    gst_structure_free(options);
    if (!channel) return false;
    // The map takes over the reference the signal returned; the destructor releases it.
    m_channels.insert(label, channel);
    watchChannel(channel);
    return true;
}

bool PeerConnection::dataChannelOpen(const QString &label) const
{
    GstWebRTCDataChannel *channel = m_channels.value(label);
    if (!channel) return false;
    // Starts as closed, so the channel counts as open only when the property says so.
    GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
    g_object_get(channel, "ready-state", &state, nullptr);
    return state == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN;
}

bool PeerConnection::sendData(const QString &label, const QByteArray &data)
{
    // An unknown label is never open, so the channel lookup below cannot give null.
    if (data.size() > limits::kDataPacketMaxBytes || !dataChannelOpen(label)) return false;
    GBytes *bytes = g_bytes_new(data.constData(), gsize(data.size()));
    GError *error = nullptr;
    // Success means the channel accepted the data, not that the other side received it.
    const gboolean sent = gst_webrtc_data_channel_send_data_full(m_channels.value(label), bytes, &error);
    g_bytes_unref(bytes);
    if (error) g_error_free(error);
    return sent;
}

// Serves both the channels made here and those the other side opens, so messages from either take
// the same path.
void PeerConnection::watchChannel(GstWebRTCDataChannel *channel)
{
    const auto connect = [this, channel](const char *signal, GCallback callback) {
        g_signal_connect_data(channel, signal, callback, QtRelay::ref(m_relay), QtRelay::releaseClosure,
                              GConnectFlags(0));
    };
    connect("on-message-data", G_CALLBACK(onChannelData));
    connect("on-message-string", G_CALLBACK(onChannelString));
    connect("on-open", G_CALLBACK(onChannelOpen));
}

// --- GStreamer threads ---

void PeerConnection::onNegotiationNeeded(GstElement *, gpointer data)
{
    QtRelay::of(data)->post<PeerConnection>([](PeerConnection &pc) { pc.negotiate(); });
}

void PeerConnection::onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    // The candidate text belongs to the signal emission, so it is copied before anything is
    // posted.
    const QString init = candidateInit(mline, QString::fromUtf8(candidate));
    QtRelay::of(data)->post<PeerConnection>([init](PeerConnection &pc) { Q_EMIT pc.localCandidate(init); });
}

void PeerConnection::onPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    // The signal also fires for the sink pads made by requestSinkPad(); only source pads carry
    // received media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    gchar *msid = nullptr;
    g_object_get(pad, "msid", &msid, nullptr);
    // A pad without an msid gives an empty string, which the handler must expect.
    const QString id = QString::fromUtf8(msid);
    g_free(msid);
    (*static_cast<PadHandler *>(data))(pad, id);
}

void PeerConnection::onDataChannel(GstElement *, GObject *object, gpointer data)
{
    auto *channel = GST_WEBRTC_DATA_CHANNEL(g_object_ref(object));
    // The callback's object is only borrowed, so a reference travels with the posted lambda. The
    // shared pointer releases it even if the lambda is destroyed without running.
    std::shared_ptr<GstWebRTCDataChannel> held(channel, [](GstWebRTCDataChannel *c) { g_object_unref(c); });
    QtRelay::of(data)->post<PeerConnection>([held](PeerConnection &pc) {
        const QString label = channelLabel(held.get());
        // The first channel with a label wins. The limit of 16 counts local channels too and
        // bounds how many the other side can make us hold.
        if (pc.m_channels.contains(label) || pc.m_channels.size() >= 16) return;
        // The map needs a reference of its own, because `held` drops its one when the lambda is
        // destroyed.
        pc.m_channels.insert(label, GST_WEBRTC_DATA_CHANNEL(g_object_ref(held.get())));
        pc.watchChannel(held.get());
    });
}

void PeerConnection::onConnectionState(GObject *object, GParamSpec *, gpointer data)
{
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(object, "connection-state", &state, nullptr);
    // Only success and final failure are reported. Other states pass silently, among them
    // disconnected, from which ICE can recover by itself.
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
        QtRelay::of(data)->post<PeerConnection>([](PeerConnection &pc) { Q_EMIT pc.connected(); });
    else if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED)
        QtRelay::of(data)->post<PeerConnection>(
            [](PeerConnection &pc) { Q_EMIT pc.failed(QStringLiteral("media connection failed")); });
}

void PeerConnection::onOfferCreated(GstPromise *promise, gpointer data)
{
    const GstStructure *reply = gst_promise_get_reply(promise);
    GstWebRTCSessionDescription *offer = nullptr;
    QString error = replyError(reply);
    if (error.isEmpty() && reply)
        gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
    // The reply belongs to the promise and must not be read after this; `offer` is a separate copy
    // that the code below has to free.
    gst_promise_unref(promise);
    if (!offer) {
        if (error.isEmpty()) error = QStringLiteral("no offer");
        QtRelay::of(data)->post<PeerConnection>([error](PeerConnection &pc) { Q_EMIT pc.failed(error); });
        return;
    }
    // Applied before it is sent, in the order webrtcbin took the request.
    QtRelay *relay = QtRelay::of(data);
    // Taken before posting, because the lambda frees the offer before it passes the text on.
    const QString sdp = sdpText(offer);
    relay->post<PeerConnection>([offer, sdp](PeerConnection &pc) {
        g_signal_emit_by_name(pc.m_webrtc, "set-local-description", offer, nullptr);
        gst_webrtc_session_description_free(offer);
        pc.descriptionCreated(QStringLiteral("offer"), sdp);
    });
}

void PeerConnection::onAnswerCreated(GstPromise *promise, gpointer data)
{
    const GstStructure *reply = gst_promise_get_reply(promise);
    GstWebRTCSessionDescription *answer = nullptr;
    QString error = replyError(reply);
    if (error.isEmpty() && reply)
        gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
    gst_promise_unref(promise);
    // A reply with neither an error nor an answer is still a failure and gets a text of its own.
    if (!answer) {
        if (error.isEmpty()) error = QStringLiteral("no answer");
        QtRelay::of(data)->post<PeerConnection>([error](PeerConnection &pc) { Q_EMIT pc.failed(error); });
        return;
    }
    const QString sdp = sdpText(answer);
    // Follows the same path as an offer, but no flag tracks it: nothing comes back for an answer,
    // so the exchange ends here on our side.
    QtRelay::of(data)->post<PeerConnection>([answer, sdp](PeerConnection &pc) {
        g_signal_emit_by_name(pc.m_webrtc, "set-local-description", answer, nullptr);
        gst_webrtc_session_description_free(answer);
        pc.descriptionCreated(QStringLiteral("answer"), sdp);
    });
}

void PeerConnection::onChannelData(GstWebRTCDataChannel *channel, GBytes *bytes, gpointer data)
{
    gsize size = 0;
    const void *raw = bytes ? g_bytes_get_data(bytes, &size) : nullptr;
    // Messages without data and those over the packet limit are dropped before the copy is made.
    if (!raw || size > gsize(limits::kDataPacketMaxBytes)) return;
    const QByteArray payload(static_cast<const char *>(raw), qsizetype(size));
    const QString label = channelLabel(channel);
    QtRelay::of(data)->post<PeerConnection>(
        [label, payload](PeerConnection &pc) { Q_EMIT pc.dataMessage(label, payload); });
}

void PeerConnection::onChannelString(GstWebRTCDataChannel *channel, gchar *text, gpointer data)
{
    if (!text) return;
    // Scanning one byte past the limit is enough to tell a text that just fits from one that is
    // too long, without measuring all of it.
    const size_t size = strnlen(text, size_t(limits::kDataPacketMaxBytes) + 1);
    if (size > size_t(limits::kDataPacketMaxBytes)) return;
    const QByteArray payload(text, qsizetype(size));
    const QString label = channelLabel(channel);
    QtRelay::of(data)->post<PeerConnection>(
        [label, payload](PeerConnection &pc) { Q_EMIT pc.dataMessage(label, payload); });
}

void PeerConnection::onChannelOpen(GstWebRTCDataChannel *channel, gpointer data)
{
    // Read here so that the lambda carries plain text and needs no reference to the channel.
    const QString label = channelLabel(channel);
    QtRelay::of(data)->post<PeerConnection>([label](PeerConnection &pc) { Q_EMIT pc.dataChannelOpened(label); });
}

// --- UI thread ---

void PeerConnection::descriptionCreated(const QString &type, const QString &sdp)
{
    if (m_closing) return;
    Q_EMIT localDescription(type, sdp);
}

void PeerConnection::remoteApplied(const QString &type, const QString &error)
{
    if (!error.isEmpty()) {
        Q_EMIT failed(QStringLiteral("remote %1 refused: %2").arg(type, error));
        return;
    }
    // Applying an answer closes our exchange, so changes noted meanwhile can be offered now. If a
    // pad still lacks caps, the flag stays set and the arrival of those caps calls negotiate()
    // again.
    if (type == QLatin1String("answer")) {
        m_offerOut = false;
        if (m_renegotiate && canOffer()) createOffer();
    }
}

} // namespace kx::media

// Compiled with this file rather than alone: it parses the same headers.
#include "moc_peer_connection.cpp"
