#pragma once
// The channel's log lines, in one place so every line goes through the app's
// masking logger.
#include "platform/json.h"

#include <QString>

namespace kx::wslog {

void info(const QString &line);
void info(const Json &map);      // masked
void fine(const QString &line);  // masked as text
void severe(const QString &line);

} // namespace kx::wslog
