/*
 * Turns account operations into REST posts. Each request method builds a JSON body, sends it
 * through post() to the endpoint constant of the same name and returns the answer as an APIResult.
 * Where callers read data from the answer, it goes through answer::check with a table of field
 * names and kinds; the other operations return the answer as it came. The session token is read
 * while a body is built, so nothing is kept between calls. The contact merge also hashes its input
 * and can throw before posting.
 */
#include "providers/api/user_api.h"

#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_access_entity.h"
#include "providers/api/answer_shape.h"
#include "providers/api/endpoint_guid.h"

#include <QCryptographicHash>

namespace kx {
namespace {

using answer::Kind;
namespace Guid = EndpointGuid::User;

// Read anew for each body, so a request carries the token that is current when it is built.
// Without auth info the result is an empty text, and the request still goes out with an empty
// "Token".
std::string token()
{
    const auto &auth = Data::authInfo();
    return auth ? ss(auth->token) : std::string();
}

// An absent value keeps its key in the body with a JSON null, and a present but empty text stays
// an empty text. createOrChangePIN instead leaves its optional key out.
Json nullable(const std::optional<QString> &v) { return v ? Json(ss(*v)) : Json(nullptr); }

// Hashes the UTF-8 bytes of the text. An empty text also gives a full digest of 32 characters, not
// an empty result.
std::string md5Hex(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex().toStdString();
}

// What the callers read from each answer, and the kind they read it as.
constexpr answer::Field kSendPhoneActivationCodeFields[] = {
    {"CodeId", Kind::Text}, {"RecoveryEmail", Kind::Text}, {"AuthToken", Kind::Text},       {"UserID", Kind::Text},
    {"Name", Kind::Text},   {"KavendrixId", Kind::Text},   {"AccSettings", Kind::TextOrMap}};
constexpr answer::Field kVerifyPhoneActivationCodeFields[] = {
    {"UserID", Kind::Text},      {"AuthToken", Kind::Text}, {"Name", Kind::Text},
    {"KavendrixId", Kind::Text}, {"IsNewUser", Kind::Bool}, {"IsPINRegistered", Kind::Bool}};
constexpr answer::Field kVerifyPINFields[] = {{"Document", Kind::Map}};
// "SwitchedAccSettings" is listed as text or map, so its reader has to handle both forms.
constexpr answer::Field kSwitchAccountRequestFields[] = {
    {"OwningAccounts", Kind::MapList},       {"SharedAccounts", Kind::MapList}, {"AuthAccount", Kind::Map},
    {"SwitchedAccount", Kind::Map},          {"SwitchedAuthToken", Kind::Text}, {"SwitchedSecretKey", Kind::Text},
    {"SwitchedAccSettings", Kind::TextOrMap}};
constexpr answer::Field kRemoveAccountRequestFields[] = {{"AuthToken", Kind::Text}, {"Settings", Kind::Text}};
constexpr answer::Field kAccountRegisterSecondaryPhoneRequestFields[] = {{"CodeId", Kind::Text}};
constexpr answer::Field kAccountVerifySecondaryPhoneCodeRequestFields[] = {{"PhoneUsed", Kind::Bool}};

// "+", A-Z, a-z and 0-9 only, in their order.
QString phoneKey(const QString &phone)
{
    QString out;
    for (const QChar c : phone) {
        // Only ASCII ranges pass, so spaces, brackets, dashes and digits of other scripts drop
        // out. "+1 (555) 010-9999" becomes "+15550109999", the same key as the number typed
        // without separators; otherwise the two would give different digests.
        const char16_t u = c.unicode();
        if (u == u'+' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))
            out.append(c);
    }
    return out;
}

// Hands back the task of createHttpPost itself. The body is moved along, so a caller must not use
// its Json afterwards; with no body argument a JSON null is passed.
QCoro::Task<APIResult> post(const char *guid, Json body = nullptr)
{
    return APIProvider::createHttpPost(QString::fromLatin1(guid), std::move(body));
}

} // namespace

// Kept as text because the body carries it as a JSON string, not as a number.
const QString UserAPI::kCodeTimeout = QStringLiteral("120");

