#pragma once
// The state holder of the sign-up wizard: language, agreement, phone number,
// activation code and, for a new account, name, picture, location, phone
// contacts and interests. The wizard screen adds one event per user action
// and shows the step of the last result; this holder calls the server,
// stores the new identity, opens the per-user stores and starts the first
// data load.
#include "models/file_pick_info.h"
#include "platform/bloc.h"
#include "platform/json_fwd.h"
#include "views/widgets/avatar/icon_data_kavo.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

namespace kx {

// In enumeration order; the order a new user meets them is the holder's
// answers: language, agreement, phone, code, name, picture, location,
// contacts, interests.
enum class SignupStep {
    ChooseLanguage,
    Agreement,
    EnterPhone,
    VerifyActivationCode,
    SettingName,
    SelectInterests,
    UploadAvatar,
    SetLocation,
    MergePhoneContacts,
};

QString toString(SignupStep step); // "SignupStep.EnterPhone"

// The wizard's data: one object per holder, carried by every result.
struct SignupData {
    QString language = QStringLiteral("en");
    QString countryCode;
    QString phone;
    QString codeId;
    QString recoveryEmail;
    std::optional<QString> fileId;
};

struct SignupEvent {};
struct NextStepEvent : SignupEvent {
    SignupStep step = SignupStep::ChooseLanguage;
    std::optional<QString> value;
};
// `step`: the step shown now.
struct PreviousStepEvent : SignupEvent {
    SignupStep step = SignupStep::ChooseLanguage;
};
struct ResendCodeEvent : SignupEvent {
    bool toRecoveryEmail = false;
    bool placeCall = false;
    bool sendSms = true;
};
struct VerifyCodeEvent : SignupEvent {
    QString code;
};
struct SubmitSignUpEvent : SignupEvent {
    QString countryCode;
    QString phone;
};
struct SubmitSettingNameEvent : SignupEvent {
    QString name;
};
struct SubmitSettingInterestEvent : SignupEvent {
    QStringList interests; // category ids
};
struct UploadUserAvatarEvent : SignupEvent {
    std::optional<FilePickInfo> file;
    std::optional<IconDataKavo> icon;
};
// `context`: the screen, for the permission's explanation dialog.
struct SetLocationEvent : SignupEvent {
    QPointer<QWidget> context;
    double latitude = 0;
    double longitude = 0;
    QString address;
};
struct MergePhoneContactsEvent : SignupEvent {
    QPointer<QWidget> context;
};

struct SignupState {
    enum class Kind { Initial, Loading, Result, Completed };
    Kind kind = Kind::Initial;
    std::optional<QString> message; // Loading: "Verifying" while the code is checked
    SignupStep step = SignupStep::ChooseLanguage;
    std::shared_ptr<SignupData> data; // Result: the holder's one data object

    static SignupState initial() { return {}; }
    static SignupState loading(std::optional<QString> message = std::nullopt);
    static SignupState result(SignupStep step, std::shared_ptr<SignupData> data);
    static SignupState completed();

    // Results compare by step and data object: the data is always the same
    // object, so two results of one step are equal.
    bool operator==(const SignupState &o) const
    {
        return kind == o.kind && message == o.message && step == o.step && data == o.data;
    }
};

class SignupBloc : public Bloc<SignupEvent, SignupState> {
public:
    static constexpr const char *kVerifying = "Verifying";
    // Toast fallbacks, used only when the server's message is empty.
    static constexpr const char *kInvalidPhone = "Invalid Phone Number";      // translated
    static constexpr const char *kResendFail = "Resend code fail";            // translated
    static constexpr const char *kInvalidCode = "Invalid Activation Code";    // as is
    static constexpr const char *kInvalidName = "Invalid Set name";           // as is
    static constexpr const char *kUploadFail = "Upload profile picture fail"; // as is
    static constexpr const char *kSystemError = "System error";               // as is
    static constexpr const char *kMergeSuccess = "Merge contact success";     // translated
    static constexpr const char *kMergeFailed = "Merge contact failed: ";     // translated, then the message
    static constexpr const char *kSentSmsEmail = "We've sent an SMS with activation code to your email";
    static constexpr const char *kSentCallPhone = "We've sent an Call with activation code to your phone";
    static constexpr const char *kSentSmsPhone = "We've sent an SMS with activation code to your phone";

    // Without a language: SignupInitial (the language step). With one: the
    // phone step, the data in that language.
    explicit SignupBloc(std::optional<QString> resumeInLanguage = std::nullopt);

    // Where the wizard starts on this device: at the phone step, in the
    // stored language, once the agreement and a language are stored ("en"
    // when the stored text is empty); else none.
    static std::optional<QString> storedStart();

    // The holder's data object, the one every result carries.
    const std::shared_ptr<SignupData> &data() const { return m_data; }

    // The device description sent after a sign-in, by operating system:
    // plain JSON values only; empty for any system but Windows.
    static Json deviceDescription(const QString &operatingSystem);

private:
    static QCoro::Task<> onSubmitPhone(QString countryCode, QString phone, std::shared_ptr<SignupData> data, Emit out);
    static QCoro::Task<> onResend(ResendCodeEvent event, std::shared_ptr<SignupData> data);
    static QCoro::Task<> onVerify(QString code, std::shared_ptr<SignupData> data, Emit out);
    static QCoro::Task<> onName(QString name, std::shared_ptr<SignupData> data, Emit out);
    static QCoro::Task<> onAvatar(UploadUserAvatarEvent event, std::shared_ptr<SignupData> data, Emit out);
    static QCoro::Task<> onLocation(SetLocationEvent event, std::shared_ptr<SignupData> data, Emit out);
    static QCoro::Task<> onContacts(QPointer<QWidget> context, std::shared_ptr<SignupData> data, Emit out);
    static QCoro::Task<> onInterests(QStringList interests, Emit out);

    static QCoro::Task<> reloadUser();
    static QCoro::Task<> sendDeviceRecord();
    static QCoro::Task<> saveMergeSetting();

    std::shared_ptr<SignupData> m_data;
};

} // namespace kx
