#pragma once
// File sizes as screens show them.
#include <QString>

namespace kx {

class FileHelper {
public:
    // "512 B", "1 KB", "1.50 MB" ...: two decimals unless the size is a whole
    // number of its unit.
    static QString fileSize(qint64 bytes);
};

} // namespace kx
