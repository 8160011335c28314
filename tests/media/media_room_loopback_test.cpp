// Two clients in one room of the stand-in media server on loopback, with
// test sources: media both ways, mute, data, leave, a dropped signal socket,
// and refused tokens.
#include "media/media_server.h"
#include "media_token.h"
#include "platform/input_limits.h"
#include "platform/media/gst_media_room.h"
#include "platform/media/media_rooms.h"
#include "test_server.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include "media/demo_participants.h"
#include "platform/logger.h"
#include <iostream>
#include <memory>
#include <optional>

using namespace kx::media;
using kx::testserver::MediaGrant;
using kx::testserver::MediaServer;

namespace {

// Generous: the machine is shared and media start takes a few seconds.
constexpr int kWaitMs = 30000;

// The server and token() share this pair, so a token signed with any other secret fails the
// server's signature check.
const QByteArray kKey = "stand-in-key";
const QByteArray kSecret = "stand-in-secret-0123456789abcdef";

// Each test gets a fresh server and an empty list of rooms. The fixture owns the rooms and hands
// out bare pointers, which stay good until TearDown. Client and server share this process, so
// tests wait with QTest::qWaitFor, which keeps the event loop turning between checks.
class MediaRoomLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty string means the runtime is usable. A fatal failure in SetUp makes GoogleTest
        // skip the test body, so a machine without the media packages reports this hint instead of
        // a row of timeouts.
        ASSERT_EQ(GstMediaRoom::checkRuntime(), QString()) << "run scripts/install-deps";
        kx::testserver::TestServer::trustTestCa();
        server = std::make_unique<MediaServer>(kKey, kSecret);
        // Accepts every room name but this one, so tests can make up names like "c1" freely and
        // still have one that is refused although its token is valid.
        server->setRoomCheck([](const QString &room) { return room != QLatin1String("no-such-room"); });
        ASSERT_NE(server->listen(), 0);
    }
    void TearDown() override
    {
        // Clients go before the server, so they are taken down while it still exists.
        rooms.clear();
        server.reset();
    }

    static QString token(const QString &identity, const QString &room, qint64 ttl = 600,
                         const QByteArray &secret = kSecret)
    {
        MediaGrant g;
        g.identity = identity;
        g.name = identity.toUpper();
        g.room = room;
        // The start lies ten seconds back, and the lifetime counts from there, not from now. The
        // default ttl of 600 therefore ends 590 seconds from now, and a ttl of -5 ended 15 seconds
        // ago, which is how the expired case is made.
        g.notBefore = QDateTime::currentSecsSinceEpoch() - 10;
        g.expires = g.notBefore + ttl;
        return kx::testserver::mintMediaToken(kKey, secret, g);
    }

    // The small picture is also the expected value in the tests: received frames and previews are
    // compared with 160 by 120. Change both together. With playAudio off, these rooms need no
    // sound device.
    GstMediaRoom *newRoom()
    {
        RoomOptions options;
        options.testSources = true;
        options.playAudio = false;
        options.cameraWidth = 160;
        options.cameraHeight = 120;
        options.cameraFps = 15;
        options.cameraMaxBitrate = 200000;
        // Held through unique_ptr, so the pointer returned for an earlier room stays valid when
        // the vector grows.
        rooms.push_back(std::make_unique<GstMediaRoom>(options));
        return rooms.back().get();
    }

    // Connects; the error text, empty on success.
    static QString join(GstMediaRoom *room, const QString &token, bool camera)
    {
        ConnectOptions options;
        options.camera = camera;
        try {
            // The empty address is the point of this variant, which the refused token test uses;
            // joinAt() goes to the fixture's server instead.
            kxtest::await(room->connect(QString(), token, options));
        } catch (const MediaError &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    // Turns a MediaError into its text so that callers can compare with an empty QString and see
    // the reason when it differs. Other exceptions pass through and fail the test.
    QString joinAt(GstMediaRoom *room, const QString &tokenText, bool camera = true)
    {
        ConnectOptions options;
        options.camera = camera;
        try {
            kxtest::await(room->connect(server->url(), tokenText, options));
        } catch (const MediaError &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    // The result points into hold, which the caller must keep alive and unchanged for as long as
    // it uses the pointer. Null when nobody with that identity is in the viewer's list.
    static const Participant *remote(const MediaRoom *room, const QString &identity, QList<Participant> &hold)
    {
        hold = room->remoteParticipants();
        for (const auto &p : hold)
            if (p.identity == identity) return &p;
        return nullptr;
    }

    // Frames and audio buffers `viewer` received from `identity`.
    static TrackStats received(const MediaRoom *viewer, const QString &identity)
    {
        QList<Participant> hold;
        const Participant *p = remote(viewer, identity, hold);
        TrackStats total;
        // Zero counts for a participant not seen yet let the waits poll from the start, before the
        // other side has appeared.
        if (!p) return total;
        for (const auto &t : p->tracks) {
            const TrackStats s = viewer->trackStats(t.sid);
            total.videoFrames += s.videoFrames;
            total.audioBuffers += s.audioBuffers;
        }
        return total;
    }

    std::unique_ptr<MediaServer> server;
    // Declared after the server, so it is also destroyed before it, the same order TearDown keeps.
    std::vector<std::unique_ptr<GstMediaRoom>> rooms;
};

} // namespace

// One call from start to end, where each stage relies on the one before: both sides must be
// receiving before mute and data are tried, and alice leaves last because her room cannot be used
// afterwards.
TEST_F(MediaRoomLoopback, TwoClientsExchangeMediaMuteDataAndLeave)
{
    GstMediaRoom *a = newRoom();
    GstMediaRoom *b = newRoom();
    ASSERT_EQ(joinAt(a, token(QStringLiteral("alice"), QStringLiteral("c1"))), QString());
    ASSERT_EQ(joinAt(b, token(QStringLiteral("bob"), QStringLiteral("c1"))), QString());
    EXPECT_EQ(server->participants(QStringLiteral("c1")), (QStringList{"alice", "bob"}));

    // Each side sees the other with a microphone and a camera, and their media arrives.
    for (auto [viewer, other] : {std::pair{b, QStringLiteral("alice")}, std::pair{a, QStringLiteral("bob")}}) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const TrackStats s = received(viewer, other);
                // Both counters must move, so a call with picture but no sound does not pass. At
                // 15 frames a second, ten frames are about two thirds of a second of video.
                return s.videoFrames >= 10 && s.audioBuffers >= 10;
            },
            kWaitMs))
            << "frames " << received(viewer, other).videoFrames << " audio " << received(viewer, other).audioBuffers;
        QList<Participant> hold;
        const Participant *p = remote(viewer, other, hold);
        ASSERT_NE(p, nullptr);
        // token() puts the identity in capitals into the name, so "ALICE" here shows that the name
        // travelled from the token through the server to the other client.
        EXPECT_EQ(p->name, other.toUpper());
        const TrackPublication *cam = p->firstOf(TrackKind::Video, TrackSource::Camera);
        ASSERT_NE(cam, nullptr);
        EXPECT_TRUE(cam->hasTrack);
        const QImage frame = viewer->latestFrame(cam->sid);
        EXPECT_EQ(frame.size(), QSize(160, 120));
        EXPECT_NE(p->firstOf(TrackKind::Audio, TrackSource::Microphone), nullptr);
    }
    EXPECT_GT(server->receivedPackets(QStringLiteral("c1"), QStringLiteral("alice"), false), 0);

    // A mutes the microphone: B sees the publication muted.
    a->setMicrophoneEnabled(false);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QList<Participant> hold;
            const Participant *p = remote(b, QStringLiteral("alice"), hold);
            // Either lookup may come back null while the lists are changing, so the check treats
            // that as not muted yet and polls again.
            const TrackPublication *mic = p ? p->firstOf(TrackKind::Audio) : nullptr;
            return mic && mic->muted;
        },
        kWaitMs));
    ASSERT_TRUE(a->localParticipant().has_value());
    EXPECT_TRUE(a->localParticipant()->firstOf(TrackKind::Audio)->muted);

    // A data message, stamped with its sender by the server.
    QSignalSpy data(b, &MediaRoom::dataReceived);
    // The explicit length of 14 covers the markup, the space and the last byte. 0xff never occurs
    // in valid UTF-8, so a payload that passed through a text conversion on its way would no
    // longer compare equal.
    const QByteArray payload("<b>hello</b> \xff", 14);
    // sendData() may return false at first, so it is retried. The wait ends at the first true,
    // which means one message is accepted, not several.
    EXPECT_TRUE(QTest::qWaitFor([&] { return a->sendData(payload, QStringLiteral("chat")); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !data.isEmpty(); }, kWaitMs));
    ASSERT_FALSE(data.isEmpty());
    EXPECT_EQ(data.first().at(0).toByteArray(), payload);
    EXPECT_EQ(data.first().at(1).toString(), QStringLiteral("alice"));
    EXPECT_EQ(data.first().at(2).toString(), QStringLiteral("chat"));
    // One byte over the limit must be refused by the sender itself, seen in the return value.
    EXPECT_FALSE(a->sendData(QByteArray(kx::limits::kDataPacketMaxBytes + 1, 'x')));

    // A leaves: B sees it go, A's room ends without an error.
    QSignalSpy gone(b, &MediaRoom::participantDisconnected);
    QSignalSpy aEnded(a, &MediaRoom::disconnected);
    a->disconnect();
    // Checked with no wait in between: disconnect() has to emit the signal before it returns, and
    // exactly once. The empty text that follows marks an ending the user asked for.
    ASSERT_EQ(aEnded.size(), 1);
    EXPECT_EQ(aEnded.first().at(0).toString(), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !gone.isEmpty(); }, kWaitMs));
    ASSERT_FALSE(gone.isEmpty());
    EXPECT_EQ(gone.first().at(0).value<Participant>().identity, QStringLiteral("alice"));
    EXPECT_TRUE(b->remoteParticipants().isEmpty());
    // The server's own list is polled as well, since it need not change at the same moment as
    // bob's view.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return server->participants(QStringLiteral("c1")) == QStringList{"bob"}; }, kWaitMs));
}

