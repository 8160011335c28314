/*
 * Joins a media room over a signalling connection and carries sound, pictures and data through two
 * WebRTC connections in one GStreamer pipeline: the publisher sends, the subscriber receives.
 * connect() goes through address, pipeline, join, publisher start, data channels and local tracks,
 * then waits until the publisher is up. From then on onResponse() applies what the server reports,
 * and user calls change the local tracks. Code on streaming threads fills TrackSink objects and
 * reaches the room by posting through the relay. end() takes effect once, and an ended room cannot
 * be connected again.
 */
#include "platform/media/gst_media_room.h"

#include "platform/input_limits.h"
#include "platform/logger.h"
#include "platform/media/device_list.h"
#include "platform/media/gst_runtime.h"
#include "platform/media/peer_connection.h"
#include "platform/media/qt_relay.h"
#include "platform/media/signal_client.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <QCoroSignal>
#include <QDateTime>
#include <atomic>
#include <mutex>

namespace kx::media {

namespace {

// run() creates the two data channels under these names and sendData() picks one by name, so both
// have to use the constants.
const QString kReliable = QStringLiteral("_reliable");
const QString kLossy = QStringLiteral("_lossy");

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

TrackSource sourceOf(kxsignal::TrackSource s)
{
    // A value without a case becomes Unknown, so a source the server may add later does no harm
    // here.
    switch (s) {
    case kxsignal::CAMERA: return TrackSource::Camera;
    case kxsignal::MICROPHONE: return TrackSource::Microphone;
    case kxsignal::SCREEN_SHARE: return TrackSource::ScreenShare;
    case kxsignal::SCREEN_SHARE_AUDIO: return TrackSource::ScreenShareAudio;
    default: return TrackSource::Unknown;
    }
}

ConnectionQuality qualityOf(kxsignal::ConnectionQuality q)
{
    switch (q) {
    case kxsignal::POOR: return ConnectionQuality::Poor;
    case kxsignal::GOOD: return ConnectionQuality::Good;
    case kxsignal::EXCELLENT: return ConnectionQuality::Excellent;
    case kxsignal::LOST: return ConnectionQuality::Lost;
    default: return ConnectionQuality::Unknown;
    }
}

GstElement *make(const char *factory, const char *name = nullptr)
{
    // The element comes back with a floating reference, which gst_bin_add() takes over. A throw
    // during connect() ends in the catch there, which tears down what was built so far.
    GstElement *e = gst_element_factory_make(factory, name);
    if (!e) throw MediaError(std::string("missing media element ") + factory);
    return e;
}

// The track id a remote pad's stream id names ("<participant>|<track>" or the bare track).
QString trackOfMsid(const QString &msid) { return msid.section(QLatin1Char('|'), -1); }

} // namespace

// Media of one track for its tile, shared with the streaming threads: what
// arrives of a remote track, or the preview of the local camera. The track id
// is read on the UI loop only; a local track's is set there once the server
// has answered its publication.
struct TrackSink {
    QString trackSid;
    TrackKind kind = TrackKind::Audio;
    std::shared_ptr<QtRelay> relay;
    // Video frames are counted here and decoded audio buffers below, on streaming threads, while
    // trackStats() reads them from another; hence the atomics.
    std::atomic<qint64> frames{0};
    std::atomic<qint64> buffers{0};
    std::atomic<bool> framePosted{false};
    // Guards `latest` alone. The relay is set before the sink's callbacks exist and needs no lock.
    mutable std::mutex mutex;
    QImage latest;
};

namespace {

// An appsink keeping the newest frame of `sink` as an image and announcing it.
GstElement *frameSink(const std::shared_ptr<TrackSink> &sink)
{
    // Returns null where make() would throw: the incoming pad handler calls this on a streaming
    // thread, outside the catch in connect().
    GstElement *appsink = gst_element_factory_make("appsink", nullptr);
    if (!appsink) return nullptr;
    GstCaps *rgb = gst_caps_from_string("video/x-raw,format=RGBx");
    // RGBx has the byte order of the QImage format used below, so the two must change together.
    // With two buffers and "drop" a slow reader loses old frames instead of holding up the stream;
    // without "async" the sink does not make the pipeline wait for a first frame.
    g_object_set(appsink, "caps", rgb, "max-buffers", 2u, "drop", TRUE, "sync", FALSE, "async", FALSE, nullptr);
    gst_caps_unref(rgb);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appsink, gpointer data) -> GstFlowReturn {
        auto *held = static_cast<std::shared_ptr<TrackSink> *>(data);
        GstSample *sample = gst_app_sink_pull_sample(appsink);
        // No sample comes at the end of the stream or while the sink is being stopped; neither is
        // an error.
        if (!sample) return GST_FLOW_OK;
        GstVideoInfo info;
        GstVideoFrame frame;
        if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample))
            && gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
            // This image only borrows the mapped frame, so it has to be copied before the unmap.
            // The stride is passed because rows may be padded.
            const QImage view(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                              GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                              GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGBX8888);
            QImage copy = view.copy();
            gst_video_frame_unmap(&frame);
            TrackSink &sink = **held;
            {
                // The pixels were copied before the lock was taken, so latestFrame() waits at most
                // for a move.
                std::lock_guard lock(sink.mutex);
                sink.latest = std::move(copy);
            }
            sink.frames.fetch_add(1);
            // One announcement at a time: a busy UI sees the newest frame, not a queue.
            if (!sink.framePosted.exchange(true)) {
                // A weak pointer, so an announcement still queued does not keep the sink of a
                // removed track alive.
                std::weak_ptr<TrackSink> weak = *held;
                sink.relay->post<GstMediaRoom>([weak](GstMediaRoom &room) {
                    const auto s = weak.lock();
                    if (!s) return;
                    // Cleared before the signal, so a frame that arrives while the slots run is
                    // announced again. If three frames come while the UI is busy, one call is
                    // posted, `frames` grows by 3 and the slot reads the third.
                    s->framePosted = false;
                    // The preview of a local camera has no id until the server has answered; its
                    // frames are stored but not announced before that.
                    if (!s->trackSid.isEmpty()) Q_EMIT room.frameArrived(s->trackSid);
                });
            }
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    // The callbacks own a shared pointer on the heap, deleted along with them, so the sink lives
    // as long as the element that writes to it.
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new std::shared_ptr<TrackSink>(sink),
                               [](gpointer d) { delete static_cast<std::shared_ptr<TrackSink> *>(d); });
    return appsink;
}

} // namespace

