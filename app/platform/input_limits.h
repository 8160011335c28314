#pragma once
// Every cap and time limit on what comes from outside (the server, the store,
// the server's configuration), in one place. Each is far above what a real
// answer reaches; beyond it the input is refused, never held or walked.
#include <QtGlobal>

namespace kx::limits {

// --- JSON (frames, REST answers, stored boxes, the server configuration) ---
// Nesting of objects and lists; deeper input is malformed. Everything that
// walks a document (copying, comparing, masking, logging) recurses at most this deep.
inline constexpr int kJsonMaxDepth = 128;
// Keys of one object; more is malformed. Insertion into the ordered map is
// linear per key, so this also bounds the cost of reading one object.
inline constexpr int kJsonMaxKeysPerObject = 10000;

// --- the store's records ---
// What the store holds is outside JSON read under the limits above, with the
// keys the app adds and the levels it wraps around it (a message's status, a
// conversation holding its last message): all of it must read back. So a
// stored map may have any number of keys (reading one is linear), and only
// nesting no record reaches is refused, which bounds the reader's recursion.
inline constexpr int kStoredJsonMaxDepth = 2 * kJsonMaxDepth;

// --- WebSocket ---
// One incoming message (all its fragments) and one frame; beyond them the
// socket is closed with 1009 and the channel reconnects. A message is parsed
// on the UI thread (about 20 ms a megabyte): this keeps the longest within
// 50 ms.
inline constexpr qint64 kWsMaxIncomingMessageBytes = 1536 * 1024;
inline constexpr qint64 kWsMaxIncomingFrameBytes = 1536 * 1024;
// From open() to the answered upgrade; then the socket is cut and the
// channel's reset path runs.
inline constexpr int kWsHandshakeTimeoutMs = 15000;
// Reconnect back-off after consecutive failed attempts: the first retry keeps
// the channel's own delay, each further one doubles it, up to this.
inline constexpr int kWsReconnectMaxDelayMs = 30000;

// --- chat messages ---
// One text of a message ("Body", "Description", "Html"), in bytes as
// received: some 130,000 characters, more than any chat message needs. A
// message with a longer one is read without it, from the socket, REST
// answers and the store alike, and shows that it is too long. A text within
// it fits in one WebSocket message however it is escaped (at most six bytes
// a byte), so the socket takes every message the other paths take.
inline constexpr qint64 kMessageTextMaxBytes = 128 * 1024;
static_assert(6 * kMessageTextMaxBytes + 256 * 1024 <= kWsMaxIncomingMessageBytes);

// --- REST ---
// One answer body, whatever its status. File downloads stream to disk and
// are not read through this path.
inline constexpr qint64 kRestMaxAnswerBytes = 32 * 1024 * 1024;
// A request that sees no byte going either way for this long is abandoned.
inline constexpr int kRestIdleTimeoutMs = 30000;
// A request whose answer is not complete this long after its last byte went
// out is abandoned, however steadily the answer trickles in. Real answers take
// seconds; a whole answer at the cap above still arrives in time at about
// 1.5 Mbit/s. Counted from the end of the request's own body, so an upload
// that keeps moving is never cut for taking long.
inline constexpr int kRestTotalDeadlineMs = 180000;
// How much of a failed answer's body goes into its error text.
inline constexpr int kRestErrorBodyChars = 2000;

// --- server configuration intervals (seconds) ---
inline constexpr int kPingIntervalMinSeconds = 5;
inline constexpr int kPingIntervalMaxSeconds = 3600;
inline constexpr int kSendLocationIntervalMinSeconds = 1;
inline constexpr int kSendLocationIntervalMaxSeconds = 24 * 3600;

// --- calls (media server) ---
// One signalling message (a session description is a few kB); beyond it the
// socket is closed and the room ends with an error.
inline constexpr qint64 kSignalMaxMessageBytes = 1024 * 1024;
// One session description or ICE candidate text inside a message.
inline constexpr int kSdpMaxBytes = 256 * 1024;
inline constexpr int kIceCandidateMaxBytes = 4096;
// One data packet on a data channel (what the server relays at most); larger
// ones are dropped on receipt and refused on sending.
inline constexpr int kDataPacketMaxBytes = 64 * 1024;
// Participants and tracks the room keeps; a server naming more is refused.
inline constexpr int kRoomMaxParticipants = 500;
inline constexpr int kParticipantMaxTracks = 32;
// From opening the signal socket to the join answer.
inline constexpr int kMediaJoinTimeoutMs = 15000;
// Ping interval and timeout the server may ask for (seconds).
inline constexpr int kMediaPingMinSeconds = 1;
inline constexpr int kMediaPingMaxSeconds = 300;

} // namespace kx::limits
