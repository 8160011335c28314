/*
 * Turns NFC tags into links and hands them on, keeping a status text and a loading flag for the
 * view. start asks the service, connects to it and polls; handleTag parses a tag and passes its
 * links to onProcessData, which in result mode asks to be closed and otherwise spawns dispatch.
 * m_loading shuts out new tags until the dispatcher's callbacks or dispatch itself clear it, and
 * m_closing shuts them out for good.
 */
#include "views/screens/codes/nfc_reader.h"

#include "helpers/data_helper.h"
#include "helpers/ndef_parser.h"
#include "helpers/qr_code_helper.h"
#include "models/object_model.h"
#include "platform/clock.h"
#include "platform/nfc_service.h"
#include "spawn.h"

namespace kx {

NfcReader::NfcReader(NfcService &service, bool resultMode, QWidget *context, QObject *parent)
    : QObject(parent)
    , m_service(&service)
    , m_context(context)
    , m_resultMode(resultMode)
{}

NfcReader::~NfcReader() { stop(); }

QCoro::Task<> NfcReader::start()
{
    if (!m_service || !m_service->isSupportedPlatform()) co_return;
    QPointer<NfcReader> self(this);
    setLoading(true);
    const bool available = co_await m_service->isAvailable();
    if (!self || !m_service) co_return;
    m_available = available;
    if (available) {
        connect(m_service, &NfcService::tagDiscovered, this, &NfcReader::handleTag, Qt::UniqueConnection);
        connect(m_service, &NfcService::pollingError, this, [this](const QString &message, const QString &details) {
            setStatus(QStringLiteral("NfcError: ") + message + QStringLiteral(" - ") + details);
        });
        m_service->startPolling();
        // Loading stays on for this second, so handleTag drops tags that turn up right after
        // polling starts.
        const bool passed = co_await delay(std::chrono::milliseconds(kStartSettleMs), this);
        if (!passed || !self) co_return;
    }
    setLoading(false);
    Q_EMIT changed();
}

void NfcReader::stop()
{
    if (!m_service) return;
    disconnect(m_service, nullptr, this, nullptr);
    // m_available is set just before polling starts, so a reader that has not begun polling leaves
    // the service's polling alone.
    if (m_available) m_service->stopPolling();
}

void NfcReader::handleTag(const NfcTag &tag)
{
    setStatus(std::nullopt);
    // Checked once per tag, before its links: the first link sets m_loading, yet outside result
    // mode a tag with three links gets all three dispatched.
    if (m_loading || m_closing) return;
    const NdefTagRead read = NdefParser::readTag(tag);
    for (const QString &uri : read.uris) {
        onProcessData(uri);
        if (m_closing) return;
    }
    if (read.error) {
        setStatus(QStringLiteral("Exception: ") + NdefParser::errorText(*read.error));
        setLoading(false);
    }
}

void NfcReader::onProcessData(const QString &uri)
{
    setStatus(QStringLiteral("Processing"));
    setLoading(true);
    if (m_resultMode) {
        // Only the first link is handed back.
        m_closing = true;
        Q_EMIT closeRequested(uri);
        return;
    }
    spawn(this, dispatch(uri));
}

QCoro::Task<> NfcReader::dispatch(QString uri)
{
    QPointer<NfcReader> self(this);
    // Shared with both callbacks, which may be kept longer than this coroutine's frame.
    auto answered = std::make_shared<bool>(false);
    auto onSuccess = [self, answered](const QString &message) {
        *answered = true;
        if (!self) return;
        self->setStatus(message);
        if (self->m_loading) self->setLoading(false);
    };
    auto onError = [self, answered](const QString &message) {
        *answered = true;
        if (!self) return;
        self->setStatus(message);
        self->setLoading(false);
    };
    const ObjectModelPtr object = co_await QrCodeHelper::instance().processQrCode(uri, m_context, onSuccess, onError);
    if (!self) co_return;
    // Handled without a word (a sign-in declined in the dispatcher's own
    // question): the reader must not go on ignoring every tag.
    if (!object && !*answered) {
        setStatus(std::nullopt);
        setLoading(false);
    }
    // A screen that is gone or hidden by now is not navigated away from.
    if (!object || !m_context || !m_context->isVisible()) co_return;
    spawn(DataHelper::navigateToViewObjectModel(m_context, object, true));
}

void NfcReader::setStatus(std::optional<QString> status)
{
    if (m_status == status) return;
    m_status = std::move(status);
    Q_EMIT changed();
}

void NfcReader::setLoading(bool loading)
{
    if (m_loading == loading) return;
    m_loading = loading;
    Q_EMIT changed();
}

} // namespace kx
