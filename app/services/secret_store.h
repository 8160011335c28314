#pragma once
// Where the sign-in identity is kept protected: the operating system's
// per-user keyring. A store that gets no answer from a keyring says so
// (Unavailable) rather than failing, and the caller decides where the value
// goes instead.
#include <QCoroTask>
#include <QString>
#include <map>
#include <optional>

namespace kx {

class SecretStore {
public:
    enum class Status { Found, NotFound, Unavailable };
    struct ReadResult {
        Status status = Status::Unavailable;
        QString value; // when Found
    };

    virtual ~SecretStore();
    virtual QCoro::Task<ReadResult> read(QString key);
    // True when the keyring took the value.
    virtual QCoro::Task<bool> write(QString key, QString value);
    // True when the keyring holds no value under `key` afterwards.
    virtual QCoro::Task<bool> remove(QString key);

    // The installed store; the default one has no keyring (every answer
    // Unavailable), so nothing reaches the system bus unless the app installs
    // the keyring store.
    static SecretStore &current();
    // Not owned; nullptr goes back to the default.
    static void install(SecretStore *store);
};

// The system keyring (Secret Service or KWallet on Linux, the credential
// manager on Windows) under the service name "kavendrix". On Linux it first
// checks, without blocking, that a keyring service is on the session bus;
// without a session bus it answers Unavailable at once.
class KeychainSecretStore : public SecretStore {
public:
    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QCoro::Task<bool> reachable();
    std::optional<bool> m_reachable;
};

// In memory, for tests: `answers` false plays a machine without a keyring.
class FakeSecretStore : public SecretStore {
public:
    bool answers = true;
    std::map<QString, QString> values;
    int writes = 0;

    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;
};

} // namespace kx
