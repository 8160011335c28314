#pragma once
// NFC tag reading behind one interface: the desktop has no reader, tests use
// the fake that presents tags. A tag is handed over as the platform reads
// it: whether it speaks NDEF and the bytes of its stored NDEF message.
#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace kx {

struct NfcTag {
    bool ndef = true;                  // false: the tag has no NDEF view
    std::optional<QByteArray> message; // the stored NDEF message; none when the tag holds none
};

class NfcService : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether this kind of device reads NFC at all (phones only).
    virtual bool isSupportedPlatform() const = 0;
    // Whether the device has NFC and it is switched on.
    virtual QCoro::Task<bool> isAvailable() = 0;
    // Tags are reported from now on, until stopPolling.
    virtual void startPolling() = 0;
    virtual void stopPolling() = 0;

Q_SIGNALS:
    void tagDiscovered(const kx::NfcTag &tag);
    void pollingError(const QString &message, const QString &details);
};

// No NFC on the desktop: never available, polling does nothing.
class DesktopNfcService : public NfcService {
    Q_OBJECT
public:
    using NfcService::NfcService;
    bool isSupportedPlatform() const override { return false; }
    QCoro::Task<bool> isAvailable() override;
    void startPolling() override {}
    void stopPolling() override {}
};

// A reader that presents the tags it is given while polling.
class FakeNfcService : public NfcService {
    Q_OBJECT
public:
    using NfcService::NfcService;
    bool isSupportedPlatform() const override { return true; }
    QCoro::Task<bool> isAvailable() override;
    void startPolling() override
    {
        polling = true;
        ++starts;
    }
    void stopPolling() override { polling = false; }
    // A tag held to the reader; false (nothing reported) while not polling.
    bool present(const NfcTag &tag)
    {
        if (!polling) return false;
        Q_EMIT tagDiscovered(tag);
        return true;
    }
    void fail(const QString &message, const QString &details) { Q_EMIT pollingError(message, details); }

    bool available = true;
    bool polling = false;
    int starts = 0;
};

} // namespace kx
