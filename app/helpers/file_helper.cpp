#include "helpers/file_helper.h"

#include <array>

namespace kx {

QString FileHelper::fileSize(qint64 bytes)
{
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
    static const std::array<const char *, 5> units{" KB", " MB", " GB", " TB", " PB"};
    qint64 unit = 1024;
    size_t i = 0;
    while (i + 1 < units.size() && bytes >= unit * 1024) {
        unit *= 1024;
        ++i;
    }
    // A whole number of the unit reads without decimals; anything else keeps
    // two, so 1.5 MB does not read as 2 MB.
    if (bytes % unit == 0) return QString::number(bytes / unit) + QLatin1String(units[i]);
    return QString::number(double(bytes) / double(unit), 'f', 2) + QLatin1String(units[i]);
}

} // namespace kx