// Every participant's connection quality as the server tells it, own and
// others': excellent once media can flow, then whatever the server reports.
TEST_F(MediaRoomLoopback, ConnectionQualityFollowsTheServer)
{
    GstMediaRoom *a = newRoom();
    GstMediaRoom *b = newRoom();
    const QString room = QStringLiteral("c8");
    const QString alice = QStringLiteral("alice");
    const QString bob = QStringLiteral("bob");
    ASSERT_EQ(joinAt(a, token(alice, room), false), QString());
    ASSERT_EQ(joinAt(b, token(bob, room), false), QString());
    // A viewer finds itself in localParticipant() and everyone else in the remote list, so both
    // places are searched. Unknown stands for someone the viewer cannot see yet, which keeps the
    // waits below polling.
    const auto seenBy = [&](const GstMediaRoom *viewer, const QString &identity) {
        if (const auto local = viewer->localParticipant(); local && local->identity == identity) return local->quality;
        QList<Participant> hold;
        const Participant *p = remote(viewer, identity, hold);
        return p ? p->quality : ConnectionQuality::Unknown;
    };
    const auto allSee = [&](const QString &identity, ConnectionQuality quality) {
        return seenBy(a, identity) == quality && seenBy(b, identity) == quality;
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return allSee(alice, ConnectionQuality::Excellent) && allSee(bob, ConnectionQuality::Excellent); },
        kWaitMs));

    // Each value differs from the one before it, starting from the Excellent awaited above. A wait
    // can therefore not be satisfied by what the previous round left behind.
    for (const ConnectionQuality quality :
         {ConnectionQuality::Poor, ConnectionQuality::Good, ConnectionQuality::Lost, ConnectionQuality::Excellent}) {
        SCOPED_TRACE(int(quality));
        ASSERT_TRUE(server->sendConnectionQuality(room, alice, quality));
        EXPECT_TRUE(QTest::qWaitFor([&] { return allSee(alice, quality); }, kWaitMs))
            << "alice sees " << int(seenBy(a, alice)) << ", bob sees " << int(seenBy(b, alice));
        // A report about alice must leave bob's quality alone on both sides.
        EXPECT_TRUE(allSee(bob, ConnectionQuality::Excellent));
    }
    // An identity that is not in the room gives false instead of being reported as sent.
    EXPECT_FALSE(server->sendConnectionQuality(room, QStringLiteral("nobody"), ConnectionQuality::Poor));
}