struct GstMediaRoom::LocalTrack {
    // The client's own name for the track. The server quotes it in its answer, which is how `sid`,
    // empty until then, finds the right track.
    QString cid;
    QString sid;
    TrackKind kind = TrackKind::Audio;
    bool muted = false;
    // Set once the chain is linked through to the publisher's pad; switchSource() passes over a
    // track without it.
    bool attached = false;
    // Kept out of `chain`, because switchSource() replaces this element alone.
    GstElement *source = nullptr;
    // Drops what passes through while the track is muted; the capture element before it goes on
    // running.
    GstElement *valve = nullptr;
    // The elements after the source, in order; removed when the track is unpublished.
    QList<GstElement *> chain;
    // The camera's own tile: a branch of the chain into a frame sink.
    QList<GstElement *> previewChain;
    std::shared_ptr<TrackSink> preview;
    GstPad *sinkPad = nullptr; // on the publisher connection, ref held
    int sourceStarts = 0;      // capture elements started for it
    ~LocalTrack()
    {
        if (sinkPad) gst_object_unref(sinkPad);
    }
};

GstMediaRoom::GstMediaRoom(RoomOptions options, QObject *parent)
    : MediaRoom(parent)
    , m_options(std::move(options))
    , m_relay(std::make_shared<QtRelay>(this))
{
    static std::atomic<int> rooms{0};
    // Counted across the process, which gives this room's echo probe a name of its own.
    m_roomNumber = ++rooms;
    if (ensureGstreamer()) {
        m_devices = new DeviceList(this);
        QObject::connect(m_devices, &DeviceList::changed, this, &MediaRoom::devicesChanged);
    }
}

GstMediaRoom::~GstMediaRoom()
{
    // Detached before anything is taken down, as streaming threads may still be posting. With
    // m_ended set, late server messages and sinks are ignored; no disconnected() signal is sent
    // from here.
    m_relay->detach();
    m_ended = true;
    if (m_signal) m_signal->leave();
    teardown();
}

QString GstMediaRoom::checkRuntime() { return missingElements(); }

QByteArray GstMediaRoom::echoProbeName() const { return "echo_" + QByteArray::number(m_roomNumber); }

void GstMediaRoom::teardown()
{
    if (m_pipeline) {
        // Stopped first, so the streaming threads have come to rest before the connections and
        // tracks they work with are deleted. The pipeline itself is released after the two
        // connections, which were built on it.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
    }
    delete m_publisher;
    m_publisher = nullptr;
    delete m_subscriber;
    m_subscriber = nullptr;
    if (m_pipeline) {
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
    }
    m_mixer = m_echoProbe = m_audioOut = nullptr;
    m_localTracks.clear();
    if (m_signal) {
        // Deleted later, because teardown() can be running inside a signal of this very object, as
        // when `closed` leads to end(). The pointers are cleared, so a second teardown() finds
        // nothing to do.
        m_signal->deleteLater();
        m_signal = nullptr;
    }
}

QCoro::Task<> GstMediaRoom::connect(QString url, QString token, ConnectOptions options)
{
    // m_ended is not set back anywhere here, so after a failure or a disconnect a new room object
    // is needed.
    if (m_state != ConnectionState::Disconnected || m_ended) throw MediaError("the room is already in use");
    if (!ensureGstreamer()) throw MediaError("the media system could not start");
    m_state = ConnectionState::Connecting;
    // The room can be destroyed while the task is suspended. The catch below therefore asks `self`
    // before it touches a member, and the error is passed on either way.
    QPointer<GstMediaRoom> self(this);
    try {
        co_await run(std::move(url), std::move(token), options);
    } catch (const MediaError &) {
        if (self) {
            m_ended = true;
            m_state = ConnectionState::Disconnected;
            if (m_signal) m_signal->close();
            teardown();
        }
        throw;
    }
}

QCoro::Task<> GstMediaRoom::run(QString url, QString token, ConnectOptions options)
{
    // Checked before the pipeline is built, so a bad address costs no media setup. The arguments
    // are taken by value because the task still needs them after it has been suspended.
    const QUrl joinUrl = SignalClient::joinUrl(url, token, options);
    if (joinUrl.isEmpty()) throw MediaError("invalid media server address");
    buildPipeline();
    m_signal = new SignalClient(this);
    // Connected before the join: the server's first offer may follow the
    // join answer before this task resumes.
    QObject::connect(m_signal, &SignalClient::response, this, &GstMediaRoom::onResponse);
    QObject::connect(m_signal, &SignalClient::closed, this, [this](const QString &error) { end(error); });
    QPointer<GstMediaRoom> self(this);
    const kxsignal::JoinResponse join = co_await m_signal->join(joinUrl, limits::kMediaJoinTimeoutMs);
    // `self` has to be tested first: reading m_ended is already an access to the room. m_ended is
    // true here when end() ran during the wait, and this throw is then how connect() fails.
    if (!self || m_ended) throw MediaError("the room was closed");
    applyJoin(join);
    m_publisher->start();
    // The data channels ride on the publisher connection, so it is negotiated at once.
    m_publisher->createDataChannel(kReliable, true);
    m_publisher->createDataChannel(kLossy, false);
    // Published while the state is still Connecting, so the tracks do not wait for the connection
    // to come up. publish() is called directly since setTrackEnabled() refuses to act before
    // Connected.
    if (options.microphone) publish(TrackKind::Audio);
    if (options.camera) publish(TrackKind::Video);
    const auto up =
        co_await qCoro(m_publisher, &PeerConnection::connected, std::chrono::milliseconds(limits::kMediaJoinTimeoutMs));
    if (!self || m_ended) throw MediaError("the room was closed");
    // The awaited result is empty when the time ran out before the signal came.
    if (!up) throw MediaError("the media connection timed out");
    // Set last: until here localParticipant() returns nothing, and the calls that change tracks do
    // nothing.
    m_state = ConnectionState::Connected;
    Q_EMIT changed();
}

