#pragma once
// The ringing tone through QtMultimedia; built apart from the rest of the app
// (with the other multimedia users) so their flags stay out of it.
#include "platform/ringtone.h"

namespace kx {

std::shared_ptr<Ringtones> makeQtRingtones();

} // namespace kx
