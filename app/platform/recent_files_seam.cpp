/*
 * Runs the device pick at once and hands back its answer, ignoring the window and both flags.
 */
#include "platform/recent_files_seam.h"

namespace kx {

RecentFilesSeam::~RecentFilesSeam() = default;

QCoro::Task<std::optional<QList<FilePickInfo>>> RecentFilesSeam::choose(QWidget *, bool, bool, DeviceAction fromDevice)
{
    co_return co_await fromDevice();
}

} // namespace kx