void GstMediaRoom::buildPipeline()
{
    m_pipeline = gst_pipeline_new("room");
    // Received audio: a silent bed keeps the mixer running before anyone talks;
    // the echo probe feeds what is played back to the microphone's canceller.
    GstElement *bed = make("audiotestsrc");
    g_object_set(bed, "is-live", TRUE, "wave", 4 /* silence */, nullptr);
    m_mixer = make("audiomixer", "mix");
    GstElement *convert = make("audioconvert");
    GstElement *resample = make("audioresample");
    // The canceller finds its probe by name across the whole process: each
    // room has its own, or a second room would cancel against the first's
    // output (and keep using it after that room is gone).
    m_echoProbe = make("webrtcechoprobe", echoProbeName().constData());
    GstElement *out = nullptr;
    if (m_options.playAudio) {
        // The chosen device comes first. If it is gone or none was chosen, the automatic sink is
        // used, provided the device list knows some output; otherwise the fakesink below takes the
        // sound, as it does when playback is switched off.
        out = m_devices ? m_devices->createElement(m_options.audioOutputId) : nullptr;
        // Without a sound device the call goes on unheard, and says so once.
        if (!out && m_devices && !m_devices->has(QStringLiteral("audiooutput")))
            Logger::log(QStringLiteral("media: no sound device: the call is not heard here"), 4);
        else if (!out)
            out = gst_element_factory_make("autoaudiosink", nullptr);
    }
    if (!out) out = make("fakesink");
    g_object_set(out, "async", FALSE, nullptr);
    m_audioOut = out;
    gst_bin_add_many(GST_BIN(m_pipeline), bed, m_mixer, convert, resample, m_echoProbe, out, nullptr);
    if (!gst_element_link_many(bed, m_mixer, convert, resample, m_echoProbe, out, nullptr))
        throw MediaError("could not build the audio output");

    // The names matter beyond logging: the bus handler below compares an error's source with
    // "publisher" and "subscriber" to decide whether the room must end.
    m_publisher = new PeerConnection(m_pipeline, QStringLiteral("publisher"), PeerConnection::Role::Offerer, this);
    m_subscriber = new PeerConnection(m_pipeline, QStringLiteral("subscriber"), PeerConnection::Role::Answerer, this);

    // Incoming media, linked on the streaming thread that announces it.
    GstElement *pipeline = m_pipeline;
    GstElement *mixer = m_mixer;
    std::shared_ptr<QtRelay> relay = m_relay;
    // The handler captures the elements and the relay, not `this`, because it runs on a streaming
    // thread; the room is reached through the posted call at its end.
    m_subscriber->setIncomingPadHandler([pipeline, mixer, relay](GstPad *pad, const QString &msid) {
        // The pad may not have fixed caps yet; the query then gives what it can offer. Both calls
        // return a reference, released once the strings have been copied.
        GstCaps *caps = gst_pad_get_current_caps(pad);
        if (!caps) caps = gst_pad_query_caps(pad, nullptr);
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        const QString media = QString::fromUtf8(gst_structure_get_string(s, "media"));
        const QString encoding = QString::fromUtf8(gst_structure_get_string(s, "encoding-name")).toUpper();
        gst_caps_unref(caps);
        auto sink = std::make_shared<TrackSink>();
        sink->trackSid = trackOfMsid(msid);
        sink->relay = relay;
        QList<GstElement *> chain;
        GstElement *last = nullptr;
        // Three cases: VP8 video is decoded into an image sink, Opus audio is decoded into the
        // mixer, and the rest goes to a fakesink, so the pad is linked in the last case too.
        if (media == QLatin1String("video") && encoding == QLatin1String("VP8")) {
            sink->kind = TrackKind::Video;
            GstElement *appsink = frameSink(sink);
            chain = {gst_element_factory_make("queue", nullptr), gst_element_factory_make("rtpvp8depay", nullptr),
                     gst_element_factory_make("vp8dec", nullptr), gst_element_factory_make("videoconvert", nullptr),
                     appsink};
        } else if (media == QLatin1String("audio") && encoding == QLatin1String("OPUS")) {
            sink->kind = TrackKind::Audio;
            GstElement *decoder = gst_element_factory_make("opusdec", nullptr);
            GstPad *decoded = gst_element_get_static_pad(decoder, "src");
            // Sound has no frames to count, so decoded buffers are counted as they leave the
            // decoder. The probe holds its own shared pointer to the sink and frees it when it is
            // removed.
            gst_pad_add_probe(
                decoded, GST_PAD_PROBE_TYPE_BUFFER,
                [](GstPad *, GstPadProbeInfo *, gpointer data) -> GstPadProbeReturn {
                    (*static_cast<std::shared_ptr<TrackSink> *>(data))->buffers.fetch_add(1);
                    return GST_PAD_PROBE_OK;
                },
                new std::shared_ptr<TrackSink>(sink),
                [](gpointer d) { delete static_cast<std::shared_ptr<TrackSink> *>(d); });
            gst_object_unref(decoded);
            // The queue at the head moves decoding off the thread that delivers the packets, and
            // the one at the end separates this track from the mixer's thread.
            chain = {gst_element_factory_make("queue", nullptr),
                     gst_element_factory_make("rtpopusdepay", nullptr),
                     decoder,
                     gst_element_factory_make("audioconvert", nullptr),
                     gst_element_factory_make("audioresample", nullptr),
                     gst_element_factory_make("queue", nullptr)};
            // Remote sound tracks meet in the one mixer, so a single output and a single echo
            // probe serve them together. Video leaves `last` null, as its chain ends in its own
            // sink.
            last = mixer;
        } else {
            // A codec this client does not take: swallowed.
            chain = {gst_element_factory_make("fakesink", nullptr)};
            g_object_set(chain.first(), "async", FALSE, nullptr);
        }
        for (GstElement *e : chain) {
            if (!e) return; // a missing element was reported by checkRuntime()
            gst_bin_add(GST_BIN(pipeline), e);
        }
        for (int i = 0; i + 1 < chain.size(); ++i) gst_element_link(chain[i], chain[i + 1]);
        if (last) gst_element_link(chain.last(), last);
        // Started from the sink end: an element pushing into one not yet
        // started gets "flushing" back and stops for good.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) gst_element_sync_state_with_parent(*it);
        GstPad *input = gst_element_get_static_pad(chain.first(), "sink");
        // Linked after the chain has been started, so the first packet meets elements that can
        // take it.
        gst_pad_link(pad, input);
        gst_object_unref(input);
        // The posted call carries a shared pointer, which keeps the sink until remoteSinkAdded()
        // has filed it under its track id.
        relay->post<GstMediaRoom>([sink](GstMediaRoom &room) { room.remoteSinkAdded(sink); });
    });

    QObject::connect(m_publisher, &PeerConnection::localDescription, this,
                     [this](const QString &type, const QString &sdp) {
                         // The publisher makes offers and the subscriber answers; a description of
                         // another type is not sent. m_signal is null after teardown().
                         if (type != QLatin1String("offer") || !m_signal) return;
                         kxsignal::SignalRequest request;
                         request.mutable_offer()->set_type("offer");
                         request.mutable_offer()->set_sdp(sdp.toStdString());
                         m_signal->send(request);
                     });
    QObject::connect(m_subscriber, &PeerConnection::localDescription, this,
                     [this](const QString &type, const QString &sdp) {
                         if (type != QLatin1String("answer") || !m_signal) return;
                         kxsignal::SignalRequest request;
                         request.mutable_answer()->set_type("answer");
                         request.mutable_answer()->set_sdp(sdp.toStdString());
                         m_signal->send(request);
                     });
    for (PeerConnection *pc : {m_publisher, m_subscriber}) {
        const auto target = pc == m_publisher ? kxsignal::PUBLISHER : kxsignal::SUBSCRIBER;
        // Both connections send candidates over the same signalling link, so `target` is captured
        // to tell the server which one a candidate belongs to. onResponse() reads the same field
        // for the opposite direction.
        QObject::connect(pc, &PeerConnection::localCandidate, this, [this, target](const QString &init) {
            if (!m_signal) return;
            kxsignal::SignalRequest request;
            request.mutable_trickle()->set_candidateinit(init.toStdString());
            request.mutable_trickle()->set_target(target);
            m_signal->send(request);
        });
        QObject::connect(pc, &PeerConnection::failed, this, [this](const QString &error) { end(error); });
    }
    QObject::connect(
        m_subscriber, &PeerConnection::dataMessage, this, [this](const QString &, const QByteArray &bytes) {
            kxsignal::DataPacket packet;
            // The size is tested before parsing, so an oversized packet costs no parse. sendData()
            // holds outgoing packets to the same limit.
            if (bytes.size() > limits::kDataPacketMaxBytes
                || !packet.ParseFromArray(bytes.constData(), int(bytes.size())) || !packet.has_user())
                return; // malformed or not a user message: dropped
            const auto &user = packet.user();
            QString from = QString::fromStdString(packet.participant_identity());
            // The sender named on the packet goes first; the one inside the user message is used
            // when that is empty.
            if (from.isEmpty()) from = QString::fromStdString(user.participant_identity());
            Q_EMIT dataReceived(QByteArray::fromStdString(user.payload()), from, QString::fromStdString(user.topic()));
        });

    // Errors of the pipeline: the WebRTC parts end the room, others are logged.
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *message, gpointer data) -> GstBusSyncReply {
            if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
                GError *error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                // Runs on the thread that reported the error. The texts are copied into strings
                // because the message is dropped as soon as the handler returns.
                const QString text = QString::fromUtf8(error ? error->message : "media error");
                const QString from = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
                if (error) g_error_free(error);
                QtRelay::of(data)->post<GstMediaRoom>([text, from](GstMediaRoom &room) {
                    Logger::log(QStringLiteral("media: %1: %2").arg(from, text), 4);
                    // An error elsewhere, for instance in a sound element, is logged and the call
                    // goes on.
                    if (from == QLatin1String("publisher") || from == QLatin1String("subscriber")) room.end(text);
                });
            }
            return GST_BUS_DROP;
        },
        QtRelay::ref(m_relay), QtRelay::release);
    gst_object_unref(bus);
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw MediaError("the media pipeline could not start");
}

