#include "helpers/contact_utils.h"

#include "helpers/alert_helper.h"
#include "helpers/permission_helper.h"
#include "locale/kx_localization.h"
#include "models/data.h"
#include "models/user_setting.h"

namespace kx {

ContactUtils::Services &ContactUtils::services()
{
    static Services s;
    return s;
}

void ContactUtils::reset() { services() = Services{}; }

QCoro::Task<> ContactUtils::serverRequestMergeContacts()
{
    const auto settings = Data::userSettings();
    if (!settings || !settings->autoMergeContacts) co_return;
    if (!co_await PermissionHelper().requestAskPermission(PermissionType::Contact)) co_return;
    const auto &s = services();
    if (!s.readContacts) co_return; // no device contacts on the desktop
    const Json contacts = co_await s.readContacts();
    if (!contacts.is_array() || contacts.empty() || !s.savePhoneContactsEncrypt) co_return;
    const std::pair<bool, QString> result = co_await s.savePhoneContactsEncrypt(contacts);
    if (result.first)
        AlertHelper::showSuccess(KxLocalization::transGlobal(QStringLiteral("Merge contact success")));
    else
        AlertHelper::showError(result.second);
}

} // namespace kx
