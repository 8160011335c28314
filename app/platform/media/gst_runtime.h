#pragma once
// GStreamer started once per process; what calls need of it.
#include <QString>

namespace kx::media {

// Initialises GStreamer on first use; false when it cannot start.
bool ensureGstreamer();
// The elements calls use that are missing here (empty when all are present).
QString missingElements();

} // namespace kx::media
