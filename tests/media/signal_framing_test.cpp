// Signalling frames: every message the client and the stand-in server use
// survives encoding and decoding with its fields, and the decoder refuses
// what is too large or malformed.
#include "platform/input_limits.h"
#include "platform/media/media_room.h"
#include "platform/media/signal_client.h"
#include "signal_messages.pb.h"

#include <gtest/gtest.h>

#include <functional>

using kx::media::SignalClient;

namespace {

// One row of the request table. The fill function writes into an empty message, and expected names
// the oneof member that must be set after decoding, so a row whose fill sets a different member
// fails.
struct RequestCase {
    const char *name;
    std::function<void(kxsignal::SignalRequest &)> fill;
    kxsignal::SignalRequest::MessageCase expected;
};

struct ResponseCase {
    const char *name;
    std::function<void(kxsignal::SignalResponse &)> fill;
    kxsignal::SignalResponse::MessageCase expected;
};

// Gives a participant with a nested permission and one track, so that a round trip covers
// submessages, a repeated field, enums, a 64-bit sized time and a name outside ASCII. The caller
// picks only the two ids; the rest is the same for each participant.
kxsignal::ParticipantInfo participant(const char *sid, const char *identity)
{
    kxsignal::ParticipantInfo p;
    p.set_sid(sid);
    p.set_identity(identity);
    p.set_name("Ann Ä");
    p.set_state(kxsignal::ParticipantInfo::ACTIVE);
    p.set_joined_at(1700000000);
    p.mutable_permission()->set_can_publish(true);
    auto *t = p.add_tracks();
    t->set_sid("TR_1");
    t->set_type(kxsignal::VIDEO);
    t->set_source(kxsignal::CAMERA);
    t->set_muted(true);
    t->set_width(1280);
    t->set_height(720);
    t->set_encryption(kxsignal::Encryption::GCM);
    return p;
}

} // namespace