void GstMediaRoom::applyJoin(const kxsignal::JoinResponse &join)
{
    Participant local;
    local.sid = QString::fromStdString(join.participant().sid());
    local.identity = QString::fromStdString(join.participant().identity());
    local.name = QString::fromStdString(join.participant().name());
    local.local = true;
    // The server gives seconds and the field holds milliseconds: 5 becomes 5000.
    local.joinedAtMs = join.participant().joined_at() * 1000;
    m_local = local;
    m_recording = join.room().active_recording();
    // People already in the room take the same path as later arrivals, so participantConnected()
    // is emitted for them too, while the state is still Connecting.
    for (const auto &other : join.other_participants()) upsertParticipant(other);
    Q_EMIT changed();
}

void GstMediaRoom::upsertParticipant(const kxsignal::ParticipantInfo &info)
{
    const QString sid = QString::fromStdString(info.sid());
    // The local participant is kept in m_local and would otherwise show up among the remote ones.
    if (m_local && sid == m_local->sid) return;
    auto it = std::find_if(m_remotes.begin(), m_remotes.end(), [&](const Participant &p) { return p.sid == sid; });
    if (info.state() == kxsignal::ParticipantInfo::DISCONNECTED) {
        if (it == m_remotes.end()) return;
        // Copied before the erase, since its tracks are still needed for the signal. Dropping the
        // sinks here lets go of the last pictures of those tracks.
        const Participant gone = *it;
        for (const auto &t : gone.tracks) m_sinks.remove(t.sid);
        m_remotes.erase(it);
        Q_EMIT participantDisconnected(gone);
        return;
    }
    const bool isNew = it == m_remotes.end();
    // The limit stops newcomers only; people already listed are still updated when the room is
    // full.
    if (isNew && m_remotes.size() >= limits::kRoomMaxParticipants) return;
    // Starts from the present entry, so speaking state, level and quality, which come in other
    // messages, survive the update.
    Participant p = isNew ? Participant{} : *it;
    p.sid = sid;
    p.identity = QString::fromStdString(info.identity());
    p.name = QString::fromStdString(info.name());
    p.joinedAtMs = info.joined_at() * 1000;
    QList<TrackPublication> tracks;
    for (const auto &t : info.tracks()) {
        if (tracks.size() >= limits::kParticipantMaxTracks) break;
        TrackPublication pub;
        pub.sid = QString::fromStdString(t.sid());
        pub.name = QString::fromStdString(t.name());
        pub.kind = t.type() == kxsignal::VIDEO ? TrackKind::Video : TrackKind::Audio;
        pub.source = sourceOf(t.source());
        pub.muted = t.muted();
        pub.encrypted = t.encryption() != kxsignal::Encryption::NONE;
        // A new track counts as subscribed. One already known keeps its state below, so an update
        // from the server does not undo what setSubscribed() chose.
        pub.subscription = SubscriptionState::Subscribed;
        if (const TrackPublication *old = [&]() -> const TrackPublication * {
                for (const auto &o : p.tracks)
                    if (o.sid == pub.sid) return &o;
                return nullptr;
            }())
            pub.subscription = old->subscription;
        // Media and the message about its track may arrive in either order. When the media is
        // first, this line finds its sink; when it is second, refreshHasTrack() sets the flag.
        pub.hasTrack = m_sinks.contains(pub.sid) && pub.subscription == SubscriptionState::Subscribed;
        tracks.append(pub);
    }
    // Media of a track no longer published is no longer shown.
    for (const auto &old : p.tracks)
        if (std::none_of(tracks.begin(), tracks.end(), [&](const TrackPublication &t) { return t.sid == old.sid; }))
            m_sinks.remove(old.sid);
    // Replaced after the loop above, which needs the old list to find tracks that have gone.
    p.tracks = tracks;
    if (isNew) {
        m_remotes.append(p);
        // changed() is left to the callers, which emit it once after a whole batch of
        // participants.
        Q_EMIT participantConnected(p);
    } else {
        *it = p;
    }
}

