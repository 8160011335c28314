#pragma once
// The QR screen ("/qrcode"). Where the device has a camera scanner, the codes
// it reads are handled by QrScanController; the desktop has none, so the
// screen shows the user's own code only, in the frame titled "QrCode".
// QRCodeScreen::scan shows the same as a dialog that returns a scanned text.
#include "views/framed_screen.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace kx {

class QrScanController;

class QRCodeScreen : public FramedScreen {
    Q_OBJECT
public:
    static constexpr const char *kRouteName = "/qrcode";

    explicit QRCodeScreen(QWidget *parent = nullptr);
    ~QRCodeScreen() override;

    // The scan handling; nullptr where there is no camera scanner.
    QrScanController *controller() const { return m_controller; }
    QWidget *ownCode() const { return m_ownCode; }

    // The one-shot scanner: the text of the first code read, none when
    // closed by back or Escape (always none on the desktop).
    static QCoro::Task<std::optional<QString>> scan(QWidget *context);

    // Its route left the stack: the camera's codes are no longer taken.
    void routeClosed(const RoutePtr &route, bool last) override;

protected:
    void retranslate() override;

private:
    void close(const QVariant &result);

    QrScanController *m_controller = nullptr;
    QWidget *m_ownCode;
};

} // namespace kx
