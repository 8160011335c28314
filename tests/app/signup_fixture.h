#pragma once
// Sign-up against the stand-in server with the app's real services: the
// store and preferences in a temporary folder, every phone code "1234",
// toasts recorded while no screen shows them, device permissions scripted.
#include "../providers/toast_recorder.h"
#include "app_fixture.h"
#include "registry.h"

#include "blocs/signup/signup_bloc.h"
#include "endpoint_handlers.h"
#include "helpers/contact_utils.h"
#include "helpers/data_helper.h"
#include "helpers/permission_helper.h"
#include "models/user_setting.h"
#include "platform/dialogs.h"
#include "platform/permissions.h"
#include "platform/system_toast.h"
#include "providers/api/endpoint_guid.h"
#include "services/application_service.h"
#include "test_util.h"

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace kxtest {

// The device's address book with these entries; the upload is the real one.
class ScriptedContacts : public kx::PhoneContacts {
public:
    Json entries = Json::array();
    int reads = 0;
    QCoro::Task<Json> readContacts() override
    {
        ++reads;
        co_return entries;
    }
};

class SignupFixture : public AppFixture {
protected:
    static constexpr const char *kCode = "1234";

    void SetUp() override
    {
        AppFixture::SetUp();
        if (HasFatalFailure()) return;
        kx::Config::uploadFileUrl =
            QStringLiteral("https://") + server->hostAndPort() + QStringLiteral("/CloudServer/file/");
        registry().setAppServices(nullptr);
        wireApp();
        kx::DataHelper::setFileCacheRoot(temp.filePath(QStringLiteral("files")));
        await(kx::HiveService::registerHive());
        await(kx::Registry::instance().applicationService().init());
        endpoints().codeValue = QString::fromLatin1(kCode);
        toasts = ToastRecorder::install([this](const QString &t) { shownToasts << t; });
        permissions = std::make_shared<kx::FakePermissionService>();
        kx::Registry::instance().setPermissions(permissions.get());
        registry().setPhoneContacts(&contacts);
    }

    void TearDown() override
    {
        kx::Registry::instance().setPermissions(nullptr);
        kx::PermissionHelper::reset();
        kx::Registry::instance().setSystemToast(nullptr);
        kx::DataHelper::setFileCacheRoot({});
        AppFixture::TearDown();
    }

    kx::testserver::EndpointState &endpoints() { return kx::testserver::endpointState(*server); }

    // A user the server knows by this phone.
    kx::testserver::User &knownUser(const QString &countryCode, const QString &phone, const QString &name)
    {
        kx::testserver::User u(QStringLiteral("0b1e1d2c-0000-4000-8000-0000000000b2"), name);
        u.countryCode = countryCode;
        u.phone = phone;
        u.kavendrixId = QStringLiteral("returning.one");
        u.object = Json{{"ObjectID", kx::ss(u.id)},
                        {"ObjectTypeID", "d3dcc4c3-45e9-4160-bed4-a36be214471d"},
                        {"ObjectOwnerID", kx::ss(u.id)},
                        {"Name", kx::ss(name)},
                        {"KavendrixId", "returning.one"}};
        server->state().objects[kx::ss(u.id)] = u.object;
        return server->state().addUser(u);
    }

    // The operations the server received, by endpoint name, in order; the
    // server's own bookkeeping of the app (configuration, lists, feeds) left out.
    QStringList signupRequests() const
    {
        using namespace kx::EndpointGuid;
        const std::pair<const char *, const char *> names[] = {
            {User::sendPhoneActivationCode, "code"},
            {User::verifyPhoneActivationCode, "verify"},
            {Object::setName, "name"},
            {Object::setAvatar, "avatar"},
            {Object::setLocationRequest, "location"},
            {User::savePhoneContactsEncrypt, "contacts"},
            {General::saveUserSettingsRequest, "settings"},
            {General::accountSetInterestRequest, "interests"},
            {General::saveDeviceInfo, "device"},
        };
        QStringList out;
        for (const auto &r : server->requests()) {
            for (const auto &[guid, name] : names)
                if (r.endpoint.compare(QLatin1String(guid), Qt::CaseInsensitive) == 0) out << QString::fromLatin1(name);
        }
        return out;
    }

    std::shared_ptr<ToastRecorder> toasts;
    QStringList shownToasts;
    std::shared_ptr<kx::FakePermissionService> permissions;
    ScriptedContacts contacts;
};

} // namespace kxtest
