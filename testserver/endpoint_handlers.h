#pragma once
// Handlers of the REST operations (chat, general, object, user and file
// endpoints), the file upload and the downloads. They answer from the
// server's in-memory state and change it: a created object can be fetched,
// a sent message loaded, an uploaded file downloaded. The acting user is
// always the one the token names.
#include "server_state.h"

#include <QByteArray>
#include <QList>
#include <QHttpServerResponder>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace kx::testserver {

class TestServer;
class DownloadSender;

struct StoredFile {
    QString id;
    QString ownerId;
    QString name;
    QString contentType;
    QString parentId; // the conversation or object it was uploaded for
    QByteArray bytes;
    qint64 createdAt = 0;
};

// One upload or download as received.
struct FileRequest {
    QString path;  // "/CloudServer/file/" or "/CloudServer/api/<GUID>"
    QString query; // as sent (still encoded)
    int status = 0;
    int parts = 0;    // multipart parts of an upload
    QString partName; // name and file name of the first part
    QString partFileName;
    QString partContentType;
};

// How the download addresses answer; tests switch these on. A readable
// file answers normally unless one of them says otherwise.
struct DownloadMode {
    int status = 0;          // non-zero: this status (404, 500 ...) instead of the file
    qsizetype chunkSize = 0; // > 0: the body goes out in chunks of this many bytes,
    int chunkDelayMs = 0;    // one every this many ms of real time
    bool noLength = false;   // no Content-Length: the body ends when the connection closes
    qsizetype cutAfter = -1; // >= 0: the connection closes after this many body bytes
    bool hold = false;       // the answer waits for releaseDownloads()
    int redirectStatus = 0;  // non-zero: the next download with a valid token answers this
    QString redirectTo = {}; // status with this Location (once)
};

// What the endpoint handlers keep beside ServerState. Owned by the server.
class EndpointState : public QObject {
    Q_OBJECT
public:
    explicit EndpointState(QObject *parent);
    ~EndpointState() override;

    std::map<QString, StoredFile> files; // by FileID
    QList<FileRequest> fileRequests;

    DownloadMode downloadMode;
    // The user's file list answers an empty page while set (its failure is
    // the refuse switch of its endpoint).
    bool emptyFileList = false;
    std::map<QString, int> downloadCounts; // FileID -> download requests that reached the file
    // Answers waiting under DownloadMode::hold.
    int heldDownloads() const;
    // Starts the oldest `count` held answers (all of them when negative).
    void releaseDownloads(int count = -1);
    // Sends `body` through `responder` as downloadMode says.
    void sendDownload(QHttpServerResponder &&responder, const QByteArray &contentType, const QByteArray &body);

    Json config = Json::object();      // server configuration document
    Json categories = Json::array();   // category tree
    QString categoriesFailure;         // non-empty: the tree request is refused with this text
    bool searchWithoutObjects = false; // the object search answers without its "Objects" map
    // Nearby queries over the WebSocket: answered after this delay, or not at all.
    int nearbyDelayMs = 0;
    bool nearbySilent = false;
    // Users whose messages sent without a conversation are kept in the
    // one-to-one conversation with the sender (saved searches ...).
    std::set<QString> serviceReceivers;
    // Refuse switches of the object setters and of delete: endpoint GUID
    // (upper case) -> the refusal text answered while it is set.
    std::map<QString, QString> refuse;
    // Templates ("ObjectType" *_TEMPLATE) made so far, and the count at which
    // the next is refused (0: never).
    int templatesMade = 0;
    int refuseTemplateAt = 0;
    // The tunnel web sign-in: tunnel ids answered without an access role, and
    // a host (with its port) that the answered tunnel address names instead
    // of this server's own (empty: this server). Its refusal is the refuse
    // switch of its endpoint.
    std::set<QString> tunnelsWithoutRole;
    QString tunnelUrlHost;
    // Every share as asked: {"ObjectIDs", "DestinationID"} per destination,
    // {"ObjectIDs", "Published"} when published.
    Json shares = Json::array();
    // user id -> object ids the user removed with "Block" among the tags
    std::map<QString, std::set<QString>> blocked;
    Json languages = Json::object(); // lang code -> {key: text}
    Json webResources = Json::array();
    Json tunnels = Json::object();        // tunnel token id -> tunnel object
    std::set<QString> approvedTunnels;    // tunnel token ids whose web sign-in was approved
    Json appConnects = Json::array();     // {"UserID", "RegistrationID", "AccountID"} as connected
    bool subAccountsListSelf = false;     // the sub-account list names the asking user first
    std::map<QString, Json> userSettings; // user id -> settings map
    std::map<QString, QStringList> interests;
    std::map<QString, QString> recoveryEmails;
    std::map<QString, Json> devices;               // user id -> {DeviceInfo, DeviceId, Version, Fcm, Apn ...}
    std::map<QString, Json> shareCodes;            // code -> {"ConversationID"|"ObjectID", "Role"}
    std::map<QString, Json> phoneCodes;            // code id -> {CountryCode, PhoneNumber, CodeValue, UserID}
    std::map<QString, QStringList> loginPhones;    // user id -> further phones, "+<cc><number>"
    std::map<QString, QStringList> contacts;       // user id -> contact user ids
    std::map<QString, QStringList> contactDigests; // user id -> digests received
    std::map<QString, QString> accountOwner;       // organisation account id -> owning user id
    std::map<QString, std::set<QString>> watched;  // user id -> watched object ids
    std::map<QString, Json> views;                 // object id -> {view type id: view}
    std::map<QString, Json>
        reactions; // object id -> [{ReactionID, ObjectID, ReactionUserID, ReactionTypeID, ReactionTime}]
    Json accessEntries = Json::array(); // ObjectAccessEntity maps
    QStringList refusedUploads;         // file names whose upload is refused
    // The form-template user: the first load of a user's messages with it
    // fills their conversation with a "Conversation created" notice and
    // these form messages (each with its "FormName").
    QString formTemplateUser;
    Json formTemplates = Json::array();
    std::set<QString> approvedSignIns;
    // Hands an approved QR sign-in to the desktop waiting with that sign-in
    // token; false when none waits. Set by the WebSocket side.
    std::function<bool(const QString &signInToken, const QString &userId)> deliverSignIn;
    // Sends the call invitation of a started call to the other members of the
    // conversation and to the caller's own devices. Set by the WebSocket side.
    std::function<void(const QString &conversationId, const QString &callerId)> deliverCallInvite;
    std::set<QString> approvedLoginTokens;
    // Accounts that their owners shared with a user: user id -> account ids.
    std::map<QString, QStringList> sharedAccounts;
    // Tells the user's other sockets (those without `token`) that the
    // settings changed. Set by the WebSocket side.
    std::function<void(const QString &userId, const QString &token)> settingsSaved;
    std::set<QString> madeAccounts; // user ids that sign-up made (kept by made_accounts.h)