void GstMediaRoom::onResponse(const kxsignal::SignalResponse &response)
{
    // After an end the two connections may be gone, and the cases below use them without a test.
    if (m_ended) return;
    using R = kxsignal::SignalResponse;
    switch (response.message_case()) {
    case R::kAnswer:
        m_publisher->applyRemoteDescription(QStringLiteral("answer"), QString::fromStdString(response.answer().sdp()));
        break;
    case R::kOffer:
        m_subscriber->applyRemoteDescription(QStringLiteral("offer"), QString::fromStdString(response.offer().sdp()));
        break;
    case R::kTrickle: {
        // A target other than SUBSCRIBER goes to the publisher.
        PeerConnection *pc = response.trickle().target() == kxsignal::SUBSCRIBER ? m_subscriber : m_publisher;
        pc->addIceCandidate(QString::fromStdString(response.trickle().candidateinit()));
        break;
    }
    case R::kUpdate:
        for (const auto &p : response.update().participants()) upsertParticipant(p);
        Q_EMIT changed();
        break;
    case R::kTrackPublished: {
        const QString cid = QString::fromStdString(response.track_published().cid());
        for (auto &track : m_localTracks)
            if (track->cid == cid && track->sid.isEmpty()) {
                track->sid = QString::fromStdString(response.track_published().track().sid());
                // From here on the camera's frames are announced, since frameSink() stays silent
                // for an empty id.
                if (track->preview) track->preview->trackSid = track->sid;
            }
        Q_EMIT changed();
        break;
    }
    case R::kTrackUnpublished: {
        const QString sid = QString::fromStdString(response.track_unpublished().track_sid());
        // The track is muted, not removed, so it stays in the list and setCameraEnabled(true)
        // later unmutes it instead of publishing another.
        for (auto &track : m_localTracks)
            if (track->sid == sid) setMuted(*track, true);
        Q_EMIT changed();
        break;
    }
    case R::kMute: {
        const QString sid = QString::fromStdString(response.mute().sid());
        // Applied locally and not sent back, as the server already knows; setTrackEnabled() is the
        // path that tells it.
        for (auto &track : m_localTracks)
            if (track->sid == sid) setMuted(*track, response.mute().muted());
        Q_EMIT changed();
        break;
    }
    case R::kSpeakersChanged: {
        const qint64 now = nowMs();
        // Participants the message does not name keep their last speaking state and level.
        for (const auto &speaker : response.speakers_changed().speakers()) {
            const QString sid = QString::fromStdString(speaker.sid());
            Participant *p = nullptr;
            if (m_local && m_local->sid == sid) p = &*m_local;
            for (auto &r : m_remotes)
                if (r.sid == sid) p = &r;
            if (!p) continue;
            p->speaking = speaker.active();
            // Keeps the level between 0 and 1 for display: 1.4 becomes 1.0 and -0.2 becomes 0.0.
            p->audioLevel = std::clamp(double(speaker.level()), 0.0, 1.0);
            if (speaker.active()) p->lastSpokeAtMs = now;
        }
        Q_EMIT changed();
        break;
    }
    case R::kConnectionQuality: {
        for (const auto &update : response.connection_quality().updates()) {
            const QString sid = QString::fromStdString(update.participant_sid());
            if (m_local && m_local->sid == sid) m_local->quality = qualityOf(update.quality());
            for (auto &r : m_remotes)
                if (r.sid == sid) r.quality = qualityOf(update.quality());
        }
        Q_EMIT changed();
        break;
    }
    case R::kRoomUpdate: {
        const bool active = response.room_update().room().active_recording();
        // Room updates come for other reasons as well, so the signal is sent on a real change
        // only.
        if (active != m_recording) {
            m_recording = active;
            Q_EMIT recordingStatusChanged(active);
        }
        break;
    }
    // Reported with an empty error, like a disconnect() of our own.
    case R::kLeave: end(QString()); break;
    default: break;
    }
}

void GstMediaRoom::end(const QString &error)
{
    // The first call wins. Closing the signalling link or tearing down can lead back here, and a
    // failure may be reported from several sides.
    if (m_ended) return;
    m_ended = true;
    // Read before the state is overwritten. While connecting, teardown() is left to the catch in
    // connect(), because run() is still suspended on objects it would delete.
    const bool wasConnected = m_state == ConnectionState::Connected;
    m_state = ConnectionState::Disconnected;
    if (m_signal) m_signal->close();
    // Connecting: the connect() task reports it as its failure.
    if (!wasConnected) return;
    teardown();
    // Emptied before the signal, so a slot that reads the room sees no participants left.
    m_remotes.clear();
    Q_EMIT disconnected(error);
}

void GstMediaRoom::disconnect()
{
    if (m_ended) return;
    // The server is told first, since end() closes the link. During a connect no disconnected()
    // follows; the connect() task fails instead.
    if (m_signal) m_signal->leave();
    end(QString());
}

