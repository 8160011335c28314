/*
 * Turns a text into a QR picture. render() creates the image, then hands the matrix from encode()
 * to paint(), which can also draw straight into a caller's painter and restores its state
 * afterwards. An empty, overlong or unencodable text gives a null matrix, and paint() then leaves
 * a bare white plate without the icon.
 */
#include "views/widgets/qr_code/qr_code_painter.h"

#include "platform/asset_bundle.h"

#include <QPainter>
#include <cmath>
#include <QSvgRenderer>
#include <qrencode.h>

namespace kx {

const QColor QrCodePainter::moduleColor = QColor::fromRgbF(0, 0, 0, 0.87f);

QrMatrix QrCodePainter::encode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty() || utf8.size() > kMaxTextBytes) return {};
    // Version 0 lets the encoder pick the smallest size that fits, and the final 1 keeps upper and
    // lower case apart, which links depend on.
    QRcode *code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) return {};
    QrMatrix m;
    m.width = code->width;
    m.dark.resize(std::size_t(code->width) * std::size_t(code->width));
    // The other bits of each libqrencode byte describe the module's role; only the lowest one says
    // dark.
    for (std::size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return m;
}

void QrCodePainter::paint(QPainter &painter, const QRectF &target, const QrMatrix &matrix, const QImage &icon)
{
    painter.save();
    painter.fillRect(target, Qt::white);
    if (!matrix.isNull()) {
        const int modules = matrix.width + 2 * kQuietModules;
        // For a 250 by 250 target and 21 modules: 21 + 4 = 25 across, unit 10, and the origin lies
        // 125 - 105 = 20 in from each edge, which is the two quiet modules.
        const qreal unit = std::min(target.width(), target.height()) / modules;
        const QPointF origin = target.center() - QPointF(unit * matrix.width / 2.0, unit * matrix.width / 2.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(moduleColor);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (int y = 0; y < matrix.width; ++y) {
            for (int x = 0; x < matrix.width; ++x) {
                if (!matrix.isDark(x, y)) continue;
                // Edges rounded outwards so neighbouring modules leave no seams.
                const QPointF a = origin + QPointF(x * unit, y * unit);
                const QPointF b = origin + QPointF((x + 1) * unit, (y + 1) * unit);
                painter.drawRect(
                    QRectF(QPointF(std::floor(a.x()), std::floor(a.y())), QPointF(std::ceil(b.x()), std::ceil(b.y()))));
            }
        }
        if (!icon.isNull()) {
            const qreal side = std::min(target.width(), target.height()) / 5.0;
            const QRectF box(target.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(box, icon);
        }
    }
    painter.restore();
}

QImage QrCodePainter::render(const QString &text, int side, const QImage &icon)
{
    // At least one pixel, since QPainter cannot paint on a null image.
    QImage image(std::max(1, side), std::max(1, side), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    paint(p, QRectF(image.rect()), encode(text), icon);
    return image;
}

const QImage &QrCodePainter::appIcon()
{
    // A failed load is kept too: the null image then stays for the rest of the run.
    static const QImage icon = [] {
        // Rendered once, large enough for the biggest code on a 2x screen.
        constexpr int kIconPixels = 128;
        QImage image;
        QSvgRenderer svg(AssetBundle::path(QStringLiteral("assets/logo.svg")));
        if (!svg.isValid()) return image;
        QSize size = svg.defaultSize();
        if (size.isEmpty()) return image;
        // A 64 by 32 logo becomes 128 by 64 and sits 32 down between transparent bands, so paint()
        // can fit the square image into its square box undistorted.
        size.scale(kIconPixels, kIconPixels, Qt::KeepAspectRatio);
        image = QImage(kIconPixels, kIconPixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        const QRect box(QPoint((kIconPixels - size.width()) / 2, (kIconPixels - size.height()) / 2), size);
        svg.render(&p, QRectF(box));
        return image;
    }();
    return icon;
}

} // namespace kx
