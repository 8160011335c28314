#pragma once
// What the QR screen does with the codes its camera reads: each read pauses
// the camera and is handled 100 ms after the last one. A code goes to the
// app's QR dispatcher (or, in result mode, straight back to the caller); an
// object it names is offered in the QR object dialog. Loading is set while a
// code is handled; the camera resumes once it is clear.
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <memory>

class QWidget;

namespace kx {

class DebounceTimer;
class ObjectModel;
class QrCodeData;
class QrScanner;

class QrScanController : public QObject {
    Q_OBJECT
public:
    static constexpr int kScanDebounceMs = 100;

    // `context`: the screen; dialogs, toasts and opened objects go over it.
    QrScanController(QrScanner &scanner, bool resultMode, QWidget *context, QObject *parent = nullptr);
    ~QrScanController() override;

    bool resultMode() const { return m_resultMode; }
    bool loading() const { return m_loading; }

    // The camera view is up: resume it and take its codes.
    void start();
    // A tap on the camera view, or "scan again": pause, then resume.
    void scanAgain();
    // The scan handling of one text (also a picked image's code).
    QCoro::Task<> scanQRCode(QString text);
    // The screen goes: the pending code is dropped, no further code is taken.
    void dispose();

Q_SIGNALS:
    void loadingChanged(bool loading);
    // The screen closes; in result mode with the scanned text.
    void closeRequested(const QVariant &result);

private:
    void codeRead(const QString &text);
    void setLoading(bool loading);
    void pause();
    void resume();
    QCoro::Task<> scanToAction(QrCodeData data, std::shared_ptr<ObjectModel> object);

    QPointer<QrScanner> m_scanner;
    QPointer<QWidget> m_context;
    bool m_resultMode;
    bool m_loading = false;
    DebounceTimer *m_debounce;
    QMetaObject::Connection m_codes;
};

} // namespace kx
