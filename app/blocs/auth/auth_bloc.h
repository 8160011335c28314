#pragma once
// The state holder of signing in. Each screen that signs in makes its own.
// This holder restores a stored identity when the app starts.
#include "platform/bloc.h"
#include "platform/json.h"

#include <QString>

namespace kx {

struct AuthEvent {};
// Restore the stored identity at start.
struct AuthWelcome : AuthEvent {};

struct AuthState {
    enum class Kind { Started, Loading, Authenticated, NotAuthenticated, ActivationCodeSent, Failure };
    Kind kind = Kind::Started;
    bool requireTouchIDAndPin = false;   // Authenticated: the PIN or biometric lock must be passed first
    QString codeId;                      // ActivationCodeSent
    Json data;                           // ActivationCodeSent
    QString message;                     // Failure

    static AuthState started() { return {}; }
    static AuthState authenticated(bool requireTouchIDAndPin = false);
    static AuthState notAuthenticated();
    static AuthState failure(QString message);

    bool operator==(const AuthState &o) const
    {
        return kind == o.kind && requireTouchIDAndPin == o.requireTouchIDAndPin && codeId == o.codeId
            && data == o.data && message == o.message;
    }
};

class AuthBloc : public Bloc<AuthEvent, AuthState> {
public:
    AuthBloc();

private:
    QCoro::Task<> onWelcome(Emit out);
};

} // namespace kx
