/*
 * Creates the chat's composer on the heap, handing it the bloc and parent.
 */
#include "views/screens/chat/chat_composer_seam.h"

#include "views/widgets/composer/message_composer.h"

namespace kx {

MessageComposer *createChatComposer(ChatBloc &bloc, QWidget *parent) { return new MessageComposer(bloc, parent); }

} // namespace kx
