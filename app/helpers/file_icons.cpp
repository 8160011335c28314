/*
 * Chooses a file's picture by the ending of its path and returns it scaled for the screen. assetOf
 * walks a fixed table and falls back to the generic asset; pixmapOf loads that asset and keeps the
 * result in a static map for later calls.
 */
#include "helpers/file_icons.h"

#include "platform/asset_bundle.h"

#include <QHash>
#include <QImage>
#include <algorithm>
#include <utility>

namespace kx {
namespace {

// In the order they are tried: the first key the ending ends with wins.
const std::pair<const char *, const char *> kFileIconTable[] = {
    {"pdf", "assets/ic_file_pdf.png"}, {"png", "assets/ic_image.png"},      {"jpg", "assets/ic_image.png"},
    {"jpeg", "assets/ic_image.png"},   {"doc", "assets/ic_file_doc.png"},   {"docx", "assets/ic_file_docx.png"},
    {"xls", "assets/ic_file_xls.png"}, {"xlsx", "assets/ic_file_xlsx.png"}, {"csv", "assets/ic_file_csv.png"},
    {"txt", "assets/ic_file_txt.png"}, {"ppt", "assets/ic_file_ppt.png"},   {"pptx", "assets/ic_file_pptx.png"},
    {"zip", "assets/ic_file_zip.png"}, {"mp4", "assets/ic_file_mp4.png"},
};

} // namespace

QString FileIcons::assetOf(const QString &filePath)
{
    const int dot = filePath.lastIndexOf(QLatin1Char('.'));
    const int slash = std::max(filePath.lastIndexOf(QLatin1Char('/')), filePath.lastIndexOf(QLatin1Char('\\')));
    // A dot before the last separator belongs to a folder: in "v1.2/readme" the dot is at 2 and
    // the slash at 4, so the generic picture is used.
    if (dot < 0 || dot < slash) return QString::fromLatin1(kGenericAsset);
    const QString ending = filePath.mid(dot + 1);
    for (const auto &[key, asset] : kFileIconTable)
        if (ending.endsWith(QLatin1String(key))) return QString::fromLatin1(asset);
    return QString::fromLatin1(kGenericAsset);
}

QPixmap FileIcons::pixmapOf(const QString &filePath, int side, qreal devicePixelRatio)
{
    // A handful of small pictures, scaled once per size.
    static QHash<QString, QPixmap> scaled;
    const QString asset = assetOf(filePath);
    // Real pixels: a side of 24 at ratio 1.5 needs 36.
    const int pixels = qRound(side * devicePixelRatio);
    const QString key = asset + QLatin1Char('@') + QString::number(pixels);
    auto it = scaled.constFind(key);
    if (it != scaled.constEnd()) return *it;
    QImage image(AssetBundle::path(asset));
    QPixmap out;
    if (!image.isNull()) {
        out = QPixmap::fromImage(image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        out.setDevicePixelRatio(devicePixelRatio);
    }
    // An asset that fails to load is stored as a null pixmap too, so it is not read again on the
    // next call.
    scaled.insert(key, out);
    return out;
}

} // namespace kx