std::optional<Participant> GstMediaRoom::localParticipant() const
{
    if (!m_local || m_state != ConnectionState::Connected) return std::nullopt;
    Participant p = *m_local;
    // The list is built from m_localTracks on each call, so mute and attach states need no second
    // copy. A track's sid is empty until the server has answered.
    p.tracks.clear();
    for (const auto &track : m_localTracks) {
        TrackPublication pub;
        pub.sid = track->sid;
        pub.kind = track->kind;
        pub.source = track->kind == TrackKind::Audio ? TrackSource::Microphone : TrackSource::Camera;
        pub.muted = track->muted;
        pub.hasTrack = track->attached;
        pub.subscription = SubscriptionState::Subscribed;
        p.tracks.append(pub);
    }
    return p;
}

QList<Participant> GstMediaRoom::remoteParticipants() const { return m_remotes; }

void GstMediaRoom::publish(TrackKind kind)
{
    auto track = std::make_unique<LocalTrack>();
    track->kind = kind;
    // A new number for each publication, so a camera switched off and on again cannot be confused
    // with its earlier track.
    track->cid = QStringLiteral("TR_local_%1").arg(++m_nextCid);
    kxsignal::SignalRequest request;
    auto *add = request.mutable_add_track();
    add->set_cid(track->cid.toStdString());
    if (kind == TrackKind::Audio) {
        add->set_name("microphone");
        add->set_type(kxsignal::AUDIO);
        add->set_source(kxsignal::MICROPHONE);
        // The protocol asks what to disable while the options say what to enable, hence the
        // negation: dtx true sends disable_dtx false.
        add->set_disable_dtx(!m_options.dtx);
        add->set_disable_red(!m_options.red);
    } else {
        add->set_name("camera");
        add->set_type(kxsignal::VIDEO);
        add->set_source(kxsignal::CAMERA);
        add->set_width(uint32_t(m_options.cameraWidth));
        add->set_height(uint32_t(m_options.cameraHeight));
    }
    // The sending chain starts at once, announced by its cid: the offer that
    // carries it waits for its caps, and the server has the track by then.
    LocalTrack &added = *track;
    // The list owns the track through a pointer, so `added` stays valid when the list grows. The
    // request goes out before attachLocal(), so the server hears of the cid before the media that
    // carries it.
    m_localTracks.push_back(std::move(track));
    m_signal->send(request);
    attachLocal(added);
}

GstElement *GstMediaRoom::makeSource(TrackKind kind) const
{
    const bool audio = kind == TrackKind::Audio;
    const QString kindName = audio ? QStringLiteral("audioinput") : QStringLiteral("videoinput");
    GstElement *source = nullptr;
    if (!m_options.testSources && m_devices) {
        // The order is the chosen device, then the automatic source if the machine has some device
        // of this kind, then a test source. Except where a factory is missing altogether, a caller
        // gets a usable element and not null.
        source = m_devices->createElement(audio ? m_options.audioInputId : m_options.videoInputId);
        if (!source && m_devices->has(kindName))
            source = gst_element_factory_make(audio ? "autoaudiosrc" : "autovideosrc", nullptr);
    }
    // Test sources where asked for or where no device exists.
    if (!source && audio) {
        source = make("audiotestsrc");
        g_object_set(source, "is-live", TRUE, "freq", 440.0, "volume", 0.3, nullptr);
    } else if (!source) {
        source = make("videotestsrc");
        g_object_set(source, "is-live", TRUE, "pattern", 18 /* ball */, nullptr);
    }
    return source;
}

void GstMediaRoom::attachLocal(LocalTrack &track)
{
    if (!m_pipeline || !m_publisher) return;
    QList<GstElement *> chain;
    GstElement *tee = nullptr; // where the camera's preview branches off
    track.source = makeSource(track.kind);
    track.sourceStarts = 1;
    track.valve = make("valve");
    // Taken from the track's state, so a track already muted does not send a moment of sound or
    // picture.
    g_object_set(track.valve, "drop", track.muted ? TRUE : FALSE, nullptr);
    if (track.kind == TrackKind::Audio) {
        GstElement *caps = make("capsfilter");
        GstCaps *c = gst_caps_from_string("audio/x-raw,format=S16LE,rate=48000,channels=1");
        g_object_set(caps, "caps", c, nullptr);
        gst_caps_unref(c);
        GstElement *dsp = make("webrtcdsp");
        // The probe name must be the one buildPipeline() gave the echo probe. The processing sits
        // before the valve, so it keeps hearing the room while the microphone is muted.
        g_object_set(dsp, "probe", echoProbeName().constData(), "echo-cancel",
                     m_options.echoCancellation ? TRUE : FALSE, "noise-suppression",
                     m_options.noiseSuppression ? TRUE : FALSE, "gain-control",
                     m_options.autoGainControl ? TRUE : FALSE, "high-pass-filter",
                     m_options.highPassFilter ? TRUE : FALSE, nullptr);
        GstElement *encoder = make("opusenc");
        g_object_set(encoder, "bitrate", m_options.audioBitrate, "dtx", m_options.dtx ? TRUE : FALSE, nullptr);
        GstElement *pay = make("rtpopuspay");
        g_object_set(pay, "pt", 111u, nullptr);
        chain = {track.source, make("audioconvert"), make("audioresample"), caps,
                 dsp,          track.valve,          make("audioconvert"),  encoder,
                 pay};
    } else {
        GstElement *caps = make("capsfilter");
        GstCaps *c = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, m_options.cameraWidth, "height",
                                         G_TYPE_INT, m_options.cameraHeight, "framerate", GST_TYPE_FRACTION,
                                         m_options.cameraFps, 1, nullptr);
        g_object_set(caps, "caps", c, nullptr);
        gst_caps_unref(c);
        GstElement *encoder = make("vp8enc");
        // The key frame distance is counted in frames, so 2 * fps means at most two seconds: 60
        // frames at 30 per second. A deadline of 1 selects the encoder's realtime mode.
        g_object_set(encoder, "deadline", gint64(1), "target-bitrate", m_options.cameraMaxBitrate, "cpu-used", 8,
                     "keyframe-max-dist", 2 * m_options.cameraFps, "error-resilient", 1, nullptr);
        GstElement *pay = make("rtpvp8pay");
        g_object_set(pay, "pt", 96u, nullptr);
        tee = make("tee");
        // The tee comes after scaling and rate conversion, so preview and encoder get the same
        // frames. The queue behind it gives the sending branch its own thread.
        chain = {track.source, make("videoconvert"), make("videoscale"), make("videorate"), caps,
                 tee,          make("queue"),        track.valve,        encoder,           pay};
        // The preview is taken before the valve, and shown mirrored as a
        // camera facing the user is. Its queue drops rather than holding up
        // what is sent.
        track.preview = std::make_shared<TrackSink>();
        track.preview->kind = TrackKind::Video;
        track.preview->trackSid = track.sid;
        track.preview->relay = m_relay;
        GstElement *previewQueue = make("queue");
        // The zeros switch off the limits on bytes and time, leaving two frames as the one limit
        // that counts.
        g_object_set(previewQueue, "leaky", 2 /* downstream */, "max-size-buffers", 2u, "max-size-bytes", 0u,
                     "max-size-time", guint64(0), nullptr);
        GstElement *flip = make("videoflip");
        gst_util_set_object_arg(G_OBJECT(flip), "video-direction", "horiz");
        GstElement *sink = frameSink(track.preview);
        if (!sink) throw MediaError("missing media element appsink");
        track.previewChain = {previewQueue, flip, make("videoconvert"), sink};
    }
    // The pipeline owns the elements from here on; `chain` and the track hold plain pointers.
    // Elements have to be in the same bin before they are linked.
    for (GstElement *e : chain) gst_bin_add(GST_BIN(m_pipeline), e);
    for (GstElement *e : track.previewChain) gst_bin_add(GST_BIN(m_pipeline), e);
    bool linked = true;
    // Once a link fails the following ones are not tried, but the code runs on to the states below
    // and the failure is handled in one place.
    for (int i = 0; i + 1 < chain.size(); ++i) linked = linked && gst_element_link(chain[i], chain[i + 1]);
    if (tee) {
        linked = linked && gst_element_link(tee, track.previewChain.first());
        for (int i = 0; i + 1 < track.previewChain.size(); ++i)
            linked = linked && gst_element_link(track.previewChain[i], track.previewChain[i + 1]);
    }
    // Without the source, which the track holds separately; unpublish() puts it back at the front.
    track.chain = chain.mid(1);
    track.sinkPad = m_publisher->requestSinkPad(track.cid);
    GstPad *out = gst_element_get_static_pad(chain.last(), "src");
    linked = linked && track.sinkPad && gst_pad_link(out, track.sinkPad) == GST_PAD_LINK_OK;
    gst_object_unref(out);
    // From the sink end: a live source started before the elements after it
    // is answered "flushing" and stops for good, leaving the track silent.
    for (auto it = track.previewChain.rbegin(); it != track.previewChain.rend(); ++it)
        gst_element_sync_state_with_parent(*it);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) gst_element_sync_state_with_parent(*it);
    if (!linked) {
        // On a connected room end() runs teardown(), which destroys `track`, so nothing may touch
        // it after this call.
        end(QStringLiteral("could not start the %1").arg(track.kind == TrackKind::Audio ? "microphone" : "camera"));
        return;
    }
    track.attached = true;
}

