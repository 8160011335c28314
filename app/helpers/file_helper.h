#pragma once
// File sizes as screens show them, and the kind of a file by its name.
#include <QString>
#include <optional>

namespace kx {

class FileHelper {
public:
    // "512 B", "1 KB", "1.50 MB" ...: two decimals unless the size is a whole
    // number of its unit.
    static QString fileSize(qint64 bytes);

    // By the lower-cased ending: ".jpg", ".gif", ".png", ".jpeg", ".heic" or
    // ".mov" (a video ending counts as an image here). False for none or "".
    static bool isImage(const std::optional<QString> &path);
    // ".mp4", ".mov", ".wmv", ".flv", ".mkv" or ".avi". False for none or "".
    static bool isVideo(const std::optional<QString> &name);
};

} // namespace kx
