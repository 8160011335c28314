#pragma once
// Connects the WebSocket channel and the store to the services that serve
// them: the application, image, message, conversation and reaction caches
// open with the per-user boxes, the channel drains and stores through the
// message cache, and its bulk sends and re-uploads go through the REST
// endpoints. Also puts the sign-in identity behind the system keyring and
// gives the app shell the application service's entries. Once per process.
namespace kx {

void installServerLink();

} // namespace kx