// A device chosen while the track runs: the capture element is replaced and
// the other side keeps receiving, without a new publication.
TEST_F(MediaRoomLoopback, SwitchingTheDeviceOfARunningTrackKeepsItsMediaFlowing)
{
    GstMediaRoom *a = newRoom();
    GstMediaRoom *b = newRoom();
    ASSERT_EQ(joinAt(a, token(QStringLiteral("alice"), QStringLiteral("c5"))), QString());
    ASSERT_EQ(joinAt(b, token(QStringLiteral("bob"), QStringLiteral("c5")), false), QString());
    const QString alice = QStringLiteral("alice");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const TrackStats s = received(b, alice);
            return s.videoFrames >= 5 && s.audioBuffers >= 5;
        },
        kWaitMs));
    // A copy taken before the switch, compared with the list afterwards: equal lists mean that the
    // publications, ids included, were kept.
    const QList<TrackPublication> before = a->localParticipant()->tracks;
    EXPECT_EQ(a->captureStarts(TrackKind::Video), 1);
    EXPECT_EQ(a->captureStarts(TrackKind::Audio), 1);

    // No such device here: the test sources take over, as where no device exists.
    a->selectVideoInput(QStringLiteral("no-such-camera"));
    a->selectAudioInput(QStringLiteral("no-such-microphone"));
    // Read straight after the select calls, so the replacement has to be counted before they
    // return. One start from joining plus one from the switch makes two.
    EXPECT_EQ(a->captureStarts(TrackKind::Video), 2);
    EXPECT_EQ(a->captureStarts(TrackKind::Audio), 2);
    // The counters run on from before the switch, so progress is measured from this baseline: with
    // 12 frames here, the wait needs 22.
    const TrackStats switched = received(b, alice);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const TrackStats s = received(b, alice);
            return s.videoFrames >= switched.videoFrames + 10 && s.audioBuffers >= switched.audioBuffers + 10;
        },
        kWaitMs))
        << "frames " << received(b, alice).videoFrames - switched.videoFrames << " audio "
        << received(b, alice).audioBuffers - switched.audioBuffers;
    EXPECT_EQ(a->localParticipant()->tracks, before);
    // The microphone and the camera, still two after the switch; a republished track would show up
    // as a different count.
    EXPECT_EQ(server->publishedTracks(QStringLiteral("c5"), alice), 2);
}

