#pragma once
// Connects the WebSocket channel and the store to the services that serve
// them: the message and conversation caches open with the per-user boxes,
// the channel drains and stores through the message cache, and its bulk
// sends and re-uploads go through the REST endpoints. Once per process.
namespace kx {

void installServerLink();

} // namespace kx
