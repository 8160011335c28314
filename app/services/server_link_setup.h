#pragma once
// Connects the WebSocket channel and the store to the services that serve
// them: the application, image, message, conversation and reaction caches
// open with the per-user boxes, the channel drains and stores through the
// message cache, and its bulk sends and re-uploads go through the REST
// endpoints. Also puts the sign-in identity behind the system keyring and
// gives the app shell the application service's entries. Once per process.
namespace kx {

class WsChannelDelegate;

void installServerLink();
// The object cache's part of it: its boxes, the records' lookup and the
// conversation cache's object loads (also called by installServerLink).
void installObjectCache();
// The channel's delegate: the message caches, asking the object cache
// about objects and the chat list.
WsChannelDelegate &cacheDelegate();

} // namespace kx
