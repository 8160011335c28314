#pragma once
// The state holder of signing in. Each screen that signs in makes its own:
// the welcome route restores a stored identity, the PIN screen unlocks it
// with biometrics or the account PIN (and asks for a recovery code), and the
// QR screen signs in from the server's sign-in message.
#include "platform/bloc.h"
#include "platform/json.h"

#include <QString>
#include <memory>

namespace kx {

class KxLocalization;
class MessageModel;

struct AuthEvent {};
// Restore the stored identity at start.
struct AuthWelcome : AuthEvent {};
// Start the biometric unlock when the device offers it.
struct AuthInitial : AuthEvent {};
struct AuthSignInWithFingerPrint : AuthEvent {};
struct UserSignInWithPin : AuthEvent {
    QString pin;
};
// Send a recovery code to the signed-in phone.
struct UserForgotPin : AuthEvent {};
// Sign in from the server's sign-in message of the QR screen.
struct UserSignWithBarcode : AuthEvent {
    std::shared_ptr<MessageModel> message;
};
// After a sign-in: a pending contact merge, accepted call and push message.
struct DetectFcmAndCallkitIncoming : AuthEvent {};

struct AuthState {
    enum class Kind { Started, Loading, Authenticated, NotAuthenticated, ActivationCodeSent, Failure };
    Kind kind = Kind::Started;
    bool requireTouchIDAndPin = false; // Authenticated: the PIN or biometric lock must be passed first
    QString codeId;                    // ActivationCodeSent
    Json data;                         // ActivationCodeSent
    QString message;                   // Failure

    static AuthState started() { return {}; }
    static AuthState loading();
    static AuthState authenticated(bool requireTouchIDAndPin = false);
    static AuthState notAuthenticated();
    static AuthState activationCodeSent(QString codeId, Json data);
    static AuthState failure(QString message);

    bool operator==(const AuthState &o) const
    {
        return kind == o.kind && requireTouchIDAndPin == o.requireTouchIDAndPin && codeId == o.codeId && data == o.data
               && message == o.message;
    }
};

class AuthBloc : public Bloc<AuthEvent, AuthState> {
public:
    static constexpr const char *kInvalidPin = "Invalid Pin Number";
    static constexpr const char *kUnknownError = "An unknown error occurred: ";
    static constexpr const char *kBiometricReasonKey = "fingerprint_AndroidRequiredTitle";

    // `localization`: the screen's translations, for the biometric prompt.
    explicit AuthBloc(std::shared_ptr<KxLocalization> localization = nullptr);
    ~AuthBloc() override;

private:
    QCoro::Task<> onWelcome(Emit out);
    QCoro::Task<> onInitial(Emit out);
    QCoro::Task<> onFingerPrint(Emit out);
    QCoro::Task<> onPin(QString pin, Emit out);
    QCoro::Task<> onForgotPin(Emit out);
    QCoro::Task<> onBarcode(std::shared_ptr<MessageModel> message, Emit out);
    QCoro::Task<> onDetectFcmAndCallkit();

    std::shared_ptr<KxLocalization> m_localization;
    // Handlers that outlive their awaits check this before touching the holder.
    std::shared_ptr<bool> m_life = std::make_shared<bool>(true);
};

} // namespace kx