// Camera off takes the track off the publisher connection (a new offer), and
// the other side's tile loses its video; on publishes a new track that the
// other side receives again. The own tile shows the camera's preview while it
// is on and nothing while it is off. Twice, so a second round does not depend
// on state the first one left.
TEST_F(MediaRoomLoopback, TurningTheCameraOffAndOnRenegotiatesAndBothTilesFollow)
{
    GstMediaRoom *a = newRoom();
    GstMediaRoom *b = newRoom();
    const QString room = QStringLiteral("c7");
    const QString alice = QStringLiteral("alice");
    ASSERT_EQ(joinAt(a, token(alice, room)), QString());
    ASSERT_EQ(joinAt(b, token(QStringLiteral("bob"), room), false), QString());
    // Returns a copy, because the pointer from firstOf() leads into hold, which ends with this
    // call. Empty while bob sees no camera of alice's.
    const auto aliceCamera = [&]() -> std::optional<TrackPublication> {
        QList<Participant> hold;
        const Participant *p = remote(b, alice, hold);
        const TrackPublication *cam = p ? p->firstOf(TrackKind::Video, TrackSource::Camera) : nullptr;
        return cam ? std::optional(*cam) : std::nullopt;
    };
    const auto framesOf = [&](const QString &sid) { return b->trackStats(sid).videoFrames; };
    // Alice's own camera tile: its track id once the server has it, and what it shows.
    QSignalSpy ownFrames(a, &MediaRoom::frameArrived);
    // Stays empty until the publication has its track, so callers never ask for frames with an id
    // that is not ready.
    const auto ownCamera = [&]() -> QString {
        const auto local = a->localParticipant();
        const TrackPublication *cam = local ? local->firstOf(TrackKind::Video, TrackSource::Camera) : nullptr;
        return cam && cam->hasTrack ? cam->sid : QString();
    };
    // Asks for two things: a stored picture of the right size and a frameArrived signal carrying
    // this id as its first argument. A picture without the signal would leave a tile that paints
    // on arrival without its cue.
    const auto ownTileShows = [&](const QString &sid) {
        return !sid.isEmpty() && a->latestFrame(sid).size() == QSize(160, 120)
               && std::any_of(ownFrames.begin(), ownFrames.end(),
                              [&](const QList<QVariant> &args) { return args.at(0).toString() == sid; });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return aliceCamera() && framesOf(aliceCamera()->sid) >= 10; }, kWaitMs));
    QString shownSid = aliceCamera()->sid;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ownTileShows(ownCamera()); }, kWaitMs)) << "own tile stays black";
    QString ownSid = ownCamera();

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Taken before each toggle and compared afterwards with greater than, as one change may
        // lead to more than one offer.
        int offers = server->publisherOffers(room, alice);
        a->setCameraEnabled(false);
        // The local list must change at once, while bob's view and the server follow after a round
        // trip and are waited for.
        EXPECT_EQ(a->localParticipant()->firstOf(TrackKind::Video), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !aliceCamera(); }, kWaitMs)) << "B still sees the camera";
        EXPECT_GT(server->publisherOffers(room, alice), offers);
        // The microphone alone remains published.
        EXPECT_EQ(server->publishedTracks(room, alice), 1);
        // The last picture must go with the track, or the tile would keep showing a frozen image
        // of a camera that is off.
        EXPECT_TRUE(b->latestFrame(shownSid).isNull());
        EXPECT_EQ(ownCamera(), QString());
        EXPECT_TRUE(a->latestFrame(ownSid).isNull());
        // Emptied only now that the camera is off, so a frame recorded from here on under the old
        // id would be a late preview. The check near the end of the round looks for exactly that.
        ownFrames.clear();
        // The microphone goes on meanwhile.
        const qint64 audio = received(b, alice).audioBuffers;
        EXPECT_TRUE(QTest::qWaitFor([&] { return received(b, alice).audioBuffers >= audio + 10; }, kWaitMs));

        offers = server->publisherOffers(room, alice);
        a->setCameraEnabled(true);
        ASSERT_NE(a->localParticipant()->firstOf(TrackKind::Video), nullptr);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto cam = aliceCamera();
                // The new id must differ from the old one, otherwise leftovers of the previous
                // publication could satisfy the wait.
                return cam && cam->sid != shownSid && cam->hasTrack && framesOf(cam->sid) >= 10;
            },
            kWaitMs))
            << "frames of the new camera " << (aliceCamera() ? framesOf(aliceCamera()->sid) : -1);
        EXPECT_GT(server->publisherOffers(room, alice), offers);
        ASSERT_TRUE(aliceCamera());
        shownSid = aliceCamera()->sid;
        EXPECT_EQ(b->latestFrame(shownSid).size(), QSize(160, 120));
        EXPECT_EQ(server->publishedTracks(room, alice), 2);
        // No preview of the camera that was turned off came meanwhile.
        EXPECT_FALSE(std::any_of(ownFrames.begin(), ownFrames.end(),
                                 [&](const QList<QVariant> &args) { return args.at(0).toString() == ownSid; }));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ownTileShows(ownCamera()); }, kWaitMs)) << "own tile stays black";
        EXPECT_NE(ownCamera(), ownSid);
        // Updated last, since the checks above still need the id of the camera that was turned
        // off. The next round then starts from the new one.
        ownSid = ownCamera();
    }
}

