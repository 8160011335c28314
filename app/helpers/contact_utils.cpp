/*
 * Uploads the device's contacts and then reloads the contact list. The steps run in order:
 * setting, permission, reading, upload. A refusal or an empty result before the upload ends the
 * run without a toast, and only the upload's outcome is shown. PhoneContacts is virtual so that
 * the registry can supply another source; the base class yields an empty array, which stops the
 * run before anything is sent.
 */
#include "helpers/contact_utils.h"

#include "helpers/alert_helper.h"
#include "helpers/permission_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/user_setting.h"
#include "providers/api/api_result.h"
#include "providers/api/user_api.h"
#include "registry.h"
#include "services/object_service.h"

namespace kx {

PhoneContacts::~PhoneContacts() = default;

QCoro::Task<Json> PhoneContacts::readContacts() { co_return Json::array(); }

QCoro::Task<std::pair<bool, QString>> PhoneContacts::savePhoneContactsEncrypt(Json contacts)
{
    APIResult result = co_await UserAPI::instance().savePhoneContactsEncrypt(std::move(contacts));
    // The error text is fetched only on failure; success carries an empty string.
    co_return std::pair<bool, QString>(result.success, result.success ? QString() : result.getError());
}

QCoro::Task<> ContactUtils::serverRequestMergeContacts()
{
    const auto settings = Data::userSettings();
    // Tested before the permission, so a user who has not turned merging on is never asked for
    // access here.
    if (!settings || !settings->autoMergeContacts) co_return;
    if (!co_await PermissionHelper().requestAskPermission(PermissionType::Contact)) co_return;
    PhoneContacts &device = Registry::instance().phoneContacts();
    const Json contacts = co_await device.readContacts();
    if (!contacts.is_array() || contacts.empty()) co_return;
    const std::pair<bool, QString> result = co_await device.savePhoneContactsEncrypt(contacts);
    if (result.first) {
        AlertHelper::showSuccess(KxLocalization::transGlobal(QStringLiteral("Merge contact success")));
        // The people found are contacts now: pickers offer them at once.
        co_await Registry::instance().objects().getLazyContactList(true, true);
    } else
        AlertHelper::showError(result.second);
}

} // namespace kx
