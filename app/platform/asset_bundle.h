#pragma once
// Files shipped with the app in its data folder (data/assets/...).
#include <QString>

namespace kx {

class AssetBundle {
public:
    // The data folder: the one the engine handed to the app, else the folder
    // holding the app library (the build's data/ folder in tests).
    static QString dataPath();
    static void setDataPath(const QString &path);

    // Absolute path of a file given relative to the data folder
    // ("assets/locale/en.json").
    static QString path(const QString &relative);
    static bool exists(const QString &relative);
    // Whole file as UTF-8 text; throws KxException when it cannot be read.
    static QString loadString(const QString &relative);

    static void reset();
};

} // namespace kx
