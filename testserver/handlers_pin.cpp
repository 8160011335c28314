// The PIN: verification with a limit on wrong attempts, and the change with
// the current PIN or, for a forgotten one, shortly after the account proved
// its phone with a code.
#include "handler_util.h"

namespace kx::testserver {

using namespace util;

namespace {

constexpr const char *kPinLocked = "Too many wrong PIN attempts. Reset your PIN with a code sent to your phone.";

void requireUnlocked(const EndpointState &es, const User &user)
{
    const auto it = es.pinFailures.find(user.id);
    if (it != es.pinFailures.end() && it->second >= EndpointState::kPinAttempts) throw Refused(kPinLocked);
}

// One more wrong PIN; the one that reaches the limit says so at once.
Json wrongPin(EndpointState &es, const User &user)
{
    if (++es.pinFailures[user.id] >= EndpointState::kPinAttempts) throw Refused(kPinLocked);
    // A wrong PIN is answered with an error code and no message.
    return TestServer::failure(QString(), kCodeBadRequest, QStringLiteral("InvalidPIN"));
}

} // namespace

qint64 EndpointState::now() const { return nowMs() + clockShiftMs; }

void installPinHandlers(TestServer &server, EndpointState &es)
{
    using A = TestServer::Access;

    on(server, "10A883C3-37A5-441D-8D82-DCF0D7F76426", A::User, [&es](TestServer::Call &c) {
        requireUnlocked(es, *c.user);
        if (c.user->pin.isEmpty() || str(c.body, "PIN") != c.user->pin) return wrongPin(es, *c.user);
        es.pinFailures.erase(c.user->id);
        Json document = Json::object();
        document["UserID"] = s(c.user->id);
        document["KavendrixId"] = s(c.user->kavendrixId);
        document["Name"] = s(c.user->name);
        document["Headline"] = c.user->object.value("Description", Json(""));
        Json data = Json::object();
        data["Document"] = std::move(document);
        return ok(data);
    });

    on(server, "727ED9FA-FC42-43F9-BA18-EF186D39775B", A::User, [&es](TestServer::Call &c) {
        const QString newPin = str(c.body, "NewPIN");
        if (newPin.size() != 6 || !std::all_of(newPin.begin(), newPin.end(), [](QChar ch) { return ch.isDigit(); }))
            throw Refused("The PIN must be six digits");
        User &user = *c.user;
        if (c.body.contains("CurrentPIN")) {
            requireUnlocked(es, user);
            if (str(c.body, "CurrentPIN") != user.pin) return wrongPin(es, user);
        } else if (!user.pin.isEmpty()) {
            // Without the current PIN only a fresh proof of the phone will do, once.
            const auto verified = es.codeVerifiedAt.find(user.id);
            if (verified == es.codeVerifiedAt.end() || es.now() - verified->second > EndpointState::kPinResetWindowMs)
                throw Refused("Verify a code sent to your phone first");
            es.codeVerifiedAt.erase(verified);
        }
        user.pin = newPin;
        es.pinFailures.erase(user.id);
        return ok();
    });
}

} // namespace kx::testserver
