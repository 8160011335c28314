#pragma once
// The channel's log lines. Everything goes through the app's masking logger.
#include "platform/json_fwd.h"

#include <QString>

namespace kx::wslog {

void info(const QString &line);
void info(const Json &map); // secrets masked; a long map is cut
void severe(const QString &line);
// An incoming frame at FINE: masked first, then cut when it is long, so a
// cut never leaves part of a secret in clear.
void frame(const QString &text);
// A dropped frame at SEVERE, in one line: `why`, then the frame masked and cut.
void dropped(const QString &why, const QString &text);

} // namespace kx::wslog
