#pragma once
// The accounts the signed-in person owns (organisations) and those shared
// with them, the switch to one of them, and the removal of the account in
// use. One per account list shown; the lists live as long as the holder.
#include "platform/behavior_subject.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace kx {

class ObjectModel;
struct APIResult;

class SwitchAccountBloc {
public:
    static constexpr const char *kCannotLoadUser = "Cannot load user";
    static constexpr const char *kNoAuthToken = "Server don't send data auth token: ";

    SwitchAccountBloc();
    ~SwitchAccountBloc();
    SwitchAccountBloc(const SwitchAccountBloc &) = delete;
    SwitchAccountBloc &operator=(const SwitchAccountBloc &) = delete;

    // True while the lists load for the first time (or after a switch).
    BehaviorSubject<bool> &stream() { return m_state->loading; }
    void dispose();
    void close() { dispose(); }

    // Empty while nothing is loaded.
    QList<std::shared_ptr<ObjectModel>> owningAccounts() const;
    QList<std::shared_ptr<ObjectModel>> sharedAccounts() const;
    // The person's own account as the last answer named it; nullptr before.
    std::shared_ptr<ObjectModel> authAccount() const { return m_state->authAccount; }

    QCoro::Task<> loadSwitchEnabledAccount();
    // Switches the app to the user object `accountId`: token, user, settings
    // and stores; the WebSocket carries the new token from the welcome on.
    QCoro::Task<> switchAccount(QString accountId);

    // Removes the account whose token the app carries. For a switched-to
    // account the person's own account takes over again with the answer's
    // token. `isMainAccount`: the account in use is the person's own.
    static QCoro::Task<APIResult> removeAccount(bool isMainAccount);

private:
    struct State {
        BehaviorSubject<bool> loading{false};
        std::optional<QList<std::shared_ptr<ObjectModel>>> owned;
        std::optional<QList<std::shared_ptr<ObjectModel>>> shared;
        std::shared_ptr<ObjectModel> authAccount;
        void addIfOpen(bool v)
        {
            if (!loading.isClosed()) loading.add(v);
        }
    };
    static QCoro::Task<> switchRequest(std::shared_ptr<State> state, QString accountId);

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace kx
