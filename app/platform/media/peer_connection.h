#pragma once
// One WebRTC peer connection: a webrtcbin inside the room's pipeline. Offers,
// answers, ICE candidates and data channels go in and out as Qt calls and
// signals on the UI thread; the GStreamer callbacks behind them are relayed.
// Incoming media pads are the exception: they must be linked on the
// streaming thread that announces them, so that handler runs there.
#include <gst/gst.h>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

typedef struct _GstWebRTCDataChannel GstWebRTCDataChannel;

namespace kx::media {

class QtRelay;

class PeerConnection : public QObject {
    Q_OBJECT
public:
    enum class Role { Offerer, Answerer };

    // Adds a webrtcbin named `name` to `pipeline` (not owned).
    PeerConnection(GstElement *pipeline, const QString &name, Role role, QObject *parent = nullptr);
    ~PeerConnection() override;

    GstElement *element() const { return m_webrtc; }
    Role role() const { return m_role; }

    // A new sending pad announced with `msid`; the caller links to it and
    // unrefs it. Negotiation follows by itself (offerer), once its caps have come.
    GstPad *requestSinkPad(const QString &msid);

    // Streaming-thread handler for incoming media pads: (pad, remote msid).
    using PadHandler = std::function<void(GstPad *pad, const QString &msid)>;
    void setIncomingPadHandler(PadHandler handler);

    // Offerer: negotiation waits for this (the signal connection is up).
    void start();
    // Offerer: asks for an offer now (or after the running exchange).
    void negotiate();
    // An answer to our offer, or (answerer) an offer to answer.
    void applyRemoteDescription(const QString &type, const QString &sdp);
    // A candidate in its JSON form {"candidate", "sdpMid", "sdpMLineIndex"}.
    bool addIceCandidate(const QString &candidateInit);

    bool createDataChannel(const QString &label, bool ordered);
    // False when the channel is not open or the data is too large.
    bool sendData(const QString &label, const QByteArray &data);
    bool dataChannelOpen(const QString &label) const;

    // Makes the candidate form of (mline, candidate line); public for tests.
    static QString candidateInit(unsigned mline, const QString &candidate);

Q_SIGNALS:
    void localDescription(const QString &type, const QString &sdp);
    void localCandidate(const QString &candidateInit);
    void dataMessage(const QString &label, const QByteArray &data);
    void dataChannelOpened(const QString &label);
    void failed(const QString &error);
    void connected();

private:
    static void onNegotiationNeeded(GstElement *, gpointer data);
    static void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data);
    static void onPadAdded(GstElement *, GstPad *pad, gpointer data);
    static void onDataChannel(GstElement *, GObject *channel, gpointer data);
    static void onConnectionState(GObject *, GParamSpec *, gpointer data);
    static void onOfferCreated(GstPromise *promise, gpointer data);
    static void onAnswerCreated(GstPromise *promise, gpointer data);
    static void onChannelData(GstWebRTCDataChannel *channel, GBytes *bytes, gpointer data);
    static void onChannelString(GstWebRTCDataChannel *channel, gchar *text, gpointer data);
    static void onChannelOpen(GstWebRTCDataChannel *channel, gpointer data);

    void watchChannel(GstWebRTCDataChannel *channel);
    bool canOffer() const;
    void createOffer();
    void descriptionCreated(const QString &type, const QString &sdp);
    void remoteApplied(const QString &type, const QString &error);

    GstElement *m_pipeline;
    GstElement *m_webrtc = nullptr;
    Role m_role;
    std::shared_ptr<QtRelay> m_relay;
    // Read on streaming threads; set before media flows.
    std::shared_ptr<PadHandler> m_padHandler;
    QHash<QString, GstWebRTCDataChannel *> m_channels; // owned refs
    bool m_offerOut = false;                           // our offer awaits its answer
    bool m_renegotiate = false;                        // more changes came meanwhile
    bool m_closing = false;
    bool m_started = false;
    int m_padsAwaitingCaps = 0; // sending pads asked for whose caps have not come yet
};

} // namespace kx::media
