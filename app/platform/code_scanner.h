#pragma once
// Reading a text from an NFC tag or a QR code. Neither reader exists on the
// desktop: its scanner reads nothing (NFC says so in a warning); tests script
// a fake.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace kx {

class CodeScanner {
public:
    enum class Kind { Nfc, Qr };

    virtual ~CodeScanner();
    // The text read, none when nothing was read.
    virtual QCoro::Task<std::optional<QString>> scan(QWidget *context, Kind kind) = 0;

    static CodeScanner &instance();
    static void setInstance(std::shared_ptr<CodeScanner> scanner);
    static void reset(); // back to the desktop implementation
};

class DesktopCodeScanner : public CodeScanner {
public:
    // "Your device doesn't support NFC or your NFC is not active"
    static const QString kNfcUnavailable;
    QCoro::Task<std::optional<QString>> scan(QWidget *context, Kind kind) override;
};

// Answers each call with the next scripted answer (none when none is left)
// and records the kinds asked.
class FakeCodeScanner : public CodeScanner {
public:
    QList<std::optional<QString>> answers;
    QList<Kind> asked;
    QCoro::Task<std::optional<QString>> scan(QWidget *context, Kind kind) override;
};

} // namespace kx
