#pragma once
// REST operations that belong to no single record: the server configuration,
// the account's settings, interests, recovery e-mail and devices, the search
// of public objects and its categories, object watching, access requests and
// share codes, sign-in approvals and tunnels, sub-accounts and app
// connections, notifications and server translations. One process-wide
// instance; it keeps nothing between calls but the device and push tokens.
#include "providers/api/api_provider.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace kx {

class ObjectModel;

class GeneralAPI : public APIProvider {
public:
    static GeneralAPI &instance();

    // The push tokens remembered once fetched ("" until then).
    static QString &pushToken();
    static QString &callPushToken();
    // Tests: forget the remembered tokens.
    static void reset();

    // On success the answer's data goes to Config::decodeFromJson first. An
    // answer that the configuration cannot take (data that is not a map, no
    // "Document" ...) gives a failed result with the error's text.
    QCoro::Task<APIResult> loadServerConfig();
    QCoro::Task<APIResult> getUserSettingsRequest();
    // `settings` is UserSetting::toString(). On success Data::userSettings()
    // becomes the server's copy; never fails with an exception.
    QCoro::Task<APIResult> saveUserSettingsRequest(QString settings);
    QCoro::Task<APIResult> accountSetInterestRequest(const QStringList &categoryIds);
    QCoro::Task<APIResult> accountRegisterRecoveryEmailRequest(const QString &email);
    QCoro::Task<APIResult> createBusinessRequest(const QString &name, const QString &tagLine);
    QCoro::Task<APIResult> getSubAccountsRequest();
    QCoro::Task<APIResult> applicationCreateAppConnectRequest(const QString &registrationId,
                                                              const std::optional<QString> &accountId);
    QCoro::Task<APIResult> saveDeviceInfo(Json deviceInfo);

    // Registers this device's push tokens without waiting for the posts;
    // their failures never reach the caller.
    QCoro::Task<> updateNotificationToken();
    // Throws KxException when no push token can be had (always on the
    // desktop, which has no push-messaging service): nothing is posted then.
    QCoro::Task<APIResult> updateFCMToken();
    QCoro::Task<> updateAppleApnToken();

    struct SearchArgs {
        QString search{};
        QString categoryID{};
        std::optional<qint64> start{}; // null when the time span is off
        std::optional<qint64> end{};
        std::optional<QStringList> domains{};
        std::optional<double> latitude{}; // the search point
        std::optional<double> longitude{};
        std::optional<double> leftLongitude{}; // the map area: west, north, east, south
        std::optional<double> topLatitude{};
        std::optional<double> rightLongitude{};
        std::optional<double> bottomLatitude{};
        std::optional<double> distance{};
        qint64 skip = 0; // results already held
    };
    QCoro::Task<APIResult> searchObjectRequest(const SearchArgs &args);
    QCoro::Task<APIResult> categorySearchHierarchy();

    QCoro::Task<APIResult> objectWatchRequest(const QString &objectId);
    QCoro::Task<APIResult> objectStopWatchRequest(const QString &objectId);

    QCoro::Task<APIResult> accessListAccessRequest(const QStringList &objectIds);
    // Asks, for the accessor, access to each object (Role null).
    QCoro::Task<APIResult> accessObjectRequest(const QList<std::shared_ptr<ObjectModel>> &objects,
                                               const QString &accessorId, const QString &accessorTypeId);
    QCoro::Task<APIResult> accessGetShareCodeRequest(const QString &objectId, const QString &objectTypeId);
    QCoro::Task<APIResult> accessGetShareAccessRequest(const QString &shareCode);

    QCoro::Task<APIResult> accountApproveSignInRequest(const QString &signInToken);
    QCoro::Task<APIResult> getLoginTokenDetailsRequest(const QString &loginTokenId);
    QCoro::Task<APIResult> approveLoginWebExtRequest(const QString &loginTokenId);
    QCoro::Task<APIResult> getTunnelTokenDetailsRequest(const QString &tunnelTokenId);
    QCoro::Task<APIResult> approveTunnelTokenRequest(const QString &tunnelTokenId);
    // With `createOneTimeUseToken` the answer carries a token for one page load.
    QCoro::Task<APIResult> accountLoginTunnelWebRequest(const QString &tunnelId, bool createOneTimeUseToken = false);
    QCoro::Task<APIResult> getListWebResourceRequest();

    QCoro::Task<APIResult> notificationDeleteRequest(bool deleteAll = false,
                                                     const std::optional<QStringList> &listMessageID = std::nullopt);
    QCoro::Task<APIResult> getLanguageRequest(const QString &langCode);

private:
    GeneralAPI() = default;
};

} // namespace kx