UserAPI &UserAPI::instance()
{
    static UserAPI api;
    return api;
}

QCoro::Task<APIResult> UserAPI::sendPhoneActivationCode(QString countryCode, QString phoneNumber,
                                                        PhoneCodeOptions options)
{
    Json body = Json::object();
    body["CountryCode"] = ss(countryCode);
    body["PhoneNumber"] = ss(phoneNumber);
    body["Timeout"] = ss(kCodeTimeout);
    body["Referer"] = nullable(options.referer);
    // An unset option goes out as null, which keeps it distinct from an explicit false.
    body["SendToRecoveryEmail"] = options.sendToRecoveryEmail ? Json(*options.sendToRecoveryEmail) : Json(nullptr);
    body["PlaceCall"] = options.placeCall;
    body["SkipSMS"] = options.skipSMS;
    co_return answer::check(co_await post(Guid::sendPhoneActivationCode, std::move(body)),
                            kSendPhoneActivationCodeFields);
}

QCoro::Task<APIResult> UserAPI::verifyPhoneActivationCode(QString codeId, QString codeValue)
{
    Json body = Json::object();
    body["CodeId"] = ss(codeId);
    body["CodeValue"] = ss(codeValue);
    co_return answer::check(co_await post(Guid::verifyPhoneActivationCode, std::move(body)),
                            kVerifyPhoneActivationCodeFields);
}

QCoro::Task<APIResult> UserAPI::createOrChangePIN(QString newPin, std::optional<QString> currentPin)
{
    Json body = Json::object();
    body["NewPIN"] = ss(newPin);
    body["Token"] = token();
    // An absent and an empty current PIN are treated alike: the key is missing from the body,
    // neither null nor empty.
    if (currentPin && !currentPin->isEmpty()) body["CurrentPIN"] = ss(*currentPin);
    co_return co_await post(Guid::createOrChangePIN, std::move(body));
}

QCoro::Task<APIResult> UserAPI::verifyPIN(QString pin)
{
    Json body = Json::object();
    body["PIN"] = ss(pin);
    body["Token"] = token();
    body["IncludeUserInfo"] = false;
    co_return answer::check(co_await post(Guid::verifyPIN, std::move(body)), kVerifyPINFields);
}

QCoro::Task<APIResult> UserAPI::signOut()
{
    Json body = Json::object();
    // The token is copied into the body before the wait, so clearing the stored auth info while
    // the request runs does not change what is sent.
    body["Token"] = token();
    co_return co_await post(Guid::signOut, std::move(body));
}

QCoro::Task<APIResult> UserAPI::switchAccountRequest(QString userId)
{
    Json body = Json::object();
    body["Token"] = token();
    body["UserID"] = ss(userId);
    co_return answer::check(co_await post(Guid::switchAccountRequest, std::move(body)), kSwitchAccountRequestFields);
}

QCoro::Task<APIResult> UserAPI::removeAccountRequest()
{
    Json body = Json::object();
    body["Token"] = token();
    co_return answer::check(co_await post(Guid::removeAccountRequest, std::move(body)), kRemoveAccountRequestFields);
}

QCoro::Task<APIResult> UserAPI::accountRegisterSecondaryPhoneRequest(QString countryCode, QString phoneNumber,
                                                                     bool placeCall, bool skipSMS)
{
    Json body = Json::object();
    body["CountryCode"] = ss(countryCode);
    body["PhoneNumber"] = ss(phoneNumber);
    body["Timeout"] = ss(kCodeTimeout);
    body["PlaceCall"] = placeCall;
    body["SkipSMS"] = skipSMS;
    co_return answer::check(co_await post(Guid::accountRegisterSecondaryPhoneRequest, std::move(body)),
                            kAccountRegisterSecondaryPhoneRequestFields);
}

QCoro::Task<APIResult> UserAPI::accountVerifySecondaryPhoneCodeRequest(QString codeId, QString codeValue,
                                                                       bool transferPhone)
{
    Json body = Json::object();
    body["Token"] = token();
    body["CodeId"] = ss(codeId);
    body["CodeValue"] = ss(codeValue);
    body["TransferPhone"] = transferPhone;
    co_return answer::check(co_await post(Guid::accountVerifySecondaryPhoneCodeRequest, std::move(body)),
                            kAccountVerifySecondaryPhoneCodeRequestFields);
}

