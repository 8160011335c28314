/*
 * Runs sign-up as a chain of events, where a handler typically emits Loading, awaits the server or
 * the device, and emits a Result naming the step to show. The usual path is language, agreement,
 * phone, code, name, avatar, location, contacts, interests, then Completed. One shared SignupData
 * carries the phone, the code id and other answers between steps. onSubmitPhone and onVerify can
 * jump straight to Completed. The name and avatar handlers and reloadUser dereference
 * Data::authInfo(), so they need a signed-in identity first.
 */
#include "blocs/signup/signup_bloc.h"

#include "config/config.h"
#include "helpers/alert_helper.h"
#include "helpers/contact_utils.h"
#include "helpers/data_helper.h"
#include "helpers/permission_helper.h"
#include "helpers/utils.h"
#include "locale/kx_localization.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "models/object_model.h"
#include "models/user_setting.h"
#include "platform/exception_text.h"
#include "providers/api/api_result.h"
#include "providers/api/file_api.h"
#include "providers/api/general_api.h"
#include "providers/api/object_api.h"
#include "providers/api/user_api.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"
#include "services/application_service.h"
#include "services/hive_service.h"
#include "services/object_service.h"

#include <QOperatingSystemVersion>
#include <QSysInfo>
#include <QThread>

namespace kx {
namespace {

QString orFallback(const QString &message, const char *fallback)
{
    return message.isEmpty() ? QString::fromLatin1(fallback) : message;
}

QString translated(const QString &key) { return KxLocalization::transGlobal(key); }
QString translated(const char *key) { return translated(QString::fromLatin1(key)); }

// A missing key and a value that is no object both give an empty string, so callers need only one
// isEmpty test.
QString signupTextAt(const Json &map, std::string_view key)
{
    const Json *v = map.is_object() ? json::find(map, key) : nullptr;
    return v ? json::asText(*v) : QString();
}

// "AccSettings" arrives as the settings' JSON text (a map is taken as well).
std::optional<UserSetting> settingsFrom(const Json &value)
{
    if (value.is_object()) return UserSetting::fromJson(value);
    if (!value.is_string()) return std::nullopt;
    // Text that parses to something other than an object, such as "[1]", gives nullopt, and the
    // caller then leaves the settings in Data as they are.
    const Json map = json::parse(json::asText(value));
    if (!map.is_object()) return std::nullopt;
    return UserSetting::fromJson(map);
}

} // namespace

// The table is indexed by the enum value, so its order must follow SignupStep from 0 upwards, and
// a new step needs its name at the same position.
QString toString(SignupStep step)
{
    static const char *const names[] = {"ChooseLanguage",       "Agreement",   "EnterPhone",
                                        "VerifyActivationCode", "SettingName", "SelectInterests",
                                        "UploadAvatar",         "SetLocation", "MergePhoneContacts"};
    return QStringLiteral("SignupStep.") + QLatin1String(names[int(step)]);
}

SignupState SignupState::loading(std::optional<QString> message)
{
    SignupState s;
    s.kind = Kind::Loading;
    s.message = std::move(message);
    return s;
}

// The state shares the SignupData instead of copying it, so a result already emitted also shows
// what later steps write there.
SignupState SignupState::result(SignupStep step, std::shared_ptr<SignupData> data)
{
    SignupState s;
    s.kind = Kind::Result;
    s.step = step;
    s.data = std::move(data);
    return s;
}

SignupState SignupState::completed()
{
    SignupState s;
    s.kind = Kind::Completed;
    return s;
}

// The lambdas capture the shared data, not this, so the handlers they call have to be static. The
// handlers take their arguments by value because a coroutine keeps such copies in its frame across
// co_await, where a reference to the event could dangle.
SignupBloc::SignupBloc(std::optional<QString> resumeInLanguage)
    : Bloc(SignupState::initial())
    , m_data(std::make_shared<SignupData>())
{
    // Resuming opens the phone step with the language already set, past the language and agreement
    // steps.
    if (resumeInLanguage) {
        m_data->language = *resumeInLanguage;
        emitState(SignupState::result(SignupStep::EnterPhone, m_data));
    }

    onSync<NextStepEvent>([data = m_data](const NextStepEvent &e, Emit out) {
        // The chosen language arrives with the move to Agreement; a missing value stores an empty
        // string.
        if (e.step == SignupStep::Agreement) data->language = e.value.value_or(QString());
        // The agreement is given when it is accepted, on the way to the phone
        // step; picking a language accepts nothing.
        if (e.step == SignupStep::EnterPhone) Registry::instance().applicationService().setUserAgreement();
        out(SignupState::result(e.step, data));
    });
    onSync<PreviousStepEvent>([data = m_data](const PreviousStepEvent &e, Emit out) {
        // Only these four steps lead back; for the others the event emits nothing and the page
        // stays. SettingName is among those, since the device is already signed in by then.
        switch (e.step) {
        case SignupStep::Agreement: out(SignupState::result(SignupStep::ChooseLanguage, data)); break;
        case SignupStep::EnterPhone: out(SignupState::result(SignupStep::Agreement, data)); break;
        case SignupStep::VerifyActivationCode: out(SignupState::result(SignupStep::EnterPhone, data)); break;
        case SignupStep::UploadAvatar: out(SignupState::result(SignupStep::SettingName, data)); break;
        default: break;
        }
    });
    on<SubmitSignUpEvent>([data = m_data](const SubmitSignUpEvent &e, Emit out) {
        return onSubmitPhone(e.countryCode, e.phone, data, std::move(out));
    });
    on<ResendCodeEvent>([data = m_data](const ResendCodeEvent &e, Emit) { return onResend(e, data); });
    on<VerifyCodeEvent>(
        [data = m_data](const VerifyCodeEvent &e, Emit out) { return onVerify(e.code, data, std::move(out)); });
    on<SubmitSettingNameEvent>(
        [data = m_data](const SubmitSettingNameEvent &e, Emit out) { return onName(e.name, data, std::move(out)); });
    on<SubmitSettingInterestEvent>(
        [](const SubmitSettingInterestEvent &e, Emit out) { return onInterests(e.interests, std::move(out)); });
    on<UploadUserAvatarEvent>(
        [data = m_data](const UploadUserAvatarEvent &e, Emit out) { return onAvatar(e, data, std::move(out)); });
    on<SetLocationEvent>(
        [data = m_data](const SetLocationEvent &e, Emit out) { return onLocation(e, data, std::move(out)); });
    on<MergePhoneContactsEvent>([data = m_data](const MergePhoneContactsEvent &e, Emit out) {
        return onContacts(e.context, data, std::move(out));
    });
}

// Gives the language to resume in, or nullopt when either the agreement or the language was never
// stored. A language stored as empty text still resumes, in "en".
std::optional<QString> SignupBloc::storedStart()
{
    const ApplicationService &store = Registry::instance().applicationService();
    const std::optional<QString> language = store.getAppLanguage();
    if (!store.getUserAgreement() || !language) return std::nullopt;
    return language->isEmpty() ? QStringLiteral("en") : *language;
}

QCoro::Task<> SignupBloc::onSubmitPhone(QString countryCode, QString phone, std::shared_ptr<SignupData> data, Emit out)
{
    out(SignupState::loading());
    // Stored before the request because onResend and onVerify read both values from the shared
    // data later.
    data->countryCode = countryCode;
    data->phone = phone;
    // Fetched only while still empty, so a second attempt after a wrong number reuses the id.
    if (Data::refererDeviceId().isEmpty()) Data::refererDeviceId() = co_await DataHelper::getRefererDeviceId();

    PhoneCodeOptions options;
    options.referer = Data::refererDeviceId();
    const APIResult result = co_await UserAPI::instance().sendPhoneActivationCode(countryCode, phone, options);
    if (!result.success) {
        // The Result below takes the page out of Loading and back to the phone entry.
        AlertHelper::showError(translated(orFallback(result.message, kInvalidPhone)));
        out(SignupState::result(SignupStep::EnterPhone, data));
        co_return;
    }

    // The token decides the branch: with one the account is signed in here, without one the flow
    // continues at the code entry.
    const QString token = signupTextAt(result.data, "AuthToken");
    if (!token.isEmpty()) {
        // The server signed this device in without a code.
        auto auth = std::make_shared<AuthInfo>();
        auth->name = signupTextAt(result.data, "Name");
        auth->uid = signupTextAt(result.data, "UserID");
        auth->kavendrixId = signupTextAt(result.data, "KavendrixId");
        auth->recoveryEmail = signupTextAt(result.data, "RecoveryEmail");
        auth->phone = phone;
        auth->countryCode = countryCode;
        auth->token = token;
        auth->tokenSignIn = token;
        Data::authInfo() = auth;
        // Settings that are missing or unreadable are skipped and do not stop the sign-in.
        if (const Json *settings = json::find(result.data, "AccSettings"))
            if (auto parsed = settingsFrom(*settings)) Data::setUserSettings(std::make_shared<UserSetting>(*parsed));
        co_await Registry::instance().applicationService().saveAuthInfo(*auth);

        // A minimal user made from the answer: id, type, name and kavendrixId are filled, the
        // other texts passed in are empty.
        auto user =
            std::make_shared<ObjectModel>(auth->uid, QString(), QString(ObjectTypes::User), QString(), QString());
        user->name = auth->name;
        user->kavendrixId = auth->kavendrixId;
        Data::setUser(user);

        // Spawned rather than awaited, so the device record does not hold up the sign-in.
        spawn(sendDeviceRecord());
        Registry::instance().channel().sendWelcomeMsg();
        // Awaited after the identity and user are in Data, and before Completed, so the flow does
        // not end until the data load has finished.
        co_await HiveService::initService();
        co_await DataHelper::loadDataAfterSignIn();
        out(SignupState::completed());
        co_return;
    }

    data->recoveryEmail = signupTextAt(result.data, "RecoveryEmail");
    // onVerify sends this id along with the code the user types.
    data->codeId = signupTextAt(result.data, "CodeId");
    out(SignupState::result(SignupStep::VerifyActivationCode, data));
}

// Emits no state at all: the page stays where it is, and the outcome shows only as an alert.
QCoro::Task<> SignupBloc::onResend(ResendCodeEvent event, std::shared_ptr<SignupData> data)
{
    // The mail route needs an address as well as the wish for it. With toRecoveryEmail true but no
    // recoveryEmail stored, toEmail is false, and the alert names the phone instead.
    const bool toEmail = event.toRecoveryEmail && !data->recoveryEmail.isEmpty();
    PhoneCodeOptions options;
    options.sendToRecoveryEmail = toEmail;
    options.skipSMS = !event.sendSms;
    options.placeCall = event.placeCall;
    const APIResult result =
        co_await UserAPI::instance().sendPhoneActivationCode(data->countryCode, data->phone, options);
    if (!result.success) {
        AlertHelper::showWarning(translated(orFallback(result.message, kResendFail)));
        co_return;
    }
    // The newest id replaces the earlier one, so the next onVerify checks against the code just
    // requested.
    data->codeId = signupTextAt(result.data, "CodeId");
    const QString where = data->countryCode + QLatin1Char(' ') + data->phone;
    if (toEmail)
        AlertHelper::showSuccess(translated(kSentSmsEmail) + QLatin1Char(' ') + data->recoveryEmail);
    else if (event.placeCall)
        AlertHelper::showSuccess(translated(kSentCallPhone) + QLatin1Char(' ') + where);
    else
        AlertHelper::showSuccess(translated(kSentSmsPhone) + QLatin1Char(' ') + where);
}

QCoro::Task<> SignupBloc::onVerify(QString code, std::shared_ptr<SignupData> data, Emit out)
{
    out(SignupState::loading(QString::fromLatin1(kVerifying)));
    const APIResult result = co_await UserAPI::instance().verifyPhoneActivationCode(data->codeId, code);
    // A success without an identity signs nobody in: it counts as a failure.
    if (!result.success || signupTextAt(result.data, "AuthToken").isEmpty()
        || signupTextAt(result.data, "UserID").isEmpty()) {
        AlertHelper::showError(orFallback(result.message, kInvalidCode));
        out(SignupState::result(SignupStep::VerifyActivationCode, data));
        co_return;
    }
    co_await DataHelper::storageAuthenticate(result, data->countryCode, data->phone);
    co_await HiveService::initService();
    Registry::instance().channel().sendWelcomeMsg();
    spawn(sendDeviceRecord());
    // A missing IsNewUser counts as true and a missing IsPINRegistered as false, so an answer with
    // neither leads on to SettingName.
    const bool isNewUser = json::optBool(result.data, "IsNewUser").value_or(true);
    const bool pinRegistered = json::optBool(result.data, "IsPINRegistered").value_or(false);
    co_await DataHelper::loadDataAfterSignIn(isNewUser);
    // Only a new user without a registered PIN walks through the remaining steps. IsNewUser true
    // with IsPINRegistered true completes here, and so does IsNewUser false with IsPINRegistered
    // false.
    if (pinRegistered || !isNewUser) {
        // This branch never reaches the contacts step, so the merge request is started here, in
        // the background.
        spawn(ContactUtils::serverRequestMergeContacts());
        out(SignupState::completed());
        co_return;
    }
    out(SignupState::result(SignupStep::SettingName, data));
}

QCoro::Task<> SignupBloc::onName(QString name, std::shared_ptr<SignupData> data, Emit out)
{
    out(SignupState::loading());
    const APIResult result = co_await ObjectAPI::instance().setName(Data::authInfo()->uid, name);
    if (!result.success) {
        AlertHelper::showError(orFallback(result.message, kInvalidName));
        out(SignupState::result(SignupStep::SettingName, data));
        co_return;
    }
    // Awaited before the avatar step is emitted, so a user that could be loaded is already in Data
    // when that page shows.
    co_await reloadUser();
    out(SignupState::result(SignupStep::UploadAvatar, data));
}

// When no object comes back, the user already in Data stays.
QCoro::Task<> SignupBloc::reloadUser()
{
    ObjectModelPtr user = co_await Registry::instance().objects().getLazyObject(Data::authInfo()->uid, true);
    if (user) Data::setUser(user);
}

// A file wins over an icon. With neither, result stays empty and the flow goes on to SetLocation
// without changing the avatar. A failed setAvatar returns to the upload step.
QCoro::Task<> SignupBloc::onAvatar(UploadUserAvatarEvent event, std::shared_ptr<SignupData> data, Emit out)
{
    out(SignupState::loading());
    const QString uid = Data::authInfo()->uid;
    std::optional<APIResult> result;
    if (!event.file && event.icon) {
        result = co_await ObjectAPI::instance().setAvatar(uid, std::nullopt, event.icon->toString());
    } else if (event.file) {
        // A file that already has a model is used by its id without another upload; otherwise a
        // path or bytes must be present for uploadFile to be called.
        if (event.file->fileModel) {
            data->fileId = event.file->fileModel->fileID;
        } else if (!event.file->path.isEmpty() || event.file->bytes) {
            const Json uploaded = co_await FileAPI::instance().uploadFile(*event.file);
            // No id keeps the one of an earlier attempt.
            if (const QString id = signupTextAt(uploaded, "FileID"); !id.isEmpty()) data->fileId = id;
        }
        if (data->fileId && !data->fileId->isEmpty())
            result = co_await ObjectAPI::instance().setAvatar(uid, *data->fileId);
    }
    if (result && result->success) {
        const Json *object = json::find(result->data, "Object");
        // The updated user may sit under "Object" or "Document"; the second is tried when the
        // first is missing or no object. If neither fits, Data keeps its user.
        if (!object || !object->is_object()) object = json::find(result->data, "Document");
        if (object && object->is_object()) Data::setUser(ObjectModel::fromJson(*object));
    }
    if (result && !result->success) {
        AlertHelper::showError(orFallback(result->message, kUploadFail));
        out(SignupState::result(SignupStep::UploadAvatar, data));
        co_return;
    }
    out(SignupState::result(SignupStep::SetLocation, data));
}

QCoro::Task<> SignupBloc::onLocation(SetLocationEvent event, std::shared_ptr<SignupData> data, Emit out)
{
    out(SignupState::loading());
    try {
        const bool granted = co_await PermissionHelper().requestPermission(event.context, PermissionType::Location);
        // A refusal shows the location step again instead of moving on.
        if (!granted) {
            out(SignupState::result(SignupStep::SetLocation, data));
            co_return;
        }
        const Outcome<ObjectModelPtr> user = co_await Registry::instance().objects().setLocation(
            Data::user(), event.latitude, event.longitude, event.address);
        // Error and value are checked separately, and neither stops the flow: after a failed save
        // the alert shows and the contacts step still follows.
        if (user.failed()) AlertHelper::showError(*user.error);
        if (user.value) Data::setUser(user.value);
    } catch (...) {
        // The exception is only logged; control then reaches the last out, so the page does not
        // stay in Loading.
        Utils::logError(QStringLiteral("SignUpBloc._mapSetLocationEventToState() : ")
                        + exceptionText(std::current_exception()));
    }
    out(SignupState::result(SignupStep::MergePhoneContacts, data));
}

// Unlike the location step, a refused permission does not hold the user here: the flow goes on to
// SelectInterests whether contacts were sent, refused or failed with an exception.
QCoro::Task<> SignupBloc::onContacts(QPointer<QWidget> context, std::shared_ptr<SignupData> data, Emit out)
{
    out(SignupState::loading());
    try {
        const bool granted = co_await PermissionHelper().requestPermission(context, PermissionType::Contact);
        if (granted) {
            PhoneContacts &device = Registry::instance().phoneContacts();
            const Json contacts = co_await device.readContacts();
            // An empty address book sends nothing and shows no alert, yet the merge setting below
            // is still saved.
            if (contacts.is_array() && !contacts.empty()) {
                const auto [sent, message] = co_await device.savePhoneContactsEncrypt(contacts);
                // The people found are contacts now: pickers offer them at once.
                if (sent) spawn(Registry::instance().objects().getLazyContactList(true, true));
                // The page may have been closed during the awaits. The QPointer then reads as
                // null, and the alert is left out.
                if (context && context->isVisible()) {
                    if (sent)
                        AlertHelper::showSuccess(translated(kMergeSuccess));
                    else
                        AlertHelper::showWarning(translated(kMergeFailed) + message);
                }
            }
            spawn(saveMergeSetting());
        }
    } catch (...) {
        Utils::logError(QStringLiteral("SignUpBloc._mapMergePhoneContactsEventToState() : ")
                        + exceptionText(std::current_exception()));
    }
    out(SignupState::result(SignupStep::SelectInterests, data));
}

QCoro::Task<> SignupBloc::saveMergeSetting()
{
    std::shared_ptr<UserSetting> settings = Data::userSettings();
    const bool before = settings->autoMergeContacts;
    // The flag is set before the request because the settings text sent is built from this object.
    // On failure it goes back: from false it becomes true, is sent, and ends as false again.
    settings->autoMergeContacts = true;
    const APIResult result = co_await GeneralAPI::instance().saveUserSettingsRequest(settings->toString());
    // On success the request put the server's copy into Data.
    if (!result.success) settings->autoMergeContacts = before;
    // Data is read afresh because after a success it may hold a different object than settings.
    // The local copy is written after a failure too, with the restored flag.
    Registry::instance().applicationService().setUserSettings(*Data::userSettings());
}

QCoro::Task<> SignupBloc::onInterests(QStringList interests, Emit out)
{
    // Choosing nothing skips the step: sign-up completes without a request or a Loading state.
    if (interests.isEmpty()) {
        out(SignupState::completed());
        co_return;
    }
    out(SignupState::loading());
    const APIResult result = co_await GeneralAPI::instance().accountSetInterestRequest(interests);
    // A failure is shown but does not block: this is the last step, and Completed follows either
    // way.
    if (!result.success) AlertHelper::showError(orFallback(result.message, kSystemError));
    co_await reloadUser();
    out(SignupState::completed());
}

// The name is compared exactly, so any system other than "windows" in lower case yields an empty
// object.
Json SignupBloc::deviceDescription(const QString &operatingSystem)
{
    Json out = Json::object();
    // The system and its version only: nothing that names the machine or a
    // person, no product keys. Every value is a plain number or text.
    if (operatingSystem != QLatin1String("windows")) return out;
    const QOperatingSystemVersion os = QOperatingSystemVersion::current();
    out["numberOfCores"] = QThread::idealThreadCount();
    out["majorVersion"] = os.majorVersion();
    out["minorVersion"] = os.minorVersion();
    // On Windows Qt keeps the build number in the micro version: 10.0.22631 gives 10, 0 and 22631.
    // Windows 11 also reports major version 10, so the build number is what tells the two apart.
    out["buildNumber"] = os.microVersion();
    out["productName"] = ss(QSysInfo::prettyProductName());
    out["displayVersion"] = ss(QSysInfo::productVersion());
    return out;
}

// Sent on other systems too, with an empty description. It is started with spawn, so sign-in never
// waits for it.
QCoro::Task<> SignupBloc::sendDeviceRecord()
{
    // The answer is of no use here.
    (void)co_await GeneralAPI::instance().saveDeviceInfo(deviceDescription(Config::operatingSystem));
}

} // namespace kx
