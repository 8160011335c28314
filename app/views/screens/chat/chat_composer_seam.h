#pragma once
// The one place the chat screen makes its composer: the screen decides
// whether there is one, this decides what it is.
class QWidget;

namespace kx {

class ChatBloc;
class MessageComposer;

MessageComposer *createChatComposer(ChatBloc &bloc, QWidget *parent);

} // namespace kx