void GstMediaRoom::setMuted(LocalTrack &track, bool muted)
{
    // Changes this side only. Callers either tell the server themselves or act on its message.
    track.muted = muted;
    if (track.valve) g_object_set(track.valve, "drop", muted ? TRUE : FALSE, nullptr);
}

void GstMediaRoom::setMicrophoneEnabled(bool on) { setTrackEnabled(TrackKind::Audio, on); }

// The camera is published while on: off takes its track off the publisher
// connection, on publishes a new one. Either way the connection is negotiated
// again, and the others' tiles follow the publication.
void GstMediaRoom::setCameraEnabled(bool on)
{
    if (m_state != ConnectionState::Connected) return;
    for (auto &track : m_localTracks) {
        if (track->kind != TrackKind::Video) continue;
        if (on) {
            setTrackEnabled(TrackKind::Video, true); // muted by the server meanwhile
        } else {
            unpublish(*track);
        }
        // unpublish() has erased an entry from the list this loop runs over, so the loop must not
        // go on.
        return;
    }
    if (on) {
        publish(TrackKind::Video);
        Q_EMIT changed();
    }
}

void GstMediaRoom::unpublish(LocalTrack &track)
{
    // The transceiver stays, inactive: webrtcbin keeps its media lines, and
    // the next offer tells the server the track has stopped.
    if (track.sinkPad) {
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        // g_object_get() hands over a reference of its own, hence the unref below.
        g_object_get(track.sinkPad, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE, nullptr);
            gst_object_unref(transceiver);
        }
    }
    // Stopped from the source on, so nothing pushes into a stopped element
    // for long; then unlinked and removed.
    QList<GstElement *> elements = track.chain + track.previewChain;
    if (track.source) elements.prepend(track.source);
    // An element must be in the NULL state before its last reference goes, and gst_bin_remove()
    // may drop that one.
    for (GstElement *e : elements) gst_element_set_state(e, GST_STATE_NULL);
    // Done while the pipeline still owns the chain; after the removal below its last element may
    // no longer exist.
    if (!track.chain.isEmpty() && track.sinkPad) {
        GstPad *out = gst_element_get_static_pad(track.chain.last(), "src");
        gst_pad_unlink(out, track.sinkPad);
        gst_object_unref(out);
    }
    if (m_pipeline)
        for (GstElement *e : elements) gst_bin_remove(GST_BIN(m_pipeline), e);
    const auto it = std::find_if(m_localTracks.begin(), m_localTracks.end(),
                                 [&](const std::unique_ptr<LocalTrack> &t) { return t.get() == &track; });
    // Destroys the track, with `track` now dangling; its destructor gives back the reference to
    // the publisher's pad. The elements were collected in a list of their own before this.
    if (it != m_localTracks.end()) m_localTracks.erase(it);
    if (m_publisher) m_publisher->negotiate();
    Q_EMIT changed();
}

// A published track is muted or unmuted in place; one not yet published is
// published when switched on.
void GstMediaRoom::setTrackEnabled(TrackKind kind, bool on)
{
    if (m_state != ConnectionState::Connected) return;
    for (auto &track : m_localTracks) {
        if (track->kind != kind) continue;
        // Already as wanted: with `on` true and the track not muted both sides are false, and no
        // request is sent.
        if (track->muted == !on) return;
        setMuted(*track, !on);
        kxsignal::SignalRequest request;
        request.mutable_mute()->set_sid(track->sid.toStdString());
        request.mutable_mute()->set_muted(!on);
        m_signal->send(request);
        Q_EMIT changed();
        return;
    }
    if (on) publish(kind);
}

