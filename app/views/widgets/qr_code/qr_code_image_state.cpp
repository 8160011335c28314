/*
 * Decides which text a QR image encodes and keeps share codes fresh. configure() calls start()
 * when its values change; start() builds a plain link at once and, in the share-code modes, also
 * spawns fetch(), whose answer replaces that link later. tick() counts down and calls start()
 * again at zero. m_generation ties these paths together: each start() raises it, and a fetch()
 * that wakes under another number drops its answer.
 */
#include "spawn.h"
#include "views/widgets/qr_code/qr_code_image_state.h"

#include "helpers/token_provider.h"
#include "models/object_model.h"
#include "models/qr_code_data.h"
#include "providers/api/chat_api.h"
#include "providers/api/general_api.h"
#include "root_zone.h"

#include <QPointer>
#include <QTimer>

namespace kx {
namespace {

constexpr int kTickMs = 1000;

QString shareCodeOf(const APIResult &result)
{
    // A failed call, a missing key and a value that is no string all come out empty, so fetch()
    // has one thing to test; trimming turns a code of blanks into a failure too.
    if (!result.success || !result.data.is_object()) return {};
    const auto it = result.data.find("ShareCode");
    if (it == result.data.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

} // namespace

QrCodeImageState::QrCodeImageState(TickSource ticks, QObject *parent)
    : QObject(parent)
{
    if (ticks == TickSource::OwnTimer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(kTickMs);
        connect(m_timer.get(), &QTimer::timeout, this, &QrCodeImageState::tick);
    }
}

// Defined here because the header only forward-declares QTimer, and unique_ptr needs the full type
// to delete it.
QrCodeImageState::~QrCodeImageState() = default;

bool QrCodeImageState::isShareCodeMode() const
{
    return m_mode == QrTypes::QrTypeConversationJoin || m_mode == QrTypes::QrTypeAccessCode;
}

bool QrCodeImageState::isSignInCode() const
{
    return m_linkType == QrTypes::QrTypeWebLogin || m_linkType == QrTypes::QrTypeWebLoginExternal
           || m_linkType == QrTypes::QrTypeTunnelLogin;
}

void QrCodeImageState::configure(const QString &id, const QString &linkType, const QString &shareCodeMode)
{
    const bool restart = id != m_id || linkType != m_linkType || shareCodeMode != m_mode;
    m_id = id;
    m_linkType = linkType;
    m_mode = shareCodeMode;
    if (restart) start();
}

void QrCodeImageState::start()
{
    // Raised before the early returns, so an answer still on its way for the previous id cannot
    // land on an emptied code.
    ++m_generation;
    m_countdown = kCountdownStart;
    m_loading = false;
    m_failed = false;
    if (isEmpty()) {
        stopTimer();
        m_link.clear();
        Q_EMIT changed();
        return;
    }
    // The sign-in code must carry the one-time token issued for it, never
    // the session's own token.
    const QString session = TokenProvider::current();
    if (isSignInCode() && !session.isEmpty() && m_id == session) {
        stopTimer();
        m_link.clear();
        m_failed = true;
        Q_EMIT changed();
        return;
    }
    m_link = QrCodeData::getQrCodeShareLink(m_id, m_linkType);
    if (!m_mode.isEmpty()) {
        if (isShareCodeMode()) {
            m_loading = true;
            Q_EMIT changed();
            kx::spawn(fetch(m_generation));
        } else if (m_mode == QrTypes::QrTypeObjectLink || m_mode == ObjectTypes::ChatTemplate) {
            m_link = QrCodeData::getQrCodeShareLink(m_id, QrTypes::QrTypeObjectLink);
        }
    }
    // The countdown runs on through a failed fetch as well, so reaching zero is also the automatic
    // next attempt.
    if (isShareCodeMode())
        startTimer();
    else
        stopTimer();
    Q_EMIT changed();
}

QCoro::Task<> QrCodeImageState::fetch(quint64 generation)
{
    // These locals live in the coroutine frame: the object can be deleted, or configure() can
    // change the members, while the request is out.
    QPointer<QrCodeImageState> self(this);
    const QString id = m_id;
    const QString linkType = m_linkType;
    const QString mode = m_mode;
    APIResult result;
    if (mode == QrTypes::QrTypeConversationJoin)
        result = co_await ChatAPI().conversationJoinCodeRequest(id);
    else
        result = co_await GeneralAPI::instance().accessGetShareCodeRequest(id, linkType);
    if (!self || generation != m_generation) co_return;
    const QString code = shareCodeOf(result);
    m_loading = false;
    if (code.isEmpty()) {
        // A plain link here would look like a join or access code and grant
        // nothing: show the failure instead and try again.
        m_failed = true;
        m_link.clear();
    } else {
        m_failed = false;
        m_link = QrCodeData::getQrCodeShareLink(code, mode);
    }
    Q_EMIT changed();
}

void QrCodeImageState::retry()
{
    if (m_loading) return;
    start();
}

void QrCodeImageState::tick()
{
    // With External ticks there is no QTimer to stop, so this flag alone decides whether a tick
    // counts.
    if (!m_timerRunning) return;
    // Tested before visibility: 90 falls to 0 in 90 on-screen ticks and the next tick restarts,
    // even if the image has just gone off screen.
    if (m_countdown == 0) {
        stopTimer();
        start();
        return;
    }
    if (!m_onScreen) return;
    --m_countdown;
    Q_EMIT changed();
}

void QrCodeImageState::startTimer()
{
    stopTimer();
    m_timerRunning = true;
    if (m_timer) m_timer->start();
}

void QrCodeImageState::stopTimer()
{
    m_timerRunning = false;
    if (m_timer) m_timer->stop();
}

} // namespace kx