QCoro::Task<APIResult> UserAPI::accountRemovePhoneRequest(QString phoneNumber)
{
    Json body = Json::object();
    body["Token"] = token();
    body["PhoneNumber"] = ss(phoneNumber);
    co_return co_await post(Guid::accountRemovePhoneRequest, std::move(body));
}

// Null contacts count as an empty list and give two empty arrays; any other value that is not a
// list throws. The phones and e-mails of all contacts are flattened into two lists, so the body
// does not show which digests belong to one contact. Duplicates stay in.
Json UserAPI::contactDigests(const Json &contacts)
{
    Json phones = Json::array();
    Json emails = Json::array();
    if (!contacts.is_null() && !contacts.is_array()) throw JsonTypeError("contacts", "list", contacts);
    for (const Json &contact : contacts.is_array() ? contacts : Json::array()) {
        if (!contact.is_object()) throw JsonTypeError("contact", "map", contact);
        for (const Json &phone : json::readList(contact, "phones")) {
            // Phones are read leniently: an entry that is not a map, or has no "value", is hashed
            // as an empty text rather than rejected.
            const Json *value = phone.is_object() ? json::find(phone, "value") : nullptr;
            phones.push_back(md5Hex(phoneKey(value ? json::asText(*value) : QString())));
        }
        for (const Json &email : json::readList(contact, "emails")) {
            if (!email.is_object()) throw JsonTypeError("emails", "map", email);
            // E-mails are read strictly: one missing or non-text value throws and drops the whole
            // merge, including the contacts already hashed. The error carries the value found, or
            // null when there was none.
            const auto it = email.find("value");
            if (it == email.end() || !it->is_string())
                throw JsonTypeError("value", "text", it == email.end() ? Json() : *it);
            // There is no trimming or case folding, so two spellings of one address that differ in
            // case give different digests.
            emails.push_back(md5Hex(qs(it->get<std::string>())));
        }
    }
    Json body = Json::object();
    body["Phones"] = std::move(phones);
    body["Emails"] = std::move(emails);
    return body;
}

QCoro::Task<APIResult> UserAPI::savePhoneContactsEncrypt(Json contacts)
{
    // Runs before the post, so a malformed contact ends the coroutine here. The exception is kept
    // in the task and reaches the caller when it awaits the result.
    Json body = contactDigests(contacts);
    co_return co_await post(Guid::savePhoneContactsEncrypt, std::move(body));
}

QCoro::Task<APIResult> UserAPI::addContact(QString contactId)
{
    Json body = Json::object();
    body["ContactID"] = ss(contactId);
    co_return co_await post(Guid::addContact, std::move(body));
}

QCoro::Task<APIResult> UserAPI::accessGrantRequest(QList<ObjectAccessEntity> entries)
{
    Json items = Json::array();
    // Each entity supplies its own JSON, in list order; an empty list still posts an empty
    // "Items".
    for (const ObjectAccessEntity &e : entries) items.push_back(e.toJson());
    Json body = Json::object();
    body["Items"] = std::move(items);
    body["Token"] = token();
    co_return co_await post(Guid::accessGrantRequest, std::move(body));
}

QCoro::Task<APIResult> UserAPI::accessReplyRequest(QString reply, QStringList accessorIds, QString objectId,
                                                   std::optional<QString> role)
{
    // Object, role and reply repeat in each item and only the accessor changes: two accessor ids
    // give two items with the same "ObjectID". An absent role goes out as null.
    Json items = Json::array();
    for (const QString &accessor : accessorIds) {
        Json item = Json::object();
        item["ObjectID"] = ss(objectId);
        item["AccessorID"] = ss(accessor);
        item["Role"] = nullable(role);
        item["Reply"] = ss(reply);
        items.push_back(std::move(item));
    }
    Json body = Json::object();
    body["Token"] = token();
    body["Items"] = std::move(items);
    co_return co_await post(Guid::accessReplyRequest, std::move(body));
}

} // namespace kx