void GstMediaRoom::setSubscribed(const QString &trackSid, bool subscribed)
{
    if (m_state != ConnectionState::Connected) return;
    for (auto &p : m_remotes) {
        for (auto &t : p.tracks) {
            // A track the server does not allow is left alone, and no request is sent for it.
            if (t.sid != trackSid || t.subscription == SubscriptionState::NotAllowed) continue;
            t.subscription = subscribed ? SubscriptionState::Subscribed : SubscriptionState::Unsubscribed;
            // Set at once, without waiting for the server. Subscribing again shows the track
            // immediately if its sink is still there.
            t.hasTrack = subscribed && m_sinks.contains(trackSid);
            kxsignal::SignalRequest request;
            request.mutable_subscription()->add_track_sids(trackSid.toStdString());
            request.mutable_subscription()->set_subscribe(subscribed);
            m_signal->send(request);
            Q_EMIT changed();
            return;
        }
    }
}

bool GstMediaRoom::sendData(const QByteArray &payload, const QString &topic, bool reliable)
{
    if (m_state != ConnectionState::Connected || !m_publisher) return false;
    kxsignal::DataPacket packet;
    packet.set_kind(reliable ? kxsignal::DataPacket::RELIABLE : kxsignal::DataPacket::LOSSY);
    auto *user = packet.mutable_user();
    user->set_payload(payload.toStdString());
    if (!topic.isEmpty()) user->set_topic(topic.toStdString());
    const std::string bytes = packet.SerializeAsString();
    // Measured after serialising, so the limit covers the envelope and the topic as well as the
    // payload. Too large a packet is refused, not split.
    if (bytes.size() > size_t(limits::kDataPacketMaxBytes)) return false;
    return m_publisher->sendData(reliable ? kReliable : kLossy, QByteArray::fromStdString(bytes));
}

void GstMediaRoom::remoteSinkAdded(const std::shared_ptr<TrackSink> &sink)
{
    // The call was posted from a streaming thread and may arrive after the room has ended.
    if (m_ended) return;
    // New media for a track id replaces the sink kept before, so latestFrame() reads the newer
    // one.
    m_sinks.insert(sink->trackSid, sink);
    refreshHasTrack();
    Q_EMIT changed();
}

void GstMediaRoom::refreshHasTrack()
{
    for (auto &p : m_remotes)
        for (auto &t : p.tracks)
            t.hasTrack = m_sinks.contains(t.sid) && t.subscription == SubscriptionState::Subscribed;
}

QImage GstMediaRoom::latestFrame(const QString &trackSid) const
{
    auto sink = m_sinks.value(trackSid);
    // The empty id is excluded because a local track not yet confirmed has an empty sid too, and
    // its preview would match.
    if (!sink && !trackSid.isEmpty())
        for (const auto &track : m_localTracks)
            if (track->sid == trackSid && track->preview) sink = track->preview;
    if (!sink) return {};
    std::lock_guard lock(sink->mutex);
    // The copy shares its pixels and is cheap. The streaming thread swaps in a new image and does
    // not paint over the old one, so the caller's picture stays intact.
    return sink->latest;
}

TrackStats GstMediaRoom::trackStats(const QString &trackSid) const
{
    const auto sink = m_sinks.value(trackSid);
    // Only remote tracks have an entry here; a local track's id gives the default values.
    if (!sink) return {};
    return TrackStats{sink->frames.load(), sink->buffers.load()};
}

QList<MediaDevice> GstMediaRoom::devices() const { return m_devices ? m_devices->devices() : QList<MediaDevice>{}; }

void GstMediaRoom::selectAudioInput(const QString &deviceId)
{
    // Stored first, since makeSource() reads it. If no track is running, the choice waits for the
    // next one.
    m_options.audioInputId = deviceId;
    switchSource(TrackKind::Audio);
}

void GstMediaRoom::selectAudioOutput(const QString &deviceId) { m_options.audioOutputId = deviceId; }

void GstMediaRoom::selectVideoInput(const QString &deviceId)
{
    m_options.videoInputId = deviceId;
    switchSource(TrackKind::Video);
}

int GstMediaRoom::captureStarts(TrackKind kind) const
{
    for (const auto &track : m_localTracks)
        if (track->kind == kind) return track->sourceStarts;
    return 0;
}

// A running track takes its input from the device now chosen: the capture
// element alone is replaced, the encoder and the published track stay, so
// nothing is negotiated again.
void GstMediaRoom::switchSource(TrackKind kind)
{
    if (!m_pipeline || m_ended) return;
    for (auto &track : m_localTracks) {
        if (track->kind != kind || !track->attached || !track->source) continue;
        GstElement *old = track->source;
        GstPad *oldOut = gst_element_get_static_pad(old, "src");
        // The peer pad is the start of the part that stays. Its reference is held so it can be
        // linked to the new source after the old one is gone.
        GstPad *next = oldOut ? gst_pad_get_peer(oldOut) : nullptr;
        if (oldOut) {
            if (next) gst_pad_unlink(oldOut, next);
            gst_object_unref(oldOut);
        }
        // The old device is released before the new one is opened, which matters when both are the
        // same device or share hardware.
        gst_element_set_state(old, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(m_pipeline), old);
        // Null until a replacement runs, so unpublish() does not touch the element just removed.
        track->source = nullptr;
        GstElement *source = makeSource(kind);
        gst_bin_add(GST_BIN(m_pipeline), source);
        GstPad *out = gst_element_get_static_pad(source, "src");
        const bool linked = out && next && gst_pad_link(out, next) == GST_PAD_LINK_OK;
        if (out) gst_object_unref(out);
        if (next) gst_object_unref(next);
        // A source that cannot be linked or started is taken out again and the room goes on; this
        // is logged and does not end the call.
        if (!linked || !gst_element_sync_state_with_parent(source)) {
            gst_element_set_state(source, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(m_pipeline), source);
            Logger::log(QStringLiteral("media: could not switch the %1")
                            .arg(kind == TrackKind::Audio ? "microphone" : "camera"),
                        4);
            return;
        }
        track->source = source;
        // Counts successful switches on top of the first start: after two switches captureStarts()
        // returns 3.
        ++track->sourceStarts;
    }
}

} // namespace kx::media

// Compiled with this file rather than alone: it parses the same headers.
#include "moc_gst_media_room.cpp"
