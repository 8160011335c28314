#pragma once
// The recovery of a forgotten PIN for a user locked out by the PIN screen: a
// code goes to the account's phone (SMS or call) or recovery e-mail, the
// server verifies it, and a new PIN is set without the old one. The
// recovery screen and the new-PIN screen each own one.
#include "platform/behavior_subject.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace kx {

enum class PinEvent { Initialize, Loading, Done, ReEnterOTP, ReEnterPin };

// "PinEvent." followed by the name.
QString pinEventText(PinEvent event);

class PinBloc {
public:
    static constexpr const char *kInvalidData = "Invalid Data";
    static constexpr const char *kInvalidCode = "Invalid activation code";

    PinBloc();
    ~PinBloc();
    PinBloc(const PinBloc &) = delete;
    PinBloc &operator=(const PinBloc &) = delete;

    BehaviorSubject<PinEvent> &stream() { return m_state->subject; }
    void dispose();
    void close() { dispose(); }

    // The id of the last code sent; the verification sends it with the code.
    QString codeId() const { return m_state->codeId; }
    void setCodeId(const QString &id) { m_state->codeId = id; }

    // A new code to the phone by SMS, by call (`placeCall`, `skipSMS`), or to
    // the recovery address when `email` is a non-empty text. A failure keeps
    // the previous code id.
    QCoro::Task<> submitForgotResendCode(std::optional<QString> email, bool placeCall, bool skipSMS);
    // A verified code opens "/forgot_change_pin" above `context`; a wrong one
    // ends in ReEnterOTP.
    QCoro::Task<> submitForgotVerifyAccessCode(QWidget *context, QString code);
    // The new PIN, without the current one (the server accepts that only
    // shortly after a verified code). Home only once it is saved; a refusal
    // is shown and the screen stays for another try.
    QCoro::Task<> submitForgotChangePin(QWidget *context, QString pin);

private:
    // Shared with running requests, so that they outlive a disposed holder.
    struct State {
        BehaviorSubject<PinEvent> subject{PinEvent::Initialize};
        QString codeId;
        void addIfOpen(PinEvent e)
        {
            if (!subject.isClosed()) subject.add(e);
        }
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace kx
