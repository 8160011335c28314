// Configuration, settings, device registration, search, watching, access
// and share codes, sign-in approvals, tunnels, notifications, translations.
#include "handler_util.h"

#include <QRandomGenerator>
#include <cmath>
#include <optional>

namespace kx::testserver {

using namespace util;

namespace {

// The type id given to the object of a new account and to the accessor in every access entry made
// below.
constexpr const char *kUserType = "d3dcc4c3-45e9-4160-bed4-a36be214471d";

QString code()
{
    // 24 letters and 8 digits, without I, O, 0 and 1, which are easily mistaken for one another.
    // The bound of 32 below has to change with this text, as it picks the index 0 to 31.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < 10; ++i) out.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(32)]));
    return out;
}

// A number under `key`, or nothing when missing or null.
std::optional<double> coordinate(const Json &map, const char *key)
{
    auto it = map.find(key);
    if (it == map.end() || it->is_null()) return std::nullopt;
    // A value of another type, such as the text "12.5", is an error and not the same as a missing
    // one, so a wrongly built request does not pass as a search without that limit.
    if (!it->is_number()) throw std::invalid_argument(std::string(key) + " is not a number");
    return it->get<double>();
}

// Great-circle distance.
double kilometres(double lat1, double lng1, double lat2, double lng2)
{
    constexpr double kEarthKm = 6371.0, kRad = 3.14159265358979323846 / 180.0;
    const double dLat = (lat2 - lat1) * kRad, dLng = (lng2 - lng1) * kRad;
    // The haversine formula: a is the squared sine of half the angle between the points. One
    // degree of latitude, with equal longitudes, comes out as about 111.2 km.
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
                     + std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLng / 2) * std::sin(dLng / 2);
    return 2 * kEarthKm * std::asin(std::sqrt(a));
}

// The stored settings with the login phones as the server keeps them: the
// number signed up with first, then the further ones.
Json settingsOf(ServerState &st, EndpointState &es, const QString &userId)
{
    auto it = es.userSettings.find(userId);
    // A copy, so the two phone keys set at the end do not get into the stored settings.
    Json out = it == es.userSettings.end() ? Json::object() : it->second;
    // Settings stored as something else than a map are answered as they are.
    if (!out.is_object()) return out;
    QStringList phones;
    if (const User *u = st.user(userId); u && !u->phone.isEmpty()) {
        QString main;
        // Keeps digits and plus signs only, so the country code +49 and the number 170 123 become
        // +49170123. A country code stored without its plus gets one below.
        for (const QChar c : u->countryCode + u->phone)
            if (c.isDigit() || c == QLatin1Char('+')) main.append(c);
        if (!main.startsWith(QLatin1Char('+'))) main.prepend(QLatin1Char('+'));
        phones << main;
    }
    // The further phones follow in their stored order. One that has the same text as an earlier
    // phone is skipped, so the main number does not appear twice.
    if (auto more = es.loginPhones.find(userId); more != es.loginPhones.end())
        for (const QString &p : more->second)
            if (!phones.contains(p)) phones << p;
    // value() gives an empty string for a position that does not exist, so both keys are present
    // even for a user without phones. Phones from the third on are not answered.
    out["LoginPhone1"] = s(phones.value(0));
    out["LoginPhone2"] = s(phones.value(1));
    return out;
}

// The device record of the user, made on first use.
Json &deviceOf(EndpointState &es, const QString &userId)
{
    // Looking up an unknown user adds a null entry, which the next line turns into an empty map.
    // Callers write through the returned reference. There is one record per user, so a second
    // device replaces the DeviceId of the first.
    Json &device = es.devices[userId];
    if (!device.is_object()) device = Json::object();
    return device;
}

} // namespace