// A demo contact who took a call joins with a test picture and tone, and
// hangs up once alone. The other side plays sound where the machine has a
// device; without one the call still goes on and says so once.
TEST_F(MediaRoomLoopback, ADemoContactJoinsWithATestPictureAndTone)
{
    kx::Logger::setEnabled(true);
    // Drops what earlier tests logged, so the count of messages below covers this call only.
    kx::Logger::clearRecords();
    kx::testserver::DemoParticipants demo(*server, kKey, kSecret);
    demo.join(QStringLiteral("teo"), QStringLiteral("Teo"), QStringLiteral("room-1"));
    RoomOptions options;
    // Built here rather than with newRoom(), which turns playback off.
    options.playAudio = true;
    options.testSources = true;
    rooms.push_back(std::make_unique<GstMediaRoom>(options));
    GstMediaRoom *mira = rooms.back().get();
    ASSERT_EQ(joinAt(mira, token(QStringLiteral("mira"), QStringLiteral("room-1")), false), QString());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const TrackStats s = received(mira, QStringLiteral("teo"));
            return s.videoFrames >= 5 && s.audioBuffers >= 5;
        },
        kWaitMs));
    int said = 0;
    // Adds one for each record that mentions a sound device. Zero is right where a device exists
    // and one where it is missing; two or more would mean the message repeats during the call.
    for (const auto &r : kx::Logger::records()) said += r.message.contains(QLatin1String("sound device"));
    EXPECT_LE(said, 1);
    mira->disconnect();
    // Nobody tells the demo contact to leave: its count has to fall to zero by itself once mira is
    // gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return demo.inRoom(QStringLiteral("room-1")) == 0; }, kWaitMs));
    kx::Logger::reset();
}

