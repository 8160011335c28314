/*
 * Turns texts read by the scanner into handled scans. A read pauses the camera and starts the
 * debounce; then scanQRCode hands the text back or awaits the dispatcher, which yields an object,
 * a callback message or neither. Objects go on to scanToAction and its dialog. After an error or a
 * dismissed dialog, loading is cleared and the camera resumed. The screen can go during a wait, so
 * the coroutines hold a guarded pointer to the controller and check it before touching members
 * again.
 */
#include "views/screens/codes/qr_scan_controller.h"

#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "helpers/debounce_timer.h"
#include "helpers/qr_code_helper.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "models/qr_code_data.h"
#include "platform/qr_scanner.h"
#include "spawn.h"
#include "views/screens/codes/qr_code_object_dialog.h"

namespace kx {

QrScanController::QrScanController(QrScanner &scanner, bool resultMode, QWidget *context, QObject *parent)
    : QObject(parent)
    , m_scanner(&scanner)
    , m_context(context)
    , m_resultMode(resultMode)
    , m_debounce(new DebounceTimer(kScanDebounceMs, this))
{}

QrScanController::~QrScanController() { dispose(); }

void QrScanController::start()
{
    if (!m_scanner) return;
    resume();
    // Connected once only: a second start() would otherwise deliver each code twice.
    if (!m_codes) m_codes = connect(m_scanner, &QrScanner::codeScanned, this, &QrScanController::codeRead);
}

void QrScanController::scanAgain()
{
    pause();
    resume();
}

void QrScanController::dispose()
{
    m_debounce->dispose();
    disconnect(m_codes);
    m_codes = {};
}

void QrScanController::codeRead(const QString &text)
{
    // Pausing comes before the delay, so a code held in view does not keep restarting it.
    pause();
    QPointer<QrScanController> self(this);
    m_debounce->run([self, text] {
        if (self) spawn(self, self->scanQRCode(text));
    });
}

void QrScanController::setLoading(bool loading)
{
    if (m_loading == loading) return;
    m_loading = loading;
    Q_EMIT loadingChanged(loading);
}

void QrScanController::pause()
{
    if (m_scanner) m_scanner->pause();
}

void QrScanController::resume()
{
    if (m_scanner) m_scanner->resume();
}

QCoro::Task<> QrScanController::scanQRCode(QString text)
{
    if (text.isEmpty()) co_return;
    QPointer<QrScanController> self(this);
    setLoading(true);
    if (m_resultMode) {
        Q_EMIT closeRequested(text);
        co_return;
    }
    // Whether the dispatcher answered through a callback.
    auto answered = std::make_shared<bool>(false);
    try {
        // Both callbacks hold the guarded pointer and the shared flag by value, so they stay valid
        // even if called after this coroutine has ended.
        auto onSuccess = [self, answered](const QString &message) {
            *answered = true;
            if (!self) return;
            AlertHelper::showSuccess(KxLocalization::trans(self->m_context, message));
            self->setLoading(false);
            self->resume();
            // Emitted last, because a receiver may tear the screen down and nothing of the
            // controller is used afterwards.
            Q_EMIT self->closeRequested(QVariant());
        };
        auto onError = [self, answered](const QString &message) {
            *answered = true;
            if (!self) return;
            AlertHelper::showError(KxLocalization::trans(self->m_context, message));
            self->setLoading(false);
            self->resume();
        };
        const std::shared_ptr<ObjectModel> object =
            co_await QrCodeHelper::instance().processQrCode(text, m_context, onSuccess, onError);
        if (!self) co_return;
        const QrCodeData data = QrCodeData::decode(text);
        if (object) {
            co_await scanToAction(data, object);
            co_return;
        }
        // The optional codeType wins where the code has one; type decides only without it.
        if (data.codeType.value_or(data.type) == QrTypes::QrTypeWebLoginExternal) Q_EMIT closeRequested(QVariant());
        // Handled without an answer (a sign-in declined in the dispatcher's
        // own question, a screen put in place of this one): nothing is
        // pending any more, so the camera must not stay paused.
        if (!*answered) setLoading(false);
    } catch (const std::exception &e) {
        if (!self) co_return;
        AlertHelper::showError(KxLocalization::trans(m_context, QString::fromUtf8(e.what())));
        setLoading(false);
        resume();
    }
    if (!self) co_return;
    // Covers the unanswered case, where loading was cleared just above; after a callback or an
    // exception it merely repeats their resume.
    if (!m_loading) resume();
}

QCoro::Task<> QrScanController::scanToAction(QrCodeData data, std::shared_ptr<ObjectModel> object)
{
    QPointer<QrScanController> self(this);
    pause();
    const bool tunnel = data.codeType.value_or(data.type) == QrTypes::QrTypeTunnelLogin;
    const std::optional<bool> answer = co_await QrCodeObjectDialog::show(m_context, data, object, tunnel);
    if (!self) co_return;
    // A refusal and no answer at all are treated alike: both fall through to scanning again.
    if (answer.value_or(false)) {
        if (tunnel) {
            Q_EMIT closeRequested(QVariant());
        } else {
            // Started without waiting, so this coroutine ends while the object is still being
            // opened.
            spawn(DataHelper::navigateToViewObjectModel(m_context, object, true));
        }
        co_return;
    }
    setLoading(false);
    resume();
}

} // namespace kx
