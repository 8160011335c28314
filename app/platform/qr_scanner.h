#pragma once
// The camera QR scanner behind one interface: the desktop has none, tests
// use the fake that hands over codes as a camera would report them.
#include <QObject>
#include <QString>

namespace kx {

class QrScanner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether this device has a camera scanner at all.
    virtual bool isAvailable() const = 0;
    // The camera stops reporting codes until resumed.
    virtual void pause() = 0;
    virtual void resume() = 0;

Q_SIGNALS:
    // A code the camera read (the text as read, possibly empty).
    void codeScanned(const QString &text);
};

// No camera scanner on the desktop: nothing is read and nothing runs.
class DesktopQrScanner : public QrScanner {
    Q_OBJECT
public:
    using QrScanner::QrScanner;
    bool isAvailable() const override { return false; }
    void pause() override {}
    void resume() override {}
};

// A camera that reports the codes it is given while it runs.
class FakeQrScanner : public QrScanner {
    Q_OBJECT
public:
    using QrScanner::QrScanner;
    bool isAvailable() const override { return true; }
    void pause() override
    {
        ++pauses;
        running = false;
    }
    void resume() override
    {
        ++resumes;
        running = true;
    }
    // A code in front of the camera; false (nothing reported) while paused.
    bool show(const QString &text)
    {
        if (!running) return false;
        Q_EMIT codeScanned(text);
        return true;
    }

    bool running = false;
    int pauses = 0;
    int resumes = 0;
};

} // namespace kx
