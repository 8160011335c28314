/*
 * Turns app links into payloads and opens the objects they name. handleDynamicLinks first asks the
 * link service for the link that started the app, then connects to the stream of later ones; both
 * ways end in handleLinkData, which decodes the link, lets QrCodeHelper find the object and
 * navigates to it. The single instance holds the flag that keeps the stream from being connected
 * twice.
 */
#include "services/dynamic_links.h"

#include "helpers/alert_helper.h"
#include "helpers/data_helper.h"
#include "helpers/qr_code_helper.h"
#include "locale/kx_localization.h"
#include "models/object_model.h"
#include "models/qr_code_data.h"
#include "platform/link_service.h"
#include "platform/logger.h"
#include "registry.h"
#include "spawn.h"

#include <QPointer>
#include <QUrlQuery>

namespace kx {
namespace {

std::unique_ptr<DynamicLinks> &dynamicLinksSlot()
{
    static std::unique_ptr<DynamicLinks> slot;
    return slot;
}

constexpr int kDynamicLinksFine = 2;
constexpr int kDynamicLinksSevere = 3;

} // namespace

DynamicLinks &DynamicLinks::instance()
{
    auto &slot = dynamicLinksSlot();
    if (!slot) slot.reset(new DynamicLinks);
    return *slot;
}

// Destroying the instance also cuts its connections to the link service, because it is their
// context object; the next instance() starts with m_listening false.
void DynamicLinks::reset() { dynamicLinksSlot().reset(); }

std::optional<QrCodeData> DynamicLinks::payloadOf(const QUrl &link)
{
    const QUrlQuery query(link);
    if (query.isEmpty()) return std::nullopt;
    // A key that is present wins even when its value is empty; the fallback is used only when the
    // key is absent. From "?id=7&type=3" the payload gets 7 and 3.
    auto first = [&query](const QString &key, const QString &fallback) {
        if (query.hasQueryItem(key)) return query.queryItemValue(key, QUrl::FullyDecoded);
        if (query.hasQueryItem(fallback)) return query.queryItemValue(fallback, QUrl::FullyDecoded);
        return QString();
    };
    return QrCodeData(first(QStringLiteral("objectid"), QStringLiteral("id")),
                      first(QStringLiteral("objecttypeid"), QStringLiteral("type")), QString());
}

QCoro::Task<> DynamicLinks::handleDynamicLinks()
{
    // The instance or the service may be destroyed while the initial link is awaited, so both are
    // watched and tested before they are used again.
    QPointer<DynamicLinks> self(this);
    try {
        LinkService &service = Registry::instance().linkService();
        QPointer<LinkService> guard(&service);
        const std::optional<QUrl> link = co_await service.getInitialLink();
        if (!self) co_return;
        spawn(this, handleLinkData(link));
        // Connecting again at a later start would open each link once per connection.
        if (!m_listening && guard) {
            service.listen();
            connect(&service, &LinkService::linkReceived, this,
                    [this](const QUrl &next) { spawn(this, handleLinkData(next)); });
            connect(&service, &LinkService::linkFailed, this, [](const QString &error) {
                Logger::log(QStringLiteral(">>>>>>>>>>>>>>>DynamicLinks  : ") + error, kDynamicLinksSevere);
            });
            m_listening = true;
        }
    } catch (const std::exception &e) {
        Logger::log(QStringLiteral(">>>>>>>>>>>>>>>DynamicLinks exception: ") + QString::fromUtf8(e.what()),
                    kDynamicLinksSevere);
    }
}

QCoro::Task<> DynamicLinks::handleLinkData(std::optional<QUrl> dynamicLinkData, QString dynamicLink)
{
    if (!dynamicLinkData && dynamicLink.isEmpty()) co_return;
    // The widget can vanish during the lookup, so it is held weakly and tested again before
    // navigating.
    QPointer<QWidget> context(Registry::instance().context());
    if (!context) co_return;
    // The address may carry a token in its query: logged masked.
    Logger::log(QStringLiteral(">>>>>>>>>>>>>>>DynamicLinks  dynamicLink - link : ")
                    + (dynamicLinkData ? Logger::maskUrl(*dynamicLinkData) : QStringLiteral("null")),
                kDynamicLinksFine);
    std::optional<QrCodeData> payload;
    // A link from the service takes precedence over the text.
    if (!dynamicLinkData)
        payload = QrCodeData::decode(dynamicLink);
    else
        payload = payloadOf(*dynamicLinkData);
    if (!payload) co_return;
    try {
        // Named, not a temporary of the co_await expression.
        const QrCodeHelper::TextCallback onError = [context](const QString &text) {
            AlertHelper::showError(KxLocalization::trans(context, text));
        };
        const QrCodeData data = *payload;
        const auto object = co_await QrCodeHelper::instance().processDynamicLink(data, context.data(), onError);
        if (object && context) co_await DataHelper::navigateToViewObjectModel(context, object, false);
    } catch (const std::exception &e) {
        AlertHelper::showError(QString::fromUtf8(e.what()));
    }
}

} // namespace kx
