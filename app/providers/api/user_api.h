#pragma once
// The account's REST operations: phone codes of sign-up and PIN recovery,
// the PIN, sign-out, account switch and removal, login phones, the contact
// merge, contacts and the answers to access requests. One process-wide
// instance; it holds no state.
#include "providers/api/api_provider.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace kx {

class ObjectAccessEntity;

// The named options of a phone-code request.
struct PhoneCodeOptions {
    std::optional<QString> referer;          // the device id, on the first sign-up request
    std::optional<bool> sendToRecoveryEmail; // the code goes to the recovery e-mail
    bool placeCall = false;
    bool skipSMS = false;
};

class UserAPI : public APIProvider {
public:
    static UserAPI &instance();

    // The "Timeout" of both phone-code requests.
    static const QString kCodeTimeout;

    // Data "CodeId" (and "RecoveryEmail"), or, when the server signs the
    // device in at once, "AuthToken", "UserID", "Name", "KavendrixId",
    // "RecoveryEmail" and "AccSettings".
    QCoro::Task<APIResult> sendPhoneActivationCode(QString countryCode, QString phoneNumber,
                                                   PhoneCodeOptions options = {});
    // Data: the identity ("UserID", "AuthToken", "Name", "KavendrixId",
    // "IsNewUser", "IsPINRegistered"); the caller stores it.
    QCoro::Task<APIResult> verifyPhoneActivationCode(QString codeId, QString codeValue);
    // "CurrentPIN" is sent only with a non-empty current PIN.
    QCoro::Task<APIResult> createOrChangePIN(QString newPin, std::optional<QString> currentPin = std::nullopt);
    // Data "Document": the user's data.
    QCoro::Task<APIResult> verifyPIN(QString pin);
    QCoro::Task<APIResult> signOut();
    // Data "OwningAccounts", "SharedAccounts", "AuthAccount", "SwitchedAccount",
    // "SwitchedAuthToken", "SwitchedSecretKey", "SwitchedAccSettings".
    QCoro::Task<APIResult> switchAccountRequest(QString userId);
    // Data "AuthToken" and "Settings" (JSON text) of the account that takes over.
    QCoro::Task<APIResult> removeAccountRequest();
    // Data "CodeId".
    QCoro::Task<APIResult> accountRegisterSecondaryPhoneRequest(QString countryCode, QString phoneNumber,
                                                                bool placeCall = false, bool skipSMS = false);
    // Data "PhoneUsed": the phone belongs to another account (repeat with
    // transferPhone true to move it here).
    QCoro::Task<APIResult> accountVerifySecondaryPhoneCodeRequest(QString codeId, QString codeValue,
                                                                  bool transferPhone);
    QCoro::Task<APIResult> accountRemovePhoneRequest(QString phoneNumber);
    // Sends MD5 digests of the contacts' phones and e-mail addresses. Throws
    // JsonTypeError, before anything is sent, for a contact that is not a map
    // or an e-mail whose value is not a text.
    QCoro::Task<APIResult> savePhoneContactsEncrypt(Json contacts);
    QCoro::Task<APIResult> addContact(QString contactId);
    QCoro::Task<APIResult> accessGrantRequest(QList<ObjectAccessEntity> entries);
    // One item per accessor id; reply "Accepted" (with `role`), "Remove" or "Blocked".
    QCoro::Task<APIResult> accessReplyRequest(QString reply, QStringList accessorIds, QString objectId,
                                              std::optional<QString> role = std::nullopt);

    // The body of the contact merge: {"Phones": [...], "Emails": [...]}, each
    // an MD5 digest in lower-case hex. A phone keeps only "+", letters and
    // digits before it is hashed; an e-mail is hashed as it is. Unsalted
    // digests of phone numbers can be reversed by trying every number: they
    // keep the numbers off the wire, not away from the server.
    static Json contactDigests(const Json &contacts);
};

} // namespace kx