    // The PIN rules. Wrong PINs in a row lock the PIN (verify and change)
    // until a code sent to the phone is verified; a PIN without the current
    // one is taken only from the account whose code was verified within the
    // reset window, once.
    static constexpr int kPinAttempts = 5;
    static constexpr qint64 kPinResetWindowMs = 5 * 60 * 1000;
    // A QR sign-in token waits this long for its approval.
    static constexpr qint64 kSignInTokenTtlMs = 2 * 60 * 1000;
    std::map<QString, int> pinFailures;       // user id -> wrong PINs in a row
    std::map<QString, qint64> codeVerifiedAt; // user id -> when a phone code of theirs was verified
    // The server's clock, ahead of the real one by clockShiftMs: tests let
    // the windows above lapse by moving it on.
    qint64 clockShiftMs = 0;
    qint64 now() const;

    // A fixed code for every phone-code request; empty: a random 4-digit
    // code per request, kept in phoneCodes under "CodeValue".
    QString codeValue;
    // Contract fixture: the first code request of a known phone signs in at
    // once (no code). Off unless a test asks for it.
    bool signInAtOnce = false;

    // The IP-geolocation answer on GET /json: {"countryCode": ipCountryCode}
    // with ipStatus (another status answers without a body).
    QString ipCountryCode = QStringLiteral("CH");
    int ipStatus = 200;
    int ipLookups = 0;
    // Where the caller's address is, in the same answer.
    double ipLatitude = 47.37;
    double ipLongitude = 8.54;

    // Map tiles on GET /tiles/<z>/<x>/<y>.png: a generated picture with its
    // numbers drawn on it. Tiles named in missingTiles ("z/x/y") answer 404.
    QStringList tileRequests; // "z/x/y" in arrival order
    std::set<QString> missingTiles;

    // Geocoding on GET /geo/reverse and /geo/search, answered in the public
    // service's shape from these places (the nearest within 50 km reverses).
    struct Place {
        QString name;
        double latitude = 0;
        double longitude = 0;
    };
    std::vector<Place> places;
    int geocodeStatus = 200;
    QStringList geocodeRequests; // path and query as received

private:
    friend class DownloadSender;
    std::vector<DownloadSender *> m_held;
};

// Installs every handler on `server`; called by the server itself.
void installEndpointHandlers(TestServer &server);
EndpointState &endpointState(TestServer &server);

// Per endpoint class.
void installChatHandlers(TestServer &server, EndpointState &st);
void installGeneralHandlers(TestServer &server, EndpointState &st);
void installObjectHandlers(TestServer &server, EndpointState &st);
void installUserHandlers(TestServer &server, EndpointState &st);
void installPinHandlers(TestServer &server, EndpointState &st);
void installFileHandlers(TestServer &server, EndpointState &st);
void installGeolocationHandler(TestServer &server, EndpointState &st);
void installMapHandlers(TestServer &server, EndpointState &st);

// The demo user's stored files for the Files tab and the pickers: photos,
// PDFs, a README, an upper-case SCAN.PDF and names in other scripts.
void addDemoStoredFiles(EndpointState &es, const QString &ownerId, int count);

// Demo files (avatars.json in the seed folder: small PNGs under fixed file
// ids, readable by everyone; categories.json: the search category tree;
// views.json: stored views of demo objects, their tile boards).
// Throws std::runtime_error on malformed input.
void loadDemoFiles(TestServer &server, const QString &dir);

// The role an answered access entry gives `userId` on `objectId` ("Admin",
// "Editor", "Viewer"); empty when none, or while pending or blocked.
QString grantedAccessRole(const EndpointState &es, const QString &objectId, const QString &userId);
// Who manages an object's access: its owner, or someone with an Admin entry.
// Refused otherwise, and while the endpoint's refuse switch `guid` is set.
Json &requireAccessManager(ServerState &st, const EndpointState &es, const QString &objectId, const User &user,
                           const char *guid);

} // namespace kx::testserver
