#pragma once
// The picture of a file by the ending of its path, as written: "report.pdf"
// is a PDF, "REPORT.PDF" a plain file.
#include <QPixmap>
#include <QString>

namespace kx {

class FileIcons {
public:
    static constexpr const char *kGenericAsset = "assets/ic_file.png";

    // The asset of `filePath` ("assets/ic_file_pdf.png" ...), the generic one
    // when no ending of the table matches.
    static QString assetOf(const QString &filePath);
    // That picture at `side` x `side` device-independent pixels.
    static QPixmap pixmapOf(const QString &filePath, int side, qreal devicePixelRatio = 1.0);
};

} // namespace kx
