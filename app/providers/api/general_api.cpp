/*
 * Turns calls of the app into JSON bodies and posts them through the inherited createHttpPost, one
 * endpoint per request method. Most methods just build the body and return the resulting task;
 * loadServerConfig and saveUserSettingsRequest also apply the answer, to Config and to the user
 * settings in Data. The device id in Data and the process-wide push tokens are shared state.
 * fillDeviceId has to finish before a request that names the device, so saveDeviceInfo awaits it
 * and updateNotificationToken runs it before it starts the token updates.
 */
#include "providers/api/general_api.h"

#include "config/config.h"
#include "helpers/storage_helper.h"
#include "helpers/utils.h"
#include "models/data.h"
#include "models/model_json.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/uuid.h"
#include "providers/api/endpoint_guid.h"
#include "providers/server_link.h"
#include "registry.h"
#include "spawn.h"

namespace kx {
namespace GeneralGuid = EndpointGuid::General;

namespace {

// The kind of the server message that carries the identity to the desktop
// that showed the sign-in code.
constexpr const char *kTypeQrLoginDone = "8528C5F1-DB1D-42D6-BB4D-D7D08198CF52";

// An empty text means that the token has not been obtained yet, which is what makes the update
// methods ask for it.
struct PushTokens {
    QString push;
    QString callPush;
};

// Hands out a reference to the one copy, so the public accessors can be used for reading and for
// storing a token.
PushTokens &pushTokens()
{
    static PushTokens t;
    return t;
}

void sendGeneralLogs(const QString &line) { Registry::instance().serverLink().sendLogs(line); }

QString errorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

// The desktop has no push-messaging service and no system call screen:
// asking them for a token fails.
QString askPushMessagingToken()
{
    // The type matters: updateFCMToken catches KxException and nothing wider, and turns it into a
    // failed result.
    throw KxException(QStringLiteral("Push messaging is not available on this platform"));
}

QString askCallPushToken()
{
    throw KxException(QStringLiteral("The system call screen is not available on this platform"));
}

// The device id, made once and kept in the preferences.
QCoro::Task<> fillDeviceId()
{
    // Once the id is in memory, later calls return here without touching the storage.
    if (!Data::refererDeviceId().isEmpty()) co_return;
    QString id = co_await StorageHelper::get(StorageHelper::kUniqueDeviceId);
    if (id.isEmpty()) {
        id = uuid::v4().toLower();
        co_await StorageHelper::set(id);
    }
    // Set last, so an exception from the storage leaves the id in memory empty and the next call
    // starts over.
    Data::refererDeviceId() = id;
}

// A missing coordinate becomes JSON null, so its key can still be sent beside a partner that has a
// value.
Json coordinate(const std::optional<double> &v) { return v ? Json(*v) : Json(); }
// Zero counts as not set, the same as a missing value. The callers therefore test a whole group
// and not single coordinates.
bool isSet(const std::optional<double> &v) { return v && *v != 0; }

Json searchBody(const GeneralAPI::SearchArgs &a)
{
    Json body = Json::object();
    body["Search"] = ss(a.search);
    body["CategoryID"] = ss(a.categoryID);
    body["Start"] = modeljson::toJson(a.start);
    body["End"] = modeljson::toJson(a.end);
    body["Domains"] = modeljson::toJson(a.domains);
    // One non-zero coordinate is enough to send both: latitude 0 with longitude 9.5 goes out as 0
    // and 9.5, and a missing latitude goes out as null. When both are zero or missing, neither key
    // is sent.
    if (isSet(a.latitude) || isSet(a.longitude)) {
        body["Latitude"] = coordinate(a.latitude);
        body["Longitude"] = coordinate(a.longitude);
    }
    // The four edges follow the same rule as the point above: one that is set brings all four
    // keys, so a box that touches the equator or the prime meridian keeps its zero edge.
    if (isSet(a.leftLongitude) || isSet(a.topLatitude) || isSet(a.rightLongitude) || isSet(a.bottomLatitude)) {
        body["LeftLongitude"] = coordinate(a.leftLongitude);
        body["TopLatitude"] = coordinate(a.topLatitude);
        body["RightLongitude"] = coordinate(a.rightLongitude);
        body["BottomLatitude"] = coordinate(a.bottomLatitude);
    }
    // A zero or negative distance is left out of the body instead of being sent as a radius.
    if (a.distance && *a.distance > 0) body["Distance"] = *a.distance;
    body["Skip"] = a.skip;
    body["Limit"] = 50;
    return body;
}

// The body of the many requests that carry a single text. It returns a plain object, so a caller
// can add further keys, as accountLoginTunnelWebRequest does.
Json one(const char *key, const QString &value)
{
    Json body = Json::object();
    body[key] = ss(value);
    return body;
}

} // namespace

GeneralAPI &GeneralAPI::instance()
{
    static GeneralAPI api;
    return api;
}

QString &GeneralAPI::pushToken() { return pushTokens().push; }
QString &GeneralAPI::callPushToken() { return pushTokens().callPush; }
// Empties the tokens in place, so references handed out earlier stay valid and show the empty
// texts. The next update then asks for a token again.
void GeneralAPI::reset() { pushTokens() = PushTokens{}; }

QCoro::Task<APIResult> GeneralAPI::loadServerConfig()
{
    Json body = Json::object();
    body["ClientVersion"] = ss(Config::clientVersion);
    APIResult result = co_await createHttpPost(QString::fromLatin1(GeneralGuid::loadServerConfig), std::move(body));
    if (!result.success) co_return result;
    // A configuration the app cannot take must not stop the start: the
    // caller gets a failed result and the configuration keeps what it had
    // taken before the error.
    try {
        // Thrown inside the try on purpose: an answer of the wrong kind takes the same path as a
        // decoding error and ends in a failed result.
        if (!result.data.is_object()) throw JsonTypeError("Data", "object", result.data);
        Config::decodeFromJson(result.data);
    } catch (const std::exception &e) {
        const QString text = errorText(e);
        Utils::logError(QStringLiteral("(loadServerConfig) : ") + text);
        co_return APIResult::failure(text);
    }
    co_return result;
}

QCoro::Task<APIResult> GeneralAPI::getUserSettingsRequest()
{
    // Returns the task of createHttpPost directly and is no coroutine itself. The methods below
    // written this way build their body before they return, so their reference parameters are read
    // while the caller's arguments still exist.
    return createHttpPost(QString::fromLatin1(GeneralGuid::getUserSettingsRequest));
}

QCoro::Task<APIResult> GeneralAPI::saveUserSettingsRequest(QString settings)
{
    try {
        Json body = Json::object();
        body["Data"] = ss(settings);
        APIResult result =
            co_await createHttpPost(QString::fromLatin1(GeneralGuid::saveUserSettingsRequest), std::move(body));
        if (!result.success) co_return result;

        // The settings are looked for in two places, "UserSetting" first and then "Data" inside
        // "Document". The pointer refers into result.data, so result must not be moved or changed
        // while map is in use.
        const Json *map = json::find(result.data, "UserSetting");
        // Follows the place that was used, so the type error below names the right one.
        const char *key = "UserSetting";
        if (!map) {
            if (const Json *document = json::find(result.data, "Document")) {
                map = json::find(*document, "Data");
                key = "Document.Data";
            }
        }
        // An answer with settings in neither place is still a success; the settings held in Data
        // stay as they are.
        if (map) {
            if (!map->is_object()) throw JsonTypeError(key, "object", *map);
            // The new object is complete before it replaces the old one, so a decoding error
            // leaves the previous settings in force. The caller then gets a failure although the
            // server had answered the post with success.
            Data::setUserSettings(std::make_shared<UserSetting>(UserSetting::fromJson(*map)));
        }
        co_return result;
    } catch (const std::exception &e) {
        const QString text = errorText(e);
        sendGeneralLogs(QStringLiteral("(configurationRequest) : ") + text);
        co_return APIResult::failure(text);
    }
}

QCoro::Task<APIResult> GeneralAPI::accountSetInterestRequest(const QStringList &categoryIds)
{
    Json body = Json::object();
    body["Categories"] = modeljson::toJson(categoryIds);
    return createHttpPost(QString::fromLatin1(GeneralGuid::accountSetInterestRequest), std::move(body));
}

QCoro::Task<APIResult> GeneralAPI::accountRegisterRecoveryEmailRequest(const QString &email)
{
    return createHttpPost(QString::fromLatin1(GeneralGuid::accountRegisterRecoveryEmailRequest), one("Email", email));
}

QCoro::Task<APIResult> GeneralAPI::createBusinessRequest(const QString &name, const QString &tagLine)
{
    Json body = Json::object();
    body["Name"] = ss(name);
    body["TagLine"] = ss(tagLine);
    return createHttpPost(QString::fromLatin1(GeneralGuid::createBusinessRequest), std::move(body));
}

QCoro::Task<APIResult> GeneralAPI::getSubAccountsRequest()
{
    return createHttpPost(QString::fromLatin1(GeneralGuid::getSubAccountsRequest), Json::object());
}

QCoro::Task<APIResult> GeneralAPI::applicationCreateAppConnectRequest(const QString &registrationId,
                                                                      const std::optional<QString> &accountId)
{
    Json body = Json::object();
    body["RegistrationID"] = ss(registrationId);
    // The key is written whether or not an account was given; the optional is converted as a
    // whole.
    body["AccountID"] = modeljson::toJson(accountId);
    return createHttpPost(QString::fromLatin1(GeneralGuid::applicationCreateAppConnectRequest), std::move(body));
}

QCoro::Task<APIResult> GeneralAPI::saveDeviceInfo(Json deviceInfo)
{
    // Must be awaited before the body is built, which reads the id. The coroutine can be suspended
    // here, so deviceInfo is taken by value. An exception from the storage is passed on to the
    // caller.
    co_await fillDeviceId();
    Json body = Json::object();
    body["DeviceInfo"] = std::move(deviceInfo);
    body["DeviceId"] = ss(Data::refererDeviceId());
    body["Version"] = ss(Config::clientVersion);
    co_return co_await createHttpPost(QString::fromLatin1(GeneralGuid::saveDeviceInfo), std::move(body));
}

QCoro::Task<> GeneralAPI::updateNotificationToken()
{
    try {
        // Both updates send the device id, so without one neither is started; the failure is
        // logged and goes no further.
        co_await fillDeviceId();
    } catch (const std::exception &e) {
        Utils::logError(QStringLiteral("updateNotificationToken : ") + errorText(e));
        co_return;
    }
    // Started without being awaited: this coroutine ends while the posts may still be running, and
    // their results are not reported to its caller.
    spawn(updateFCMToken());
    if (Config::operatingSystem == QLatin1String("ios")) spawn(updateAppleApnToken());
}

QCoro::Task<APIResult> GeneralAPI::updateFCMToken()
{
    // A token stored earlier through pushToken() is used as it is. When asking fails, the stored
    // token stays empty, so the next call tries again.
    if (pushToken().isEmpty()) {
        try {
            pushToken() = askPushMessagingToken();
        } catch (const KxException &e) {
            // Expected on the desktop: nothing to post, and no error to report.
            Utils::logDebug(QStringLiteral("updateFCMToken: ") + errorText(e));
            co_return APIResult::failure(errorText(e));
        }
    }
    Json body = Json::object();
    body["DeviceId"] = ss(Data::refererDeviceId());
    // The token is trimmed just for sending; the stored text keeps its original form.
    body["Fcm"] = ss(pushToken().trimmed());
    body["Platform"] = ss(Config::operatingSystem);
    co_return co_await createHttpPost(QString::fromLatin1(GeneralGuid::updateFCMToken), std::move(body));
}

QCoro::Task<> GeneralAPI::updateAppleApnToken()
{
    // Works like the other token: the stored one is preferred, and the platform is asked when it
    // is empty. The answer of the post is not returned.
    if (callPushToken().isEmpty()) callPushToken() = askCallPushToken();
    Json body = Json::object();
    body["DeviceId"] = ss(Data::refererDeviceId());
    body["Apn"] = ss(callPushToken().trimmed());
    co_await createHttpPost(QString::fromLatin1(GeneralGuid::updateAppleApnToken), std::move(body));
}

QCoro::Task<APIResult> GeneralAPI::searchObjectRequest(const SearchArgs &args)
{
    // searchBody copies the arguments into the JSON before this function returns, so args need not
    // outlive the call.
    return createHttpPost(QString::fromLatin1(GeneralGuid::searchObjectRequest), searchBody(args));
}

QCoro::Task<APIResult> GeneralAPI::categorySearchHierarchy()
{
    return createHttpPost(QString::fromLatin1(GeneralGuid::categorySearchHierarchy));
}

QCoro::Task<APIResult> GeneralAPI::objectWatchRequest(const QString &objectId)
{
    return createHttpPost(QString::fromLatin1(GeneralGuid::objectWatchRequest), one("ObjectID", objectId));
}

QCoro::Task<APIResult> GeneralAPI::objectStopWatchRequest(const QString &objectId)
{
    return createHttpPost(QString::fromLatin1(GeneralGuid::objectStopWatchRequest), one("ObjectID", objectId));
}

QCoro::Task<APIResult> GeneralAPI::accessListAccessRequest(const QStringList &objectIds)
{
    Json body = Json::object();
    body["ObjectIDs"] = modeljson::toJson(objectIds);
    return createHttpPost(QString::fromLatin1(GeneralGuid::accessListAccessRequest), std::move(body));
}

QCoro::Task<APIResult> GeneralAPI::accessObjectRequest(const QList<std::shared_ptr<ObjectModel>> &objects,
                                                       const QString &accessorId, const QString &accessorTypeId)
{
    Json items = Json::array();
    // Makes one item per object, all with the same accessor, and skips null pointers: two objects
    // and a null give two items. A list without usable objects is still posted, with an empty
    // "Items".
    for (const auto &o : objects) {
        if (!o) continue;
        Json item = Json::object();
        item["ObjectID"] = ss(o->objectID);
        item["ObjectTypeID"] = ss(o->objectTypeID);
        item["ObjectOwnerID"] = ss(o->objectOwnerID);
        item["AccessorID"] = ss(accessorId);
        item["AccessorTypeID"] = ss(accessorTypeId);
        // Sent as an explicit null, so the key is present in each item although this method has no
        // role to give.
        item["Role"] = nullptr;
        items.push_back(std::move(item));
    }
    Json body = Json::object();
    body["Items"] = std::move(items);
    return createHttpPost(QString::fromLatin1(GeneralGuid::accessObjectRequest), std::move(body));
}

QCoro::Task<APIResult> GeneralAPI::accessGetShareCodeRequest(const QString &objectId, const QString &objectTypeId)
{
    Json body = Json::object();
    body["ObjectID"] = ss(objectId);
    body["ObjectTypeID"] = ss(objectTypeId);
    return createHttpPost(QString::fromLatin1(GeneralGuid::accessGetShareCodeRequest), std::move(body));
}

QCoro::Task<APIResult> GeneralAPI::accessGetShareAccessRequest(const QString &shareCode)
{
    return createHttpPost(QString::fromLatin1(GeneralGuid::accessGetShareAccessRequest), one("ShareCode", shareCode));
}

QCoro::Task<APIResult> GeneralAPI::accountApproveSignInRequest(const QString &signInToken)
{
    // Besides the scanned token, the body names the kind of message meant for the waiting desktop,
    // so TypeID has to match what that side listens for.
    Json body = Json::object();
    body["Type"] = "server";
    body["TypeID"] = kTypeQrLoginDone;
    body["SignInToken"] = ss(signInToken);
    return createHttpPost(QString::fromLatin1(GeneralGuid::accountApproveSignInRequest), std::move(body));
}

// Takes the same LoginTokenID as approveLoginWebExtRequest below: this call fetches the details,
// that one approves. Neither calls the other, so the order is up to the caller.
QCoro::Task<APIResult> GeneralAPI::getLoginTokenDetailsRequest(const QString &loginTokenId)
{
    return createHttpPost(QString::fromLatin1(GeneralGuid::getLoginTokenDetailsRequest),
                          one("LoginTokenID", loginTokenId));
}

QCoro::Task<APIResult> GeneralAPI::approveLoginWebExtRequest(const QString &loginTokenId)
{
    return createHttpPost(QString::fromLatin1(GeneralGuid::approveLoginWebExtRequest),
                          one("LoginTokenID", loginTokenId));
}

// The tunnel counterpart of the pair above; approveTunnelTokenRequest takes the same id, under the
// key TunnelTokenID.
QCoro::Task<APIResult> GeneralAPI::getTunnelTokenDetailsRequest(const QString &tunnelTokenId)
{
    return createHttpPost(QString::fromLatin1(GeneralGuid::getTunnelTokenDetailsRequest),
                          one("TunnelTokenID", tunnelTokenId));
}

QCoro::Task<APIResult> GeneralAPI::approveTunnelTokenRequest(const QString &tunnelTokenId)
{
    return createHttpPost(QString::fromLatin1(GeneralGuid::approveTunnelTokenRequest),
                          one("TunnelTokenID", tunnelTokenId));
}

QCoro::Task<APIResult> GeneralAPI::accountLoginTunnelWebRequest(const QString &tunnelId, bool createOneTimeUseToken)
{
    // Starts from the single-key body and adds the flag, which is sent as a JSON boolean for false
    // as well as true.
    Json body = one("TunnelID", tunnelId);
    body["CreateOneTimeUseToken"] = createOneTimeUseToken;
    return createHttpPost(QString::fromLatin1(GeneralGuid::accountLoginTunnelWebRequest), std::move(body));
}

QCoro::Task<APIResult> GeneralAPI::getListWebResourceRequest()
{
    // Passes an empty object explicitly, whereas getUserSettingsRequest and
    // categorySearchHierarchy leave the body to the default of createHttpPost.
    return createHttpPost(QString::fromLatin1(GeneralGuid::getListWebResourceRequest), Json::object());
}

QCoro::Task<APIResult> GeneralAPI::notificationDeleteRequest(bool deleteAll,
                                                             const std::optional<QStringList> &listMessageID)
{
    // Both keys are sent in each case, so DeleteAll can be true while a list is given too; the two
    // are passed on as they came.
    Json body = Json::object();
    body["DeleteAll"] = deleteAll;
    body["Items"] = modeljson::toJson(listMessageID);
    return createHttpPost(QString::fromLatin1(GeneralGuid::notificationDeleteRequest), std::move(body));
}

QCoro::Task<APIResult> GeneralAPI::getLanguageRequest(const QString &langCode)
{
    return createHttpPost(QString::fromLatin1(GeneralGuid::getLanguageRequest), one("LangCode", langCode));
}

} // namespace kx
