// What the call room shows, decided without a window: tile order, layout,
// grid tile size, when the room closes, and what a tile's footer says.
#include "models/conversation_model.h"
#include "views/screens/call/room_plan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kxtest {
namespace {

using namespace kx::media;

// Builds participants and tracks in memory and compares what the kx room functions make of them
// with tables of expected results. participantTracks turns the local person and the remotes into
// tiles, and the layout and video checks take those tiles as their input; the tile size, closing
// and footer functions are called directly. The track factories return a received, subscribed
// track unless told otherwise, so each test changes just the field it is about. Most tables run
// under SCOPED_TRACE, which names the failing row.
TrackPublication video(const QString &sid, TrackSource source = TrackSource::Camera, bool muted = false)
{
    TrackPublication t;
    t.sid = sid;
    t.kind = TrackKind::Video;
    t.source = source;
    t.muted = muted;
    t.hasTrack = true;
    t.subscription = SubscriptionState::Subscribed;
    return t;
}

TrackPublication audio(bool muted = false, SubscriptionState sub = SubscriptionState::Subscribed)
{
    TrackPublication t;
    t.sid = QStringLiteral("TR_a");
    t.kind = TrackKind::Audio;
    t.source = TrackSource::Microphone;
    t.muted = muted;
    t.hasTrack = true;
    t.subscription = sub;
    return t;
}

// The name is the identity in upper case, so "u1" becomes "U1" and the footer test can tell which
// of the two was shown.
Participant person(const QString &id, qint64 joined = 0)
{
    Participant p;
    p.sid = QStringLiteral("PA_") + id;
    p.identity = id;
    p.name = id.toUpper();
    p.joinedAtMs = joined;
    return p;
}

// "identity" or "identity/screen" per tile.
QStringList order(const QList<kx::ParticipantTrack> &tiles)
{
    QStringList out;
    for (const auto &t : tiles) out << t.participant.identity + (t.screenShare ? QStringLiteral("/screen") : QString());
    return out;
}

TEST(RoomPlan, TilesPutScreenSharesFirstThenSortedRemoteCamerasThenTheLocalOnes)
{
    // These helpers take the participant by value and return the changed copy. That lets them
    // nest, as in sharing(withVideo(person("b", 2))), and leaves `me` without tracks for the rows
    // that use it plain.
    auto speaking = [](Participant p, double level) {
        p.speaking = true;
        p.audioLevel = level;
        return p;
    };
    auto spoke = [](Participant p, qint64 at) {
        p.lastSpokeAtMs = at;
        return p;
    };
    auto withVideo = [](Participant p) {
        p.tracks << video(QStringLiteral("TR_v_") + p.identity);
        return p;
    };
    auto sharing = [](Participant p) {
        p.tracks << video(QStringLiteral("TR_s_") + p.identity, TrackSource::ScreenShare);
        return p;
    };
    Participant me = person(QStringLiteral("me"));
    // The rows copy `me`, so the flag has to be set before the table is built.
    me.local = true;
    struct Case {
        const char *name;
        std::optional<Participant> local;
        QList<Participant> remotes;
        QStringList expected;
    };
    // Several rows set one sort rule against a weaker one. In "video first when speech ties", a
    // joined at 1 and b at 2, yet b leads because it has a camera. In the speech row c has no
    // speech time and comes after 5000 and 1000.
    const std::vector<Case> cases = {
        {"nobody", std::nullopt, {}, {}},
        {"alone", me, {}, {"me"}},
        {"louder speaker first", me, {speaking(person("a"), 0.2), speaking(person("b"), 0.7)}, {"b", "a", "me"}},
        {"more recent speech first",
         me,
         {spoke(person("a"), 1000), spoke(person("b"), 5000), person("c")},
         {"b", "a", "c", "me"}},
        {"video first when speech ties", me, {person("a", 1), withVideo(person("b", 2))}, {"b", "a", "me"}},
        {"earlier join first at last", me, {person("late", 9), person("early", 3)}, {"early", "late", "me"}},
        {"screen share ahead of everything, its camera sorted too",
         me,
         {person("a", 1), sharing(withVideo(person("b", 2)))},
         {"b/screen", "b", "a", "me"}},
        {"the local screen share goes with the others",
         withVideo(sharing(me)),
         {person("a")},
         {"me/screen", "a", "me"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto tiles = kx::participantTracks(c.local, c.remotes);
        EXPECT_EQ(order(tiles), c.expected);
        // A person who shares a screen can own two tiles, as b does with "b/screen" and "b", so
        // the identity alone would not do as a key. The size stays the same after removeDuplicates
        // only if no key repeats.
        QStringList keys;
        for (const auto &t : tiles) keys << t.key;
        keys.removeDuplicates();
        EXPECT_EQ(keys.size(), tiles.size()) << "every tile has its own key";
    }
}

TEST(RoomPlan, AVideoTileHasItsTrackOnlyOnceReceived)
{
    Participant bob = person(QStringLiteral("bob"));
    bob.tracks << video(QStringLiteral("TR_cam"));
    bob.tracks[0].hasTrack = false;
    auto tiles = kx::participantTracks(std::nullopt, {bob});
    // Stops the test here if the count is wrong, since tiles[0] is read next. A camera whose track
    // has not arrived still gives a tile, just one without a track sid.
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_FALSE(tiles[0].videoTrackSid);
    EXPECT_FALSE(kx::tileShowsVideo(tiles[0]));
    bob.tracks[0].hasTrack = true;
    // The list passed in holds a copy of bob, so a change to his track shows only once the tiles
    // are built again.
    tiles = kx::participantTracks(std::nullopt, {bob});
    EXPECT_EQ(tiles[0].videoTrackSid, QStringLiteral("TR_cam"));
    EXPECT_TRUE(kx::tileShowsVideo(tiles[0]));
    bob.tracks[0].muted = true; // a muted camera shows the avatar
    EXPECT_FALSE(kx::tileShowsVideo(kx::participantTracks(std::nullopt, {bob})[0]));
}

TEST(RoomPlan, LayoutIsFocusForTwoTilesOrAScreenShareFirst)
{
    Participant me = person(QStringLiteral("me"));
    me.local = true;
    Participant sharer = person(QStringLiteral("s"));
    sharer.tracks << video(QStringLiteral("TR_s"), TrackSource::ScreenShare);
    struct Case {
        const char *name;
        QList<Participant> remotes;
        kx::RoomLayout expected;
    };
    // `me` counts in each row: one remote makes two people and Focus, two make three and Grid. The
    // last row has five people and gets Focus only through the shared screen.
    const std::vector<Case> cases = {
        {"alone", {}, kx::RoomLayout::Focus},
        {"two", {person("a")}, kx::RoomLayout::Focus},
        {"three", {person("a"), person("b")}, kx::RoomLayout::Grid},
        {"five and a screen share", {person("a"), person("b"), person("c"), sharer}, kx::RoomLayout::Focus},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kx::roomLayoutFor(kx::participantTracks(me, c.remotes)), c.expected);
    }
}

TEST(RoomPlan, GridTileSize)
{
    struct Case {
        int n;
        double w, h;
        double expectedW, expectedH;
    };
    // Four tiles make two columns and two rows, 1000 / 2 by 600 / 2; three tiles use the same grid
    // with one cell empty. Sixteen in 300 x 900 make four rows of 225, but the width is 300 / 3 =
    // 100 and not 300 / 4 = 75.
    const std::vector<Case> cases = {
        {4, 1000, 600, 500, 300},
        {9, 1000, 600, 1000.0 / 3, 200},
        {3, 1000, 600, 500, 300},
        // Narrow: at least a third of the width, even past w / c.
        {9, 600, 600, 200, 600.0 / 3},
        {16, 300, 900, 100, 225},
        {1, 1000, 600, 1000, 600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " tiles in " << c.w << "x" << c.h);
        const QSizeF s = kx::calculateTileSize(c.n, c.w, c.h);
        EXPECT_NEAR(s.width(), c.expectedW, 0.01);
        EXPECT_NEAR(s.height(), c.expectedH, 0.01);
    }
    // No area yet: no loop without end, whatever comes out.
    const QSizeF nan = kx::calculateTileSize(3, 0, 0);
    // NaN fails every ordered comparison, so it needs its own check beside >= 0. A negative width
    // is what this refuses.
    EXPECT_TRUE(std::isnan(nan.width()) || nan.width() >= 0);
}

TEST(RoomPlan, TheRoomClosesWhenTheLastOtherPersonOfATwoPersonCallLeaves)
{
    auto conversation = [](const char *type, int joiners) {
        kx::ConversationModel c;
        c.type = QString::fromLatin1(type);
        // Default joiners are enough, because these cases differ in how many there are and not in
        // who they are.
        for (int i = 0; i < joiners; ++i) c.joiners.append(kx::Joiner{});
        return c;
    };
    struct Case {
        const char *name;
        QString gone;
        int remotesLeft;
        kx::ConversationModel conversation;
        bool closes;
    };
    // The last three rows each change one thing in a row that closes: four joiners instead of two,
    // one remote still there, or the own identity as the one who left.
    const std::vector<Case> cases = {
        {"one-to-one, the other left", "bob", 0, conversation("p2p", 2), true},
        {"group of two, the other left", "bob", 0, conversation("group", 2), true},
        {"group of four, all others left", "bob", 0, conversation("group", 4), false},
        {"one-to-one, someone is still there", "bob", 1, conversation("p2p", 2), false},
        {"my other device left", "me", 0, conversation("p2p", 2), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kx::roomEndsWhenLeft(person(c.gone), QStringLiteral("me"), c.remotesLeft, c.conversation), c.closes);
    }
}

TEST(RoomPlan, FooterShowsNameOrIdentityAndTheStatusOfAudioAndEncryption)
{
    struct Case {
        const char *name;
        Participant participant;
        QString title;
        bool audio;
        bool encrypted;
    };
    Participant named = person(QStringLiteral("u1"));
    named.tracks << audio();
    Participant unnamed = person(QStringLiteral("u2"));
    unnamed.name.clear();
    unnamed.tracks << audio(true);
    Participant refused = person(QStringLiteral("u3"));
    // The track is present and not muted, so the refused subscription alone must make the audio
    // unavailable.
    refused.tracks << audio(false, SubscriptionState::NotAllowed);
    Participant secret = person(QStringLiteral("u4"));
    secret.tracks << video(QStringLiteral("TR_v"));
    // The video track is the only one here, so index 0 is the track that carries the flag.
    secret.tracks[0].encrypted = true;
    const std::vector<Case> cases = {
        {"named, talking", named, "U1", true, false},
        {"empty name shows the identity, muted", unnamed, "u2", false, false},
        {"not allowed to hear", refused, "U3", false, false},
        {"no audio; the video track tells the encryption", secret, "U4", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = kx::participantInfoOf(c.participant, false);
        EXPECT_EQ(info.title, c.title);
        EXPECT_EQ(info.audioAvailable, c.audio);
        EXPECT_EQ(info.encrypted, c.encrypted);
    }
}

} // namespace
} // namespace kxtest
