// A third-party client of the media server's protocol (its node SDK, with the
// SDK's own native WebRTC library): joins the room, publishes a tone, and
// counts the frames of the watched participant's tracks. One JSON object a
// line on stdout; the last one is the result. Run from the folder that holds
// its node_modules: node third_party_client.mjs URL TOKEN WATCHED_IDENTITY
import { createRequire } from 'node:module';

const require = createRequire(process.cwd() + '/');
const sdk = require('@livekit/rtc-node');
const { Room, RoomEvent, AudioSource, LocalAudioTrack, TrackPublishOptions, TrackSource, AudioFrame, AudioStream,
        VideoStream, TrackKind } = sdk;

const [url, token, watched] = process.argv.slice(2);
const say = (o) => console.log(JSON.stringify(o));
const seen = { audioFrames: 0, videoFrames: 0, tracks: [] };
const deadline = Date.now() + 30000;

const room = new Room();
room.on(RoomEvent.TrackSubscribed, (track, publication, participant) => {
  if (participant.identity !== watched) return;
  const video = track.kind === TrackKind.KIND_VIDEO;
  seen.tracks.push({ sid: publication.sid, kind: video ? 'video' : 'audio' });
  say({ event: 'subscribed', sid: publication.sid, kind: video ? 'video' : 'audio' });
  const stream = video ? new VideoStream(track) : new AudioStream(track);
  (async () => {
    for await (const _ of stream) {
      if (video) seen.videoFrames++;
      else seen.audioFrames++;
    }
  })().catch((e) => say({ event: 'stream-error', message: String(e) }));
});

try {
  // Two connections (publisher and subscriber), as our client uses them.
  await room.connect(url, token, { autoSubscribe: true, dynacast: false, singlePeerConnection: false });
  say({ event: 'joined', others: [...room.remoteParticipants.values()].map((p) => p.identity) });
  const source = new AudioSource(48000, 1);
  const track = LocalAudioTrack.createAudioTrack('tone', source);
  const options = new TrackPublishOptions();
  options.source = TrackSource.SOURCE_MICROPHONE;
  await room.localParticipant.publishTrack(track, options);
  say({ event: 'published' });
  // 10 ms frames of a 440 Hz tone until the watched media came (and a little more) or time ran out.
  let phase = 0;
  let after = 0;
  while (Date.now() < deadline && after < 300) {
    const samples = new Int16Array(480);
    for (let i = 0; i < samples.length; ++i, ++phase) samples[i] = Math.round(8000 * Math.sin((2 * Math.PI * 440 * phase) / 48000));
    await source.captureFrame(new AudioFrame(samples, 48000, 1, 480));
    if (seen.videoFrames >= 10 && seen.audioFrames >= 10) ++after;
  }
  say({ event: 'result', ...seen });
  await room.disconnect();
  process.exit(seen.videoFrames >= 10 ? 0 : 2);
} catch (e) {
  say({ event: 'error', message: String((e && e.message) || e) });
  await room.disconnect().catch(() => {});
  process.exit(1);
}
