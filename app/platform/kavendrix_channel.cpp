/*
 * Gives the channel interface's virtual destructor its one out-of-line definition.
 */
#include "platform/kavendrix_channel.h"

namespace kx {

KavendrixChannel::~KavendrixChannel() = default;

} // namespace kx
