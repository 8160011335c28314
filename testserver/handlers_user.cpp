// The account: phone codes, sign-out, account switch and removal, login
// phones, contact merge, contacts and access answers.
#include "handler_util.h"

#include <algorithm>
#include <QCryptographicHash>
#include <QRandomGenerator>

namespace kx::testserver {

using namespace util;

namespace {

// Gives the digest as lower-case hex. The contact merge compares digests as plain strings, so a
// digest sent in upper case would match nobody.
QString md5(const QString &v)
{
    return QString::fromLatin1(QCryptographicHash::hash(v.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Brings a phone to the one form in which phones are compared: digits and plus signs are kept, the
// rest is dropped, and a plus goes in front if there is none. "49" with "(170) 123-4" gives
// "+491701234", and so does "+49" with "1701234". Two empty parts give "+", not an empty string,
// so callers must test the raw phone for emptiness themselves.
QString fullPhone(const QString &countryCode, const QString &phone)
{
    QString out;
    for (const QChar c : countryCode + phone)
        if (c.isDigit() || c == QLatin1Char('+')) out.append(c);
    if (!out.startsWith(QLatin1Char('+'))) out.prepend(QLatin1Char('+'));
    return out;
}

// The demo's bookmarked plot, shared with every new account: a newcomer
// finds it among their favourites and may react to it and comment on it.
// Nothing is shared on a server without the demo data.
constexpr const char *kNewcomerSharedPlot = "7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d503";

// The demo's guide to the object pages: a newcomer finds it among their
// favourites and reads the conversations of its pages and of its channel.
constexpr const char *kNewcomerGuide = "6a1f0c52-4a6b-4c8d-9e0f-3c4d5e6f0001";
constexpr const char *kNewcomerGuideConversations[] = {"6a1f0c52-4a6b-4c8d-9e0f-3c4d5e6f0004",
                                                       "6a1f0c52-4a6b-4c8d-9e0f-3c4d5e6f0005",
                                                       "6a1f0c52-4a6b-4c8d-9e0f-3c4d5e6f0007"};

// Does nothing when the guide object is absent. The ids are appended without a look for
// duplicates, so this must run just once per user; the sign-in handler calls it through
// shareWithNewcomer, only for an account it has just made.
void shareGuideWithNewcomer(ServerState &st, User &user)
{
    if (!findObject(st, QString::fromLatin1(kNewcomerGuide))) return;
    user.sharedWithMe.insert(QString::fromLatin1(kNewcomerGuide));
    for (const char *list : {"BOOKMARK_LIST", "SHARED_WITH_ME"}) {
        Json &ids = st.lists[s(user.id)][list];
        // A list used for the first time is still null here, so it is made an array before the id
        // is added.
        if (!ids.is_array()) ids = Json::array();
        ids.push_back(kNewcomerGuide);
    }
    // Each conversation is looked up on its own; one that is not loaded is skipped and the others
    // are still joined.
    for (const char *cid : kNewcomerGuideConversations)
        if (Json *c = findConversation(st, QString::fromLatin1(cid))) addJoin(*c, user.id, QStringLiteral("Member"));
}

// Without the plot this returns before the guide is shared as well, so a newcomer gets the guide
// only where both objects exist.
void shareWithNewcomer(ServerState &st, User &user)
{
    if (!findObject(st, QString::fromLatin1(kNewcomerSharedPlot))) return;
    user.sharedWithMe.insert(QString::fromLatin1(kNewcomerSharedPlot));
    for (const char *list : {"BOOKMARK_LIST", "SHARED_WITH_ME"}) {
        Json &ids = st.lists[s(user.id)][list];
        if (!ids.is_array()) ids = Json::array();
        ids.push_back(kNewcomerSharedPlot);
    }
    shareGuideWithNewcomer(st, user);
}

// Who uses the phone, as main or further login phone.
User *phoneOwner(ServerState &st, EndpointState &es, const QString &phone)
{
    // Expects `phone` in the form fullPhone gives. Main phones are searched before login phones,
    // so a main phone wins if a number is found in both places. Users whose phone was cleared are
    // skipped, since fullPhone would otherwise reduce them to their bare country code.
    for (auto &[uid, u] : st.users)
        if (!u.phone.isEmpty() && fullPhone(u.countryCode, u.phone) == phone) return &u;
    for (const auto &[uid, phones] : es.loginPhones)
        if (phones.contains(phone)) return st.user(uid);
    return nullptr;
}

// Stores a new code entry and returns its id. `userId` ties the code to its purpose: it is empty
// for a sign-in and the caller's id for adding a login phone. Both places that redeem a code
// compare it, so a code made for one purpose is refused for the other.
QString issueCode(EndpointState &es, const Json &body, const QString &userId)
{
    const QString countryCode = str(body, "CountryCode");
    const QString phone = str(body, "PhoneNumber");
    if (countryCode.isEmpty() || phone.isEmpty()) throw Refused("Phone number is required");
    const QString codeId = newId();
    Json entry = Json::object();
    entry["Phone"] = s(fullPhone(countryCode, phone));
    entry["CountryCode"] = s(countryCode);
    // The two raw parts are kept beside the full phone because a new account takes them over as
    // its country code and phone.
    entry["PhoneNumber"] = s(phone);
    // The code the server chose; tests read it from the entry.
    const QString code = es.codeValue.isEmpty() ? QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(10000),
                                                                           4, 10, QLatin1Char('0'))
                                                : es.codeValue;
    // A drawn number lies between 0 and 9999 and is padded to four places, so 42 is stored as
    // "0042". It stays text, and a client must send the leading zeros too.
    entry["CodeValue"] = s(code);
    entry["UserID"] = s(userId);
    es.phoneCodes[codeId] = entry;
    return codeId;
}

// The code entry for "CodeId" when "CodeValue" matches; used once.
Json takeCode(EndpointState &es, const Json &body, const QString &userId)
{
    // An unknown id, a code made for another user and a wrong value all get the same answer. The
    // entry is erased only on a match, so it survives a wrong value and can be tried again.
    auto it = es.phoneCodes.find(str(body, "CodeId"));
    if (it == es.phoneCodes.end() || str(it->second, "UserID") != userId) throw Refused("Invalid activation code");
    if (str(it->second, "CodeValue") != str(body, "CodeValue")) throw Refused("Invalid activation code");
    // The entry is copied first, because erasing it invalidates the iterator.
    Json entry = it->second;
    es.phoneCodes.erase(it);
    return entry;
}

// Puts the main account first, then the accounts that name it as owner. Ids without a user record
// are left out.
Json accountList(ServerState &st, EndpointState &es, const QString &mainId)
{
    Json out = Json::array();
    if (User *main = st.user(mainId)) out.push_back(main->object);
    for (const auto &[account, owner] : es.accountOwner)
        if (owner == mainId)
            if (User *u = st.user(account)) out.push_back(u->object);
    return out;
}

// An account without an owner entry is its own main account. Only one step is followed: the owner
// of an owner is not looked up.
QString mainAccountOf(EndpointState &es, const QString &userId)
{
    auto it = es.accountOwner.find(userId);
    return it == es.accountOwner.end() ? userId : it->second;
}

} // namespace

// The first entry for this object and user decides, with both ids compared regardless of case. An
// empty result means no role in force: there is no entry, or it is still "Pending" or is
// "Blocked".
QString grantedAccessRole(const EndpointState &es, const QString &objectId, const QString &userId)
{
    for (const Json &e : es.accessEntries) {
        if (str(e, "ObjectID").toLower() != objectId.toLower() || str(e, "AccessorID").toLower() != userId.toLower())
            continue;
        const QString status = str(e, "Status");
        if (status == QLatin1String("Pending") || status == QLatin1String("Blocked")) return {};
        return str(e, "Role");
    }
    return {};
}

// Returns the stored object if the user owns it or holds a granted "Admin" role on it, and throws
// otherwise. A refusal set for `guid` comes before everything else, so its text is thrown even for
// the owner or for an unknown object.
Json &requireAccessManager(ServerState &st, const EndpointState &es, const QString &objectId, const User &user,
                           const char *guid)
{
    if (auto it = es.refuse.find(QString::fromLatin1(guid)); it != es.refuse.end()) throw Refused(s(it->second));
    Json &o = requireObject(st, objectId);
    if (owns(o, user) || grantedAccessRole(es, objectId, user.id) == QLatin1String("Admin")) return o;
    throw Refused("Access denied");
}

// The demo's "Garden club" takes a newcomer in as an admin, on their chat list.
static void welcomeToGardenClub(ServerState &st, const QString &userId)
{
    static const QString club = QStringLiteral("7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d501");
    // The same id names both the club's conversation and its object, and both must exist before
    // the user is joined or any list is touched.
    Json *conversation = findConversation(st, club);
    if (!conversation || !findObject(st, club)) return; // no demo data loaded
    addJoin(*conversation, userId, QStringLiteral("Admin"));
    Json &chats = st.lists[s(userId)]["CHAT_LIST"];
    if (!chats.is_array()) chats = Json::array();
    chats.push_back(s(club));
}

// The handlers keep references to the server's state, to `es`, or to both, so these must live as
// long as the handlers can be called.
void installUserHandlers(TestServer &server, EndpointState &es)
{
    using A = TestServer::Access;
    ServerState &st = server.state();

    // First step of a sign-in. A known phone gets a token at once if `signInAtOnce` is set;
    // otherwise a code is issued, for an unknown phone too, and the next handler redeems it. The
    // code carries an empty user id because nobody is signed in yet.
    on(server, "CC1DACB7-B9CD-43B4-8FD2-291383A4190F", A::Anyone, [&st, &es](TestServer::Call &c) {
        const QString phone = fullPhone(str(c.body, "CountryCode"), str(c.body, "PhoneNumber"));
        User *known = phoneOwner(st, es, phone);
        Json data = Json::object();
        if (es.signInAtOnce && known) {
            data["AuthToken"] = s(st.issueToken(known->id));
            data["UserID"] = s(known->id);
            data["Name"] = s(known->name);
            data["KavendrixId"] = s(known->kavendrixId);
            data["RecoveryEmail"] = s(es.recoveryEmails[known->id]);
            data["AccSettings"] = es.userSettings.count(known->id) ? es.userSettings[known->id].dump() : "{}";
            return ok(data);
        }
        // A PIN recovery may ask for the code by call or at the recovery address.
        const bool toEmail = flag(c.body, "SendToRecoveryEmail");
        // `known` is tested first because the address lookup dereferences it.
        if (toEmail && (!known || es.recoveryEmails[known->id].isEmpty())) throw Refused("No recovery e-mail address");
        const QString codeId = issueCode(es, c.body, QString());
        // The e-mail choice takes precedence: "PlaceCall" is looked at only when the code does not
        // go to the recovery address.
        es.phoneCodes[codeId]["Via"] = toEmail ? "email" : flag(c.body, "PlaceCall") ? "call" : "sms";
        data["CodeId"] = s(codeId);
        data["RecoveryEmail"] = known ? s(es.recoveryEmails[known->id]) : "";
        return ok(data);
    });

    // Second step of a sign-in: redeems the code, finds the phone's user or makes one, and issues
    // a token. The phone comes from the stored entry, not from this request, so the account is the
    // one whose number the code was issued for.
    on(server, "D148991C-3C83-407B-93BB-6A70E677C08C", A::Anyone, [&st, &es](TestServer::Call &c) {
        const Json entry = takeCode(es, c.body, QString());
        User *user = phoneOwner(st, es, str(entry, "Phone"));
        // Noted now because `user` is set in the block below and would no longer tell a new
        // account from an old one.
        const bool isNew = !user;
        if (!user) {
            User fresh;
            fresh.id = newId();
            fresh.countryCode = str(entry, "CountryCode");
            fresh.phone = str(entry, "PhoneNumber");
            // A new account's public id, as the service hands one out.
            fresh.kavendrixId = QStringLiteral("kx.") + fresh.id.left(8);
            fresh.object =
                newObject(fresh.id, QStringLiteral("d3dcc4c3-45e9-4160-bed4-a36be214471d"), QString(), QString());
            fresh.object["KavendrixId"] = s(fresh.kavendrixId);
            // From here on `user` must point to what addUser returns, as `fresh` ends with this
            // block. The shares and the club need the user to be in the state already.
            user = &st.addUser(fresh);
            es.madeAccounts.insert(user->id);
            shareWithNewcomer(st, *user);
            welcomeToGardenClub(st, user->id);
        }
        // Proof of the phone: opens the PIN reset window and lifts a PIN lock.
        es.codeVerifiedAt[user->id] = es.now();
        es.pinFailures.erase(user->id);
        Json data = Json::object();
        data["UserID"] = s(user->id);
        data["AuthToken"] = s(st.issueToken(user->id));
        data["Name"] = s(user->name);
        data["KavendrixId"] = s(user->kavendrixId);
        data["IsNewUser"] = isNew;
        data["IsPINRegistered"] = !user->pin.isEmpty();
        return ok(data);
    });

    on(server, "261630C1-5B20-4B90-9DB9-F69407044BA8", A::User, [&st](TestServer::Call &c) {
        st.revokeToken(str(c.body, "Token"));
        return ok();
    });

    // Switches to another account within the caller's group. The target may be the main account,
    // an account with the same main, or one shared with the main. If A owns B and C, a caller
    // signed in as B has A as main and may switch to C, because the main of C is A too.
    on(server, "F85DF6B5-21EF-41C4-A8B2-5BC77C1C0307", A::User, [&st, &es](TestServer::Call &c) {
        const QString target = id(c.body, "UserID");
        const QString main = mainAccountOf(es, c.user->id);
        // Counting first avoids creating an empty entry for an account that has no shared ones.
        const QStringList shared = es.sharedAccounts.count(main) ? es.sharedAccounts[main] : QStringList();
        const bool allowed = target == main || mainAccountOf(es, target) == main || shared.contains(target);
        User *account = st.user(target);
        if (!allowed || !account) throw Refused("Account not available");
        Json data = Json::object();
        data["OwningAccounts"] = accountList(st, es, main);
        Json sharedList = Json::array();
        for (const QString &id : shared)
            if (User *u = st.user(id)) sharedList.push_back(u->object);
        data["SharedAccounts"] = std::move(sharedList);
        User *own = st.user(main);
        data["AuthAccount"] = own ? own->object : c.user->object;
        data["SwitchedAccount"] = account->object;
        // A new token is issued for the target, and the caller's current token is not revoked
        // here.
        data["SwitchedAuthToken"] = s(st.issueToken(account->id));
        data["SwitchedSecretKey"] = "";
        data["SwitchedAccSettings"] = es.userSettings.count(account->id) ? es.userSettings[account->id].dump() : "{}";
        return ok(data);
    });

    // An organisation account hands over to its owner; a main account ends.
    on(server, "DA0AAA45-46E1-470C-89CE-750E9AF3C99D", A::User, [&st, &es](TestServer::Call &c) {
        // The id is copied because the user record is erased below while the id is still needed.
        const QString removed = c.user->id;
        const QString main = mainAccountOf(es, removed);
        Json data = Json::object();
        if (main != removed && st.user(main)) {
            data["AuthToken"] = s(st.issueToken(main));
            data["Settings"] = es.userSettings.count(main) ? es.userSettings[main].dump() : "{}";
        } else {
            data["AuthToken"] = "";
            data["Settings"] = "{}";
        }
        es.accountOwner.erase(removed);
        // Only the removed account's tokens go. The token just issued belongs to the main account,
        // a different id, and stays valid.
        st.revokeTokensOf(removed);
        st.users.erase(removed);
        return ok(data);
    });

    on(server, "D6265832-B4B3-487A-93B7-764944A73A52", A::User, [&es](TestServer::Call &c) {
        Json data = Json::object();
        data["CodeId"] = s(issueCode(es, c.body, c.user->id));
        return ok(data);
    });

    // Adds a login phone with a code from the handler above. The checks are those of takeCode, but
    // that would erase the entry at once, and here it has to outlive the "PhoneUsed" answer.
    on(server, "9B003C74-6C9B-4432-BBFB-D744C3DB3DF7", A::User, [&st, &es](TestServer::Call &c) {
        auto it = es.phoneCodes.find(str(c.body, "CodeId"));
        if (it == es.phoneCodes.end() || str(it->second, "UserID") != c.user->id
            || str(it->second, "CodeValue") != str(c.body, "CodeValue"))
            throw Refused("Invalid activation code");
        const QString phone = str(it->second, "Phone");
        User *other = phoneOwner(st, es, phone);
        Json data = Json::object();
        if (other && other->id != c.user->id && !flag(c.body, "TransferPhone")) {
            data["PhoneUsed"] = true; // the code stays valid for the repeat with the transfer
            return ok(data);
        }
        // `phone` was copied out above, so the entry can go now; from here the code is spent.
        es.phoneCodes.erase(it);
        if (other && other->id != c.user->id) {
            es.loginPhones[other->id].removeAll(phone);
            // phoneOwner looks at main phones first, so a number left here would still lead to its
            // former user after the transfer.
            if (fullPhone(other->countryCode, other->phone) == phone) other->phone.clear();
        }
        if (!es.loginPhones[c.user->id].contains(phone)) es.loginPhones[c.user->id].append(phone);
        data["PhoneUsed"] = false;
        return ok(data);
    });

    // The number may be given in full or as its ending, so "1701234" finds "+491701234". The main
    // phone is tried only when no login phone was removed.
    on(server, "F1A69B73-BE39-42FC-B790-9FE1B6F8AC81", A::User, [&st, &es](TestServer::Call &c) {
        const QString phone = str(c.body, "PhoneNumber");
        QStringList &phones = es.loginPhones[c.user->id];
        const qsizetype before = phones.size();
        phones.removeIf([&](const QString &p) { return p == phone || p.endsWith(phone); });
        if (phones.size() != before) return ok();
        // The number signed up with is a login phone too.
        User *user = st.user(c.user->id);
        const QString main = user && !user->phone.isEmpty() ? fullPhone(user->countryCode, user->phone) : QString();
        // The test for an empty number is needed because every string ends with an empty one.
        if (phone.isEmpty() || main.isEmpty() || !(main == phone || main.endsWith(phone)))
            throw Refused("Phone not found");
        // Clearing the phone is enough, as phoneOwner skips users without one; the country code
        // stays.
        user->phone.clear();
        return ok();
    });

    // Known users whose phone digest was sent become contacts.
    on(server, "DB9630EC-7411-4419-B13E-21288E6EE196", A::User, [&st, &es](TestServer::Call &c) {
        const QStringList phones = strList(c.body, "Phones");
        const QStringList emails = strList(c.body, "Emails");
        // The digests of the latest request replace the earlier ones, while the contacts found add
        // up over requests.
        es.contactDigests[c.user->id] = phones + emails;
        QStringList &contacts = es.contacts[c.user->id];
        for (auto &[uid, u] : st.users) {
            if (uid == c.user->id) continue;
            // A client may have hashed the number with or without its country code, so both
            // "+491701234" and "1701234" are tried.
            const bool byPhone =
                !u.phone.isEmpty()
                && (phones.contains(md5(fullPhone(u.countryCode, u.phone))) || phones.contains(md5(u.phone)));
            const bool byEmail = es.recoveryEmails.count(uid) && emails.contains(md5(es.recoveryEmails[uid]));
            if ((byPhone || byEmail) && !contacts.contains(uid)) contacts.append(uid);
        }
        // They join the user's contact list as an added contact does.
        Json &list = st.lists[s(c.user->id)]["CONTACT_LIST"];
        if (!list.is_array()) list = Json::array();
        // Goes over all contacts, not just the new ones, so an earlier contact missing from the
        // list is put back.
        for (const QString &contact : contacts)
            if (std::find(list.begin(), list.end(), Json(s(contact))) == list.end()) list.push_back(s(contact));
        return ok();
    });

    on(server, "DF23900E-BBFA-4387-82E4-72B7FB4AB7F2", A::User, [&st, &es](TestServer::Call &c) {
        if (auto r = es.refuse.find(QStringLiteral("DF23900E-BBFA-4387-82E4-72B7FB4AB7F2")); r != es.refuse.end())
            throw Refused(s(r->second));
        const QString contact = id(c.body, "ContactID");
        if (!st.user(contact) || contact == c.user->id) throw Refused("User not found");
        QStringList &contacts = es.contacts[c.user->id];
        // The two lists are checked separately, so repeating the request adds nothing twice.
        if (!contacts.contains(contact)) contacts.append(contact);
        // The contact also joins the user's contact list.
        Json &list = st.lists[s(c.user->id)]["CONTACT_LIST"];
        if (!list.is_array()) list = Json::array();
        if (std::find(list.begin(), list.end(), Json(s(contact))) == list.end()) list.push_back(s(contact));
        return ok();
    });

    // Sets access entries, at most one per object and accessor: older entries for the pair are
    // dropped and the new one is appended. Items take effect one by one, so if the third is
    // refused the first two remain.
    on(server, "3B2D8F74-B893-4E79-890E-52D0815D6844", A::User, [&st, &es](TestServer::Call &c) {
        auto items = c.body.find("Items");
        if (items == c.body.end() || !items->is_array()) throw std::invalid_argument("Items is not a list");
        for (const Json &item : *items) {
            const QString objectId = id(item, "ObjectID");
            requireAccessManager(st, es, objectId, *c.user, "3B2D8F74-B893-4E79-890E-52D0815D6844");
            const QString accessor = id(item, "AccessorID");
            Json kept = Json::array();
            // Only the stored side is lowered here, so the match relies on id() giving lower case.
            for (const Json &e : es.accessEntries)
                if (!(str(e, "ObjectID").toLower() == objectId && str(e, "AccessorID").toLower() == accessor))
                    kept.push_back(e);
            // The item is stored as sent, with its own status and role; just the time is
            // overwritten.
            Json entry = item;
            entry["UpdatedAt"] = nowMs();
            kept.push_back(std::move(entry));
            // Written back within the loop so that the next item sees it. If a request names the
            // same pair twice, the last item wins.
            es.accessEntries = std::move(kept);
        }
        return ok();
    });

    // Answers existing entries: "Remove" deletes the entry, and another reply becomes its status,
    // which grantedAccessRole reads. An item that matches no entry changes nothing and still
    // counts as success.
    on(server, "4C082BDE-E623-4387-9458-B9E3854C5253", A::User, [&st, &es](TestServer::Call &c) {
        auto items = c.body.find("Items");
        if (items == c.body.end() || !items->is_array()) throw std::invalid_argument("Items is not a list");
        for (const Json &item : *items) {
            const QString objectId = id(item, "ObjectID");
            requireAccessManager(st, es, objectId, *c.user, "4C082BDE-E623-4387-9458-B9E3854C5253");
            const QString accessor = id(item, "AccessorID");
            const QString reply = str(item, "Reply");
            Json kept = Json::array();
            // Taken by value, since a matching entry is changed before it is moved to the new
            // list.
            for (Json e : es.accessEntries) {
                const bool match =
                    str(e, "ObjectID").toLower() == objectId && str(e, "AccessorID").toLower() == accessor;
                if (match && reply == QLatin1String("Remove")) continue;
                if (match) {
                    e["Status"] = s(reply);
                    // A missing or null role keeps the one the entry already has.
                    if (!item.value("Role", Json()).is_null()) e["Role"] = item["Role"];
                    e["UpdatedAt"] = nowMs();
                }
                kept.push_back(std::move(e));
            }
            es.accessEntries = std::move(kept);
        }
        return ok();
    });
}

} // namespace kx::testserver
