#pragma once
// The QR code picture: libqrencode's module matrix (error correction L,
// version chosen by the encoder for the text) painted as square modules,
// with the app icon in the middle at one fifth of the side.
#include <QColor>
#include <QImage>
#include <QString>
#include <vector>

class QPainter;
class QRectF;

namespace kx {

struct QrMatrix {
    int width = 0;          // modules per side; 0 when the text could not be encoded
    std::vector<bool> dark; // row-major, width * width
    bool isDark(int x, int y) const { return dark[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    bool isNull() const { return width == 0; }
};

class QrCodePainter {
public:
    // Texts longer than this are not encoded (a share link is far shorter).
    static constexpr int kMaxTextBytes = 1024;
    // Light modules kept around the code so that scanners find its edge.
    static constexpr int kQuietModules = 2;
    // Dark modules: black at 87 % opacity.
    static const QColor moduleColor;

    static QrMatrix encode(const QString &text);
    // Paints `matrix` into `target` on a white plate, with `icon` (may be
    // null) centred at one fifth of the side.
    static void paint(QPainter &painter, const QRectF &target, const QrMatrix &matrix, const QImage &icon);
    // The whole picture as an image of side `side` device pixels.
    static QImage render(const QString &text, int side, const QImage &icon);
    // The app icon from the assets, decoded once; null when missing.
    static const QImage &appIcon();
};

} // namespace kx