TEST_F(MediaRoomLoopback, DroppedSignalSocketEndsTheRoomWithAnError)
{
    GstMediaRoom *a = newRoom();
    ASSERT_EQ(joinAt(a, token(QStringLiteral("alice"), QStringLiteral("c2")), false), QString());
    QSignalSpy ended(a, &MediaRoom::disconnected);
    // Cuts the socket from the server's side, without a leave from the client. That is why the
    // reason must be filled in here, while after disconnect() it is empty.
    ASSERT_TRUE(server->dropSignal(QStringLiteral("c2"), QStringLiteral("alice")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, kWaitMs));
    ASSERT_EQ(ended.size(), 1);
    EXPECT_FALSE(ended.first().at(0).toString().isEmpty());
    EXPECT_EQ(a->connectionState(), ConnectionState::Disconnected);
    // The own participant goes with the connection, so code that reads it after the end has to
    // handle an empty value.
    EXPECT_FALSE(a->localParticipant().has_value());
}

TEST_F(MediaRoomLoopback, RefusedTokensFailTheConnect)
{
    struct Case {
        const char *name;
        QString token;
        const char *refusal;
    };
    // The first two cases spoil the token itself, by its secret and by its lifetime. The third
    // token is well signed and current, and fails at the room check set in SetUp.
    const Case cases[] = {
        {"bad signature", token(QStringLiteral("alice"), QStringLiteral("c3"), 600, "not-the-secret"),
         "invalid token: bad signature"},
        {"expired", token(QStringLiteral("alice"), QStringLiteral("c3"), -5), "invalid token: token expired"},
        {"unknown room", token(QStringLiteral("alice"), QStringLiteral("no-such-room")), "room not found"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing with the count before the attempt shows that each connect is refused once,
        // with no silent retry, and that the last entry belongs to this case.
        const int before = server->refusals().size();
        const QString error = joinAt(newRoom(), c.token, false);
        EXPECT_EQ(error, QString::fromLatin1(c.refusal));
        ASSERT_EQ(server->refusals().size(), before + 1);
        EXPECT_EQ(server->refusals().last(), QString::fromLatin1(c.refusal));
    }
    // Two of the cases named this room, so an empty list shows that a refused client leaves no
    // trace in it.
    EXPECT_TRUE(server->participants(QStringLiteral("c3")).isEmpty());
    // No address at all: refused before any connection.
    EXPECT_EQ(join(newRoom(), token(QStringLiteral("alice"), QStringLiteral("c3")), false),
              QStringLiteral("invalid media server address"));
}

// The app makes its rooms only through MediaRooms, which loads the media
// module beside app.so: a room made that way joins and ends like any other.
TEST_F(MediaRoomLoopback, TheModuleFactoryMakesRoomsThatJoin)
{
    MediaRooms::reset();
    RoomOptions options;
    options.testSources = true;
    options.playAudio = false;
    QString error;
    std::unique_ptr<MediaRoom> room = MediaRooms::instance().make(options, &error);
    // A null room means the factory failed, and the text it wrote to error becomes the failure
    // message. The assertion is fatal because the room is used next.
    ASSERT_TRUE(room) << error.toStdString();
    EXPECT_EQ(error, QString());
    ConnectOptions connect;
    connect.camera = false;
    // No catch here: a refused connect throws out of await() and fails the test with its error.
    kxtest::await(room->connect(server->url(), token(QStringLiteral("carol"), QStringLiteral("c4")), connect));
    EXPECT_EQ(room->connectionState(), ConnectionState::Connected);
    EXPECT_EQ(server->participants(QStringLiteral("c4")), QStringList{"carol"});
    QSignalSpy ended(room.get(), &MediaRoom::disconnected);
    room->disconnect();
    ASSERT_EQ(ended.size(), 1);
    EXPECT_EQ(ended.first().at(0).toString(), QString());
    MediaRooms::reset();
}

// Conformance with a third-party client of the protocol (run by
// scripts/media-conformance, which installs it from npm: not offline, so not
// part of the suite): it
// joins beside our client, publishes a tone that reaches ours, and receives
// our camera.
TEST_F(MediaRoomLoopback, DISABLED_AThirdPartyClientJoinsPublishesAndSeesOurTrack)
{
    const QString nodeDir = qEnvironmentVariable("KX_CONFORMANCE_NODE_DIR");
    const QString script = qEnvironmentVariable("KX_CONFORMANCE_SCRIPT");
    // Both variables are needed, so switching the disabled test on by hand without the script
    // skips it instead of failing.
    if (nodeDir.isEmpty() || script.isEmpty()) GTEST_SKIP() << "run scripts/media-conformance";
    GstMediaRoom *ours = newRoom();
    ASSERT_EQ(joinAt(ours, token(QStringLiteral("alice"), QStringLiteral("c6"))), QString());

    QProcess node;
    node.setWorkingDirectory(nodeDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The node process does not share the trust set up in this one, so it is given the test
    // authority's certificate through its environment, on top of the inherited variables.
    env.insert(QStringLiteral("SSL_CERT_FILE"), kx::testserver::TestServer::caPath());
    env.insert(QStringLiteral("NODE_EXTRA_CA_CERTS"), kx::testserver::TestServer::caPath());
    node.setProcessEnvironment(env);
    // Standard error goes straight to the test's own output, while standard output stays captured
    // for the result lines read below.
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList args{script, server->url(), token(QStringLiteral("node-peer"), QStringLiteral("c6")),
                           QStringLiteral("alice")};
    node.start(QStringLiteral("node"), args);
    ASSERT_TRUE(node.waitForStarted(kWaitMs)) << node.errorString().toStdString();

    // Its tone reaches our client while it is in the room.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return received(ours, QStringLiteral("node-peer")).audioBuffers >= 10; }, kWaitMs))
        << "audio " << received(ours, QStringLiteral("node-peer")).audioBuffers;
    // Waits up to twice the usual time, a minute, for the process to finish by itself; its output
    // is read after that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return node.state() == QProcess::NotRunning; }, 2 * kWaitMs));
    const QList<QByteArray> lines = node.readAllStandardOutput().split('\n');
    QJsonObject result;
    for (const QByteArray &line : lines) {
        std::cout << line.toStdString() << "\n";
        // A line that is not JSON gives an empty object and is passed over, so the script may
        // print other text. If several result lines come, the last one counts.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.value(QStringLiteral("event")).toString() == QLatin1String("result")) result = o;
    }
    EXPECT_EQ(node.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(node.exitCode(), 0);
    // A missing result or field reads as 0, so a script that ended without reporting fails here as
    // well.
    EXPECT_GE(result.value(QStringLiteral("videoFrames")).toInt(), 10);
    EXPECT_GE(result.value(QStringLiteral("audioFrames")).toInt(), 10);
}