// The handlers keep references to the server, its state and es, so all three have to live as long
// as requests can come in. Those open to Anyone do not touch c.user. A refusal set in es.refuse is
// looked up first in the handlers that support it, before the request can change anything.
void installGeneralHandlers(TestServer &server, EndpointState &es)
{
    using A = TestServer::Access;
    ServerState &st = server.state();

    // The server configuration points every address at this server.
    on(server, "2C84A7CE-19DD-4753-A3DC-56F561EBC0D7", A::Anyone, [&server, &es](TestServer::Call &) {
        Json doc = Json::object();
        doc["wsURL"] = s(server.wsUrl());
        doc["restURL"] = s(server.restUrl());
        doc["HttpUploadFileUrl"] = s(QStringLiteral("https://%1/CloudServer/file/").arg(server.hostAndPort()));
        doc["ServerRootURL"] = s(QStringLiteral("https://%1/").arg(server.hostAndPort()));
        // A text that holds a JSON list, not a list itself.
        doc["SupportedLocales"] = "[\"en\"]";
        // Merged last, so a key in es.config replaces the default of the same name above.
        doc.update(es.config);
        Json data = Json::object();
        data["Document"] = std::move(doc);
        return ok(data);
    });

    on(server, "F4202449-83BF-496F-B5F8-3ED730174142", A::User, [&st, &es](TestServer::Call &c) {
        Json data = Json::object();
        data["UserSetting"] = settingsOf(st, es, c.user->id);
        return ok(data);
    });

    // The settings arrive as JSON text; the keys sent replace the kept ones.
    // The user's other devices hear of the change.
    on(server, "59F02ED9-064A-46D5-9292-E498238BD720", A::User, [&st, &es](TestServer::Call &c) {
        // With exceptions switched off, unreadable text gives a discarded value that is no object.
        // Broken JSON and valid JSON of another kind therefore end in the same refusal.
        const Json settings = Json::parse(s(str(c.body, "Data")), nullptr, false);
        if (!settings.is_object()) throw Refused("The settings are not a JSON map");
        Json &kept = es.userSettings[c.user->id];
        // Kept settings that are no map are dropped here, since keys cannot be merged into them.
        if (!kept.is_object()) kept = Json::object();
        // The merge covers the top level: a nested map that is sent replaces the kept one as a
        // whole, and a null is stored as null instead of removing the key. The login phones are
        // skipped because settingsOf() works them out from the account.
        for (const auto &[key, value] : settings.items())
            if (key != "LoginPhone1" && key != "LoginPhone2") kept[key] = value;
        // The advanced mode offers the object actions that the simple one
        // leaves out; an account without switches of its own has the defaults.
        if (const auto mode = settings.find("AccountMode"); mode != settings.end() && mode->is_string()) {
            static const char *const kModeFeatures[] = {"ObjectShare", "ObjectCopy", "ObjectMute",
                                                        "ObjectPin",   "ObjectTag",  "ObjectLocation"};
            // Any other text than advanced switches the six features off.
            const bool advanced = mode->get<std::string>() == "advanced";
            // This runs after the merge, so switches sent in the same request are already here.
            // The defaults fill in only where there is no map yet; after that the mode sets its
            // six features and leaves the others as they are.
            Json &functions = kept["AccountFunctions"];
            if (!functions.is_object())
                functions =
                    Json{{"ObjectManageAccess", true}, {"ObjectTileview", true},       {"ObjectVisibility", true},
                         {"ObjectSecurity", true},     {"ObjectEnableFeedback", true}, {"ObjectCategory", true},
                         {"ObjectTimespan", true},     {"BottomMenu", true},           {"SwipingMenu", true},
                         {"SwitchAccount", true}};
            for (const char *feature : kModeFeatures) functions[feature] = advanced;
        }
        Json data = Json::object();
        data["UserSetting"] = settingsOf(st, es, c.user->id);
        // The callback is optional. It comes after the merge, so whoever it tells can already read
        // the new settings.
        if (es.settingsSaved) es.settingsSaved(c.user->id, str(c.body, "Token"));
        return ok(data);
    });

    on(server, "514C5C0E-0B37-4627-9A3B-4DB6A1F54233", A::User, [&es](TestServer::Call &c) {
        // The list sent replaces the earlier one; nothing is merged.
        es.interests[c.user->id] = strList(c.body, "Categories");
        return ok();
    });

    on(server, "382DBBB0-FC3E-45A5-8085-45648BAD4541", A::User, [&es](TestServer::Call &c) {
        const QString email = str(c.body, "Email");
        // An @ is all that is asked for. A later address replaces the earlier one.
        if (!email.contains(QLatin1Char('@'))) throw Refused("Invalid e-mail address");
        es.recoveryEmails[c.user->id] = email;
        return ok();
    });

    // An organisation account owned by the user.
    on(server, "A7C6B1CC-6682-456D-B3C8-D113FD4723C3", A::User, [&st, &es](TestServer::Call &c) {
        const QString name = str(c.body, "Name");
        // A name of blanks alone is refused, but an accepted name is stored as sent, with its
        // outer blanks.
        if (name.trimmed().isEmpty()) throw Refused("Name is required");
        User account;
        account.id = newId();
        account.name = name;
        account.object = newObject(account.id, QString::fromLatin1(kUserType), c.user->id, name);
        account.object["Description"] = s(str(c.body, "TagLine"));
        // Copied before addUser() changes the stored users, so the ownership entry below does not
        // depend on c.user afterwards.
        const QString ownerId = c.user->id;
        User &stored = st.addUser(account);
        // This entry makes the new account show up in its owner's list of sub-accounts, answered
        // by the next handler.
        es.accountOwner[stored.id] = ownerId;
        Json data = Json::object();
        data["Object"] = stored.object;
        return ok(data);
    });

    on(server, "8A80006E-0D49-426D-A514-3601A17EFA9F", A::User, [&st, &es](TestServer::Call &c) {
        if (auto r = es.refuse.find(QStringLiteral("8A80006E-0D49-426D-A514-3601A17EFA9F")); r != es.refuse.end())
            return refused(r->second);
        Json accounts = Json::array();
        // Some accounts' lists name the user too.
        if (es.subAccountsListSelf) accounts.push_back(c.user->object);
        // Looks through the owners of all accounts. An entry whose user no longer exists is left
        // out of the answer.
        for (const auto &[account, owner] : es.accountOwner)
            if (owner == c.user->id)
                if (User *u = st.user(account)) accounts.push_back(u->object);
        Json data = Json::object();
        data["SubAccounts"] = std::move(accounts);
        return ok(data);
    });

    on(server, "F25FABFA-C325-426A-8CBB-EFF89B1533EF", A::User, [&es](TestServer::Call &c) {
        if (auto r = es.refuse.find(QStringLiteral("F25FABFA-C325-426A-8CBB-EFF89B1533EF")); r != es.refuse.end())
            return refused(r->second);
        const QString registration = str(c.body, "RegistrationID");
        if (registration.isEmpty()) throw Refused("No registration id");
        // An id, or null for a new account: kept as sent.
        const Json account = c.body.value("AccountID", Json());
        // Checked before the device record is touched, so a number or a map as the id changes
        // nothing.
        if (!account.is_null() && !account.is_string()) throw Refused("Invalid account id");
        Json &device = deviceOf(es, c.user->id);
        device["RegistrationID"] = s(registration);
        device["AccountID"] = account;
        // The device record keeps the latest registration, while appConnects gets a new entry with
        // every call and so keeps their order.
        Json connect = Json::object();
        connect["UserID"] = s(c.user->id);
        connect["RegistrationID"] = s(registration);
        connect["AccountID"] = account;
        es.appConnects.push_back(std::move(connect));
        return ok();
    });

    on(server, "96C8C8F0-15B0-4FB9-B30C-8D621E578D4C", A::User, [&es](TestServer::Call &c) {
        Json &device = deviceOf(es, c.user->id);
        // Device information that was not sent is stored as null, replacing what an earlier call
        // left there.
        device["DeviceInfo"] = c.body.value("DeviceInfo", Json());
        device["DeviceId"] = s(str(c.body, "DeviceId"));
        device["Version"] = s(str(c.body, "Version"));
        return ok();
    });

    on(server, "0E3E33D8-112F-48F8-A25D-F923EC8B2C0D", A::User, [&es](TestServer::Call &c) {
        Json &device = deviceOf(es, c.user->id);
        device["DeviceId"] = s(str(c.body, "DeviceId"));
        // Fcm and Apn, in the next handler, have keys of their own in the shared record, so
        // registering one leaves the other in place.
        device["Fcm"] = s(str(c.body, "Fcm"));
        device["Platform"] = s(str(c.body, "Platform"));
        return ok();
    });

    on(server, "A90B13E6-D354-43AC-A9D7-A319D2813DF6", A::User, [&es](TestServer::Call &c) {
        Json &device = deviceOf(es, c.user->id);
        device["DeviceId"] = s(str(c.body, "DeviceId"));
        device["Apn"] = s(str(c.body, "Apn"));
        return ok();
    });

    // Public objects whose name holds the search text, of the category, inside
    // the map area and within the distance of the search point, in the
    // Domains' groups when some are given. An object's groups are its
    // "SearchGroups" (none: listed in no group, sent with the first page
    // only); without that key it is in the one unnamed group. Paging and
    // Total count the grouped objects.
    on(server, "7A58A46F-2558-45D6-B67A-3B8C261311F0", A::User, [&st, &es](TestServer::Call &c) {
        const QString search = str(c.body, "Search");
        const QString category = str(c.body, "CategoryID");
        const qint64 skip = integer(c.body, "Skip");
        const qint64 limit = integer(c.body, "Limit", 50);
        const auto west = coordinate(c.body, "LeftLongitude"), north = coordinate(c.body, "TopLatitude");
        const auto east = coordinate(c.body, "RightLongitude"), south = coordinate(c.body, "BottomLatitude");
        // The map area counts only with all four edges; with one of them missing there is no area
        // filter at all. The distance below likewise needs the point and the radius together.
        const bool area = west && north && east && south;
        const auto lat = coordinate(c.body, "Latitude"), lng = coordinate(c.body, "Longitude");
        const auto distance = coordinate(c.body, "Distance");
        const bool near = lat && lng && distance;
        // Tells a missing Domains from an empty one. Without the key no object is filtered by
        // group, while an empty list matches no group and so gives no objects.
        const bool byDomain = c.body.contains("Domains") && c.body["Domains"].is_array();
        const QStringList domains = byDomain ? strList(c.body, "Domains") : QStringList();
        Json objects = Json::object();
        std::vector<std::pair<QString, Json>> groups; // name -> ids of this page
        qint64 grouped = 0;
        for (auto it = st.objects.begin(); it != st.objects.end(); ++it) {
            const Json &o = *it;
            if (!isPublic(o)) continue;
            if (!search.isEmpty() && !str(o, "Name").contains(search, Qt::CaseInsensitive)) continue;
            if (!category.isEmpty() && str(o, "CategoryID") != category) continue;
            // An object without coordinates is treated as lying at 0, 0 and is measured from there
            // when an area or a distance is given.
            const double oLat = coordinate(o, "Latitude").value_or(0), oLng = coordinate(o, "Longitude").value_or(0);
            if (area && (oLat > *north || oLat < *south || oLng < *west || oLng > *east)) continue;
            // An object exactly at the given distance is still found, as is one exactly on an edge
            // of the area.
            if (near && kilometres(*lat, *lng, oLat, oLng) > *distance) continue;
            const QStringList names = o.contains("SearchGroups") ? strList(o, "SearchGroups") : QStringList{QString()};
            // For an object with an empty group list none_of is true, so objects listed in no
            // group drop out as soon as Domains is sent.
            if (byDomain
                && std::none_of(names.begin(), names.end(), [&](const QString &n) { return domains.contains(n); }))
                continue;
            // These objects do not raise the counter, so they neither shift the pages nor count in
            // the total.
            if (names.isEmpty()) {
                if (skip == 0) objects[it.key()] = o;
                continue;
            }
            // Every grouped match gets a position before the page is tested, and the loop runs on
            // after the page is full, so that grouped ends as the total of all pages. Skip 50 with
            // Limit 50 keeps the positions 50 to 99.
            const qint64 index = grouped++;
            if (index < skip || index >= skip + limit) continue;
            objects[it.key()] = o;
            // An object in two groups has its id in both lists, but it is sent once and counted
            // once. Groups that were not asked for are not listed, even when the object was found
            // through another of its groups.
            for (const QString &name : names) {
                if (byDomain && !domains.contains(name)) continue;
                auto g = std::find_if(groups.begin(), groups.end(), [&](const auto &p) { return p.first == name; });
                // insert() returns the place of the new group. That has to be taken over, as
                // growing the vector may move its elements. The groups thus stand in the order in
                // which they first appear on the page.
                if (g == groups.end()) g = groups.insert(groups.end(), {name, Json::array()});
                g->second.push_back(it.key());
            }
        }
        Json data = Json::object();
        // Leaves out the Objects key only; the parents, owners and the list view are still built
        // from the objects found.
        if (!es.searchWithoutObjects) data["Objects"] = objects;
        data["ParentObjects"] = parentsOf(st, objects);
        data["OwnerObjects"] = ownersOf(st, objects);
        Json listView = Json::object();
        listView["Groups"] = Json::array();
        for (const auto &[name, ids] : groups) {
            Json group = Json::object();
            group["Name"] = s(name);
            group["ObjectIDs"] = ids;
            // Counts the ids on this page, whereas the total of the list view below covers all
            // pages.
            group["Total"] = ids.size();
            listView["Groups"].push_back(group);
        }
        listView["Total"] = grouped;
        data["ListView"] = listView;
        return ok(data);
    });

    on(server, "D1D27B24-4E6B-4D70-A269-3EB9C2DAF2B1", A::User, [&es](TestServer::Call &) {
        if (!es.categoriesFailure.isEmpty()) throw Refused(s(es.categoriesFailure));
        Json data = Json::object();
        data["Categories"] = es.categories;
        return ok(data);
    });

    on(server, "4FA7D3D1-E2B7-4F8F-9F6E-A2387E80E101", A::User, [&st, &es](TestServer::Call &c) {
        const QString objectId = id(c.body, "ObjectID");
        // Conversations can be watched as well as objects; an id that is neither is refused before
        // anything is stored.
        if (!findObject(st, objectId) && !findConversation(st, objectId)) throw Refused("Object not found");
        es.watched[c.user->id].insert(objectId);
        return ok();
    });

    on(server, "4EABBB78-5D46-40D1-BD32-AB0F328061E9", A::User, [&es](TestServer::Call &c) {
        // The object is not looked up here, so one that has been deleted since can still be taken
        // off the list.
        es.watched[c.user->id].erase(id(c.body, "ObjectID"));
        return ok();
    });

    // The access entries of the objects the user manages.
    on(server, "E4302686-1888-45E0-95F2-7DD0E6E6EA15", A::User, [&st, &es](TestServer::Call &c) {
        Json document = Json::object();
        for (const QString &oid : idList(c.body, "ObjectIDs")) {
            // The result is not used, so a refusal can come only as an exception, and that ends
            // the whole request instead of skipping one object.
            requireAccessManager(st, es, oid, *c.user, "E4302686-1888-45E0-95F2-7DD0E6E6EA15");
            Json entries = Json::array();
            for (const Json &e : es.accessEntries)
                if (str(e, "ObjectID").toLower() == oid) entries.push_back(e);
            // Objects nobody has access to are left out of the answer.
            if (!entries.empty()) document[s(oid)] = std::move(entries);
        }
        Json data = Json::object();
        data["Document"] = std::move(document);
        return ok(data);
    });

    // Asks access for the acting user only, whatever accessor is named.
    on(server, "D338B8C5-698F-4798-9657-6D09118013E3", A::User, [&st, &es](TestServer::Call &c) {
        if (auto r = es.refuse.find(QStringLiteral("D338B8C5-698F-4798-9657-6D09118013E3")); r != es.refuse.end())
            throw Refused(s(r->second));
        auto items = c.body.find("Items");
        // A missing list is an error of the request, but an empty one is accepted and adds
        // nothing.
        if (items == c.body.end() || !items->is_array()) throw std::invalid_argument("Items is not a list");
        for (const Json &item : *items) {
            // The type and owner in the entry come from the stored object, not from the request.
            const Json &o = requireObject(st, id(item, "ObjectID"));
            Json entry = Json::object();
            entry["ObjectID"] = o["ObjectID"];
            entry["ObjectTypeID"] = o.value("ObjectTypeID", Json(""));
            entry["ObjectOwnerID"] = s(ownerOf(o));
            entry["AccessorID"] = s(c.user->id);
            entry["AccessorTypeID"] = kUserType;
            // The role as it was asked for, or null when none was named. The entry starts as
            // Pending, unlike the one made from a share code further down.
            entry["Role"] = item.value("Role", Json());
            entry["Status"] = "Pending";
            entry["UpdatedAt"] = nowMs();
            es.accessEntries.push_back(std::move(entry));
        }
        return ok();
    });

    on(server, "882F7AA4-59E2-49F1-A665-03FBB7FF5251", A::User, [&st, &es](TestServer::Call &c) {
        const QString objectId = id(c.body, "ObjectID");
        // Comes before the code is made, so a refused request leaves no code behind.
        requireOwned(st, objectId, *c.user);
        const QString shareCode = code();
        Json entry = Json::object();
        entry["ObjectID"] = s(objectId);
        entry["Role"] = "Viewer";
        // The code stands for the object and the role together. Redeeming it in the next handler
        // reads both from here, so its request needs to carry the code alone.
        es.shareCodes[shareCode] = entry;
        Json data = Json::object();
        data["ShareCode"] = s(shareCode);
        return ok(data);
    });

    on(server, "989ECC33-F92F-414B-8F5A-B24806854FA6", A::User, [&st, &es](TestServer::Call &c) {
        auto it = es.shareCodes.find(str(c.body, "ShareCode"));
        // The code stays in the map after use, so several users can redeem the same one.
        if (it == es.shareCodes.end() || !it->second.contains("ObjectID")) throw Refused("Invalid code");
        // The object is looked up again, as it may be gone since the code was made.
        const Json &o = requireObject(st, str(it->second, "ObjectID"));
        Json entry = Json::object();
        entry["ObjectID"] = o["ObjectID"];
        entry["ObjectTypeID"] = o.value("ObjectTypeID", Json(""));
        entry["ObjectOwnerID"] = s(ownerOf(o));
        entry["AccessorID"] = s(c.user->id);
        entry["AccessorTypeID"] = kUserType;
        entry["Role"] = it->second["Role"];
        // Holding the code takes the place of the owner's consent, so the entry skips Pending.
        entry["Status"] = "Accepted";
        entry["UpdatedAt"] = nowMs();
        es.accessEntries.push_back(std::move(entry));
        Json data = Json::object();
        data["Document"] = o;
        return ok(data);
    });

    on(server, "CABE8CBA-B461-40D4-8DFF-D1E6E4A93319", A::User, [&es](TestServer::Call &c) {
        const QString signInToken = str(c.body, "SignInToken");
        if (signInToken.isEmpty()) throw Refused("No sign-in token");
        // With a WebSocket side the token must be one a desktop is waiting with.
        if (es.deliverSignIn && !es.deliverSignIn(signInToken, c.user->id)) throw Refused("Unknown sign-in token");
        es.approvedSignIns.insert(signInToken);
        return ok();
    });

    on(server, "73E5B56A-55BD-499F-8A79-A8028D4484C5", A::User, [](TestServer::Call &c) {
        // This step just returns the question to show. The approval is recorded by the next
        // handler, which takes the same LoginTokenID.
        if (str(c.body, "LoginTokenID").isEmpty()) throw Refused("No login token");
        Json data = Json::object();
        data["Message"] = "Allow the web extension to sign in to your account?";
        return ok(data);
    });

    on(server, "C5CBD045-F57C-41A1-BBEC-188A956C6904", A::User, [&es](TestServer::Call &c) {
        const QString token = str(c.body, "LoginTokenID");
        if (token.isEmpty()) throw Refused("No login token");
        // Approval is not tied to the question before it: a token that was not asked about is
        // recorded too.
        es.approvedLoginTokens.insert(token);
        Json data = Json::object();
        data["Message"] = "The web extension is signed in.";
        return ok(data);
    });

    on(server, "C0E34B9D-3D9B-4FB5-87D0-025EC508D335", A::User, [&es](TestServer::Call &c) {
        const std::string key = s(str(c.body, "TunnelTokenID"));
        // The check has to come before the lookup with [], which would add an empty entry for an
        // unknown key.
        if (!es.tunnels.contains(key)) throw Refused("Unknown tunnel");
        Json data = Json::object();
        data["Object"] = es.tunnels[key];
        return ok(data);
    });

    on(server, "50E49333-5670-49DD-A1B8-F21440297841", A::User, [&es](TestServer::Call &c) {
        if (auto r = es.refuse.find(QStringLiteral("50E49333-5670-49DD-A1B8-F21440297841")); r != es.refuse.end())
            return refused(r->second);
        const QString token = str(c.body, "TunnelTokenID");
        if (!es.tunnels.contains(s(token))) throw Refused("Unknown tunnel");
        es.approvedTunnels.insert(token);
        return ok();
    });

    on(server, "1237FD2C-BE20-47BA-A927-95022FF610F6", A::User, [&server, &es](TestServer::Call &c) {
        if (auto r = es.refuse.find(QStringLiteral("1237FD2C-BE20-47BA-A927-95022FF610F6")); r != es.refuse.end())
            return refused(r->second);
        const QString tunnel = id(c.body, "TunnelID");
        if (tunnel.isEmpty()) throw Refused("No tunnel");
        // A host set in es replaces this server's own address in the URL, which makes the tunnel
        // appear to live elsewhere.
        const QString host = es.tunnelUrlHost.isEmpty() ? server.hostAndPort() : es.tunnelUrlHost;
        Json data = Json::object();
        data["TunnelUrl"] = s(QStringLiteral("https://%1/tunnel/%2/").arg(host, tunnel));
        // A new session id with every call, also for the same tunnel.
        data["TunnelSession"] = s(newId());
        // Tunnels listed in tunnelsWithoutRole get an empty text, so the key is present in either
        // case.
        data["AccessRole"] = es.tunnelsWithoutRole.contains(tunnel) ? "" : "Viewer";
        // The token is null unless the request asks for one.
        data["OneTimeUseToken"] = flag(c.body, "CreateOneTimeUseToken") ? Json(s(newId())) : Json();
        return ok(data);
    });

    on(server, "9C791332-8A5E-4D9C-B7B0-6A677ED64639", A::User, [&es](TestServer::Call &) {
        Json data = Json::object();
        data["Resources"] = es.webResources;
        return ok(data);
    });

    // Notifications are the messages of the user's notification conversations.
    on(server, "CEF3ECF6-B269-4079-AA21-3E46E156353D", A::User, [&st, &es](TestServer::Call &c) {
        if (auto r = es.refuse.find(QStringLiteral("CEF3ECF6-B269-4079-AA21-3E46E156353D")); r != es.refuse.end())
            throw Refused(s(r->second));
        const bool all = flag(c.body, "DeleteAll");
        const QStringList ids = idList(c.body, "Items");
        // Goes through the messages of all conversations. The list of each is rebuilt without the
        // deleted ones, which avoids erasing while walking it; a conversation that loses its last
        // message keeps an empty list.
        for (auto it = st.messages.begin(); it != st.messages.end(); ++it) {
            Json kept = Json::array();
            for (const Json &m : *it) {
                // Just messages addressed to the acting user can go, also under DeleteAll, which
                // merely makes the Items list irrelevant. Ids of other users' messages are passed
                // over without an error.
                const bool mine = str(m, "ReceiverID").toLower() == c.user->id;
                const bool chosen = all || ids.contains(str(m, "MessageID").toLower());
                if (!(mine && chosen)) kept.push_back(m);
            }
            *it = std::move(kept);
        }
        return ok();
    });

    on(server, "16128DBD-4A61-4CEE-BE0D-E1A4FFF2494F", A::Anyone, [&es](TestServer::Call &c) {
        const std::string lang = s(str(c.body, "LangCode"));
        Json data = Json::object();
        // A language that is not there gives an empty map instead of a refusal. Asking contains()
        // first keeps the lookup from adding an entry for it.
        data["Document"] = es.languages.contains(lang) ? es.languages[lang] : Json::object();
        return ok(data);
    });
}

} // namespace kx::testserver