// Covers the sending direction: SignalClient::encode makes the frame and plain protobuf parsing,
// as a server would do it, reads it back. A new kind of request needs its own row here, since
// nothing derives the table from the message definition.
TEST(SignalFraming, EveryRequestRoundTrips)
{
    // The comma operators keep a filler to one expression or statement. Repeated mutable_ calls on
    // the same member return the same submessage, so the later call adds to what the earlier one
    // set. Ping is a plain number in the oneof and is set directly, with a value too large for 32
    // bits.
    const std::vector<RequestCase> cases = {
        {"offer", [](auto &r) { r.mutable_offer()->set_type("offer"), r.mutable_offer()->set_sdp("v=0\r\n"); },
         kxsignal::SignalRequest::kOffer},
        {"answer", [](auto &r) { r.mutable_answer()->set_type("answer"), r.mutable_answer()->set_sdp("v=0\r\n"); },
         kxsignal::SignalRequest::kAnswer},
        {"trickle",
         [](auto &r) {
             r.mutable_trickle()->set_candidateinit(R"({"candidate":"candidate:1 1 UDP 1 127.0.0.1 5000 typ host"})");
             r.mutable_trickle()->set_target(kxsignal::SUBSCRIBER);
         },
         kxsignal::SignalRequest::kTrickle},
        {"add track",
         [](auto &r) {
             auto *a = r.mutable_add_track();
             a->set_cid("TR_local_1"), a->set_name("camera"), a->set_type(kxsignal::VIDEO);
             a->set_source(kxsignal::CAMERA), a->set_width(1280), a->set_height(720), a->set_disable_red(true);
         },
         kxsignal::SignalRequest::kAddTrack},
        {"mute", [](auto &r) { r.mutable_mute()->set_sid("TR_2"), r.mutable_mute()->set_muted(true); },
         kxsignal::SignalRequest::kMute},
        {"subscription",
         [](auto &r) {
             r.mutable_subscription()->add_track_sids("TR_3");
             r.mutable_subscription()->set_subscribe(false);
         },
         kxsignal::SignalRequest::kSubscription},
        {"leave", [](auto &r) { r.mutable_leave()->set_reason(kxsignal::CLIENT_INITIATED); },
         kxsignal::SignalRequest::kLeave},
        {"ping", [](auto &r) { r.set_ping(1700000000123); }, kxsignal::SignalRequest::kPing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kxsignal::SignalRequest original;
        c.fill(original);
        const QByteArray frame = SignalClient::encode(original);
        kxsignal::SignalRequest decoded;
        // Parsing is asserted because the comparisons below mean nothing on a message that was
        // only partly read.
        ASSERT_TRUE(decoded.ParseFromArray(frame.constData(), int(frame.size())));
        EXPECT_EQ(decoded.message_case(), c.expected);
        // Comparing the serialized bytes checks all the fields at once, including nested ones,
        // without naming them. The case check above gives a clearer failure when the wrong member
        // arrives.
        EXPECT_EQ(decoded.SerializeAsString(), original.SerializeAsString());
    }
}

// Covers the receiving direction, the reverse of the request test: plain protobuf writes the bytes
// and SignalClient::decode reads them. These rows also show that ordinary messages stay within the
// decoder's size limits.
TEST(SignalFraming, EveryResponseRoundTrips)
{
    const std::vector<ResponseCase> cases = {
        {"join",
         [](auto &r) {
             auto *j = r.mutable_join();
             j->mutable_room()->set_name("c1"), j->mutable_room()->set_active_recording(true);
             *j->mutable_participant() = participant("PA_1", "u1");
             *j->add_other_participants() = participant("PA_2", "u2");
             j->set_ping_interval(5), j->set_ping_timeout(15), j->mutable_server_info()->set_protocol(9);
         },
         kxsignal::SignalResponse::kJoin},
        {"answer", [](auto &r) { r.mutable_answer()->set_sdp("v=0\r\n"); }, kxsignal::SignalResponse::kAnswer},
        {"offer", [](auto &r) { r.mutable_offer()->set_sdp("v=0\r\n"); }, kxsignal::SignalResponse::kOffer},
        {"trickle", [](auto &r) { r.mutable_trickle()->set_candidateinit("{}"); }, kxsignal::SignalResponse::kTrickle},
        {"participant update", [](auto &r) { *r.mutable_update()->add_participants() = participant("PA_3", "u3"); },
         kxsignal::SignalResponse::kUpdate},
        {"track published",
         [](auto &r) {
             r.mutable_track_published()->set_cid("TR_local_1");
             r.mutable_track_published()->mutable_track()->set_sid("TR_9");
         },
         kxsignal::SignalResponse::kTrackPublished},
        {"leave", [](auto &r) { r.mutable_leave()->set_reason(kxsignal::PARTICIPANT_REMOVED); },
         kxsignal::SignalResponse::kLeave},
        {"server mute", [](auto &r) { r.mutable_mute()->set_sid("TR_9"), r.mutable_mute()->set_muted(true); },
         kxsignal::SignalResponse::kMute},
        {"speakers",
         [](auto &r) {
             auto *s = r.mutable_speakers_changed()->add_speakers();
             s->set_sid("PA_2"), s->set_level(0.75f), s->set_active(true);
         },
         kxsignal::SignalResponse::kSpeakersChanged},
        {"room update", [](auto &r) { r.mutable_room_update()->mutable_room()->set_active_recording(true); },
         kxsignal::SignalResponse::kRoomUpdate},
        {"track unpublished", [](auto &r) { r.mutable_track_unpublished()->set_track_sid("TR_9"); },
         kxsignal::SignalResponse::kTrackUnpublished},
        {"pong", [](auto &r) { r.set_pong(1700000000123); }, kxsignal::SignalResponse::kPong},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kxsignal::SignalResponse original;
        c.fill(original);
        const std::string bytes = original.SerializeAsString();
        kxsignal::SignalResponse decoded;
        ASSERT_TRUE(SignalClient::decode(QByteArray::fromStdString(bytes), decoded));
        EXPECT_EQ(decoded.message_case(), c.expected);
        EXPECT_EQ(decoded.SerializeAsString(), bytes);
    }
}

// Data packets are serialized and parsed with protobuf alone here; SignalClient takes no part in
// this test.
TEST(SignalFraming, DataPacketRoundTripsWithPayloadBytes)
{
    kxsignal::DataPacket packet;
    packet.set_kind(kxsignal::DataPacket::RELIABLE);
    packet.set_participant_identity("u1");
    packet.add_destination_identities("u2");
    // The length is given because the payload starts with a zero byte, at which a plain C string
    // would end with nothing in it. Eleven bytes are written out (2 + 3 + 2 + 4) and the twelfth
    // is the literal's own terminating zero, so the payload has a zero byte at both ends.
    packet.mutable_user()->set_payload(std::string("\x00\xff<b>hi</b>", 12));
    packet.mutable_user()->set_topic("chat");
    const std::string bytes = packet.SerializeAsString();
    kxsignal::DataPacket decoded;
    ASSERT_TRUE(decoded.ParseFromString(bytes));
    EXPECT_EQ(decoded.user().payload(), packet.user().payload());
    EXPECT_EQ(decoded.user().topic(), "chat");
    EXPECT_EQ(decoded.destination_identities(0), "u2");
}

// The first frame opens with 0x0a, field 1 with a length in front. The four bytes after it encode
// the length 33554431, but no content follows, so parsing has to fail instead of waiting for or
// reading past the data.
TEST(SignalFraming, DecoderRefusesOversizedAndMalformedFrames)
{
    kxsignal::SignalResponse out;
    // Not protobuf: a field header that runs past the end.
    EXPECT_FALSE(SignalClient::decode(QByteArray("\x0a\xff\xff\xff\x0f", 5), out));
    // One byte over the whole-message limit, the smallest size that must be refused.
    EXPECT_FALSE(SignalClient::decode(QByteArray(int(kx::limits::kSignalMaxMessageBytes) + 1, '\0'), out));
    kxsignal::SignalResponse big;
    // This frame is well-formed protobuf, so parsing alone would accept it. The refusal has to
    // come from a size check, here with a session description one byte over its own limit.
    big.mutable_offer()->set_sdp(std::string(kx::limits::kSdpMaxBytes + 1, 'a'));
    EXPECT_FALSE(SignalClient::decode(QByteArray::fromStdString(big.SerializeAsString()), out));
    kxsignal::SignalResponse candidate;
    // The same for a candidate, whose text sits inside the trickle message and has a limit
    // separate from that of the session description.
    candidate.mutable_trickle()->set_candidateinit(std::string(kx::limits::kIceCandidateMaxBytes + 1, 'a'));
    EXPECT_FALSE(SignalClient::decode(QByteArray::fromStdString(candidate.SerializeAsString()), out));
}

TEST(SignalFraming, JoinAddressCarriesTokenAndProtocol)
{
    struct Case {
        const char *server;
        const char *expectedPrefix; // empty: refused
    };
    // The scheme becomes the matching WebSocket one, https to wss and http to ws, while wss stays.
    // A base path is kept in front of /rtc, and a trailing slash does not lead to a double one.
    // Other schemes and an address without a scheme give an empty URL.
    const Case cases[] = {
        {"wss://media.example.com", "wss://media.example.com/rtc?"},
        {"https://media.example.com/base", "wss://media.example.com/base/rtc?"},
        {"http://127.0.0.1:7880/", "ws://127.0.0.1:7880/rtc?"},
        {"ftp://media.example.com", ""},
        {"media.example.com", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        // The token holds '+' and '/' on purpose. A bare '+' in a query is often read as a space,
        // which would change the token, so both must arrive percent-encoded, as %2B and %2F.
        const QUrl url = SignalClient::joinUrl(QString::fromLatin1(c.server), QStringLiteral("a.b+c/d"), {});
        if (!*c.expectedPrefix) {
            EXPECT_TRUE(url.isEmpty());
            continue;
        }
        // The fully encoded form is needed for the check below, because other formats may show
        // some escapes decoded.
        const QString text = url.toString(QUrl::FullyEncoded);
        EXPECT_TRUE(text.startsWith(QLatin1String(c.expectedPrefix))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("access_token=a.b%2Bc%2Fd"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("protocol=%1").arg(SignalClient::kProtocolVersion)));
        EXPECT_TRUE(text.contains(QLatin1String("auto_subscribe=1")));
    }
}
