#pragma once
// The user's own code under the scanner: "My Kavendrix ID", the public id and
// the QR code of the own user object. The desktop shows only the large form.
#include <QWidget>

namespace kx {

class BottomContainer {
public:
    static constexpr int kWebCodeSize = 240;

    // A full-width white column, centred: the caption, the public id and the
    // own code at 240 pixels, without share or manage buttons.
    static QWidget *getQrCodeForWeb(QWidget *parent = nullptr);
};

} // namespace kx
