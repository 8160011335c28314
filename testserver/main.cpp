// testserver --port N [--data DIR]: the stand-in cloud server on 127.0.0.1
// over TLS. Clients trust the build's throw-away CA (printed at start).
// DIR may also hold phone_code.json ({"CodeValue": "1234"}): the code every
// phone-code request then sends, so a person can sign in by hand.
// --sign-in USER --preferences FILE: issues a token for USER and writes that
// identity into the client's preference FILE, so the client starts signed in.
// With --data the demo contacts answer what is sent to them (DemoPeer), and
// the accounts sign-up makes are kept in DIR/accounts.json.
#include "endpoint_handlers.h"
#include "live_location_feed.h"
#include "media/demo_participants.h"
#include "media/media_server.h"
#include "test_server.h"
#include "demo_peer.h"
#include "made_accounts.h"
#include "ws_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free one)"),
                               QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption dataOpt(QStringLiteral("data"),
                               QStringLiteral("Folder of seed data (users.json, objects.json ...)"),
                               QStringLiteral("dir"));
    QCommandLineOption signInOpt(QStringLiteral("sign-in"), QStringLiteral("User id to start signed in as"),
                                 QStringLiteral("user"));
    QCommandLineOption prefsOpt(QStringLiteral("preferences"),
                                QStringLiteral("The client's preference file that receives that identity"),
                                QStringLiteral("file"));
    QCommandLineOption approveOpt(QStringLiteral("approve-qr-as"),
                                  QStringLiteral("User id whose simulated phone approves every QR sign-in code"),
                                  QStringLiteral("user"));
    parser.addOption(portOpt);
    parser.addOption(approveOpt);
    parser.addOption(dataOpt);
    parser.addOption(signInOpt);
    parser.addOption(prefsOpt);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOpt).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "testserver: invalid port %s\n", qPrintable(parser.value(portOpt)));
        return 2;
    }

    kx::testserver::TestServer server;
    kx::testserver::WsServer ws(server);
    kx::testserver::LiveLocationFeed liveLocation(server, ws);
    // The demo contacts answer what is sent to them, after a person's pause.
    kx::testserver::DemoPeer peer(server, ws);
    peer.setReplyDelayMs(1500);
    peer.setRingMs(3000);
    peer.setEnabled(parser.isSet(dataOpt));
    if (parser.isSet(dataOpt)) {
        try {
            server.state().loadDir(parser.value(dataOpt));
            kx::testserver::loadDemoFiles(server, parser.value(dataOpt));
            kx::testserver::loadMadeAccounts(server, parser.value(dataOpt));
            QFile code(QDir(parser.value(dataOpt)).filePath(QStringLiteral("phone_code.json")));
            if (code.open(QIODevice::ReadOnly)) {
                const auto doc = kx::testserver::Json::parse(code.readAll().toStdString());
                kx::testserver::endpointState(server).codeValue =
                    QString::fromStdString(doc.at("CodeValue").get<std::string>());
            }
        } catch (const std::exception &e) {
            std::fprintf(stderr, "testserver: cannot load seed data: %s\n", e.what());
            return 1;
        }
    }
    if (parser.isSet(dataOpt)) {
        // Accounts that sign-up makes outlive a restart.
        const QString dir = parser.value(dataOpt);
        QObject::connect(&server, &kx::testserver::TestServer::requestHandled, &server,
                         [&server, dir] { kx::testserver::saveMadeAccounts(server, dir); });
    }
    if (parser.isSet(signInOpt)) {
        const kx::testserver::User *user = server.state().user(parser.value(signInOpt).toLower());
        if (!user || !parser.isSet(prefsOpt)) {
            std::fprintf(stderr, "testserver: --sign-in needs a known user and --preferences\n");
            return 2;
        }
        const std::string token = server.state().issueToken(user->id).toStdString();
        kx::testserver::Json identity = kx::testserver::Json::object();
        identity["TOKEN"] = token;
        identity["AUTH_UID"] = user->id.toStdString();
        identity["AUTH_KAVENDRIXID"] = user->kavendrixId.toStdString();
        identity["AUTH_NAME"] = user->name.toStdString();
        identity["AUTH_PHONE"] = user->phone.toStdString();
        identity["AUTH_COUNTRY_CODE"] = user->countryCode.toStdString();
        identity["AUTH_TOKEN_SIGN_IN"] = token;
        identity["AUTH_TOKEN"] = token;
        // The local build's identity entry; a keyring, when one answers,
        // takes it over at the client's next write.
        QSettings prefs(parser.value(prefsOpt), QSettings::IniFormat);
        prefs.setValue(QStringLiteral("CLOUD_TOKEN"), QString::fromStdString(identity.dump()));
        prefs.sync();
        QFile::setPermissions(parser.value(prefsOpt), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (parser.isSet(approveOpt)) {
        // The phone scans the code on the desktop's screen a moment after it shows.
        const QString approver = parser.value(approveOpt).toLower();
        if (!server.state().user(approver)) {
            std::fprintf(stderr, "testserver: --approve-qr-as needs a known user\n");
            return 2;
        }
        QObject::connect(&ws, &kx::testserver::WsServer::signInTokenIssued, &ws,
                         [&server, &ws, approver](const QString &t) {
                             QTimer::singleShot(3000, &ws, [&server, approver, t] {
                                 auto &es = kx::testserver::endpointState(server);
                                 if (es.deliverSignIn && es.deliverSignIn(t, approver)) es.approvedSignIns.insert(t);
                             });
                         });
    }
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "testserver: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // The media server for calls, on its own port; the configuration points clients at it.
    kx::testserver::MediaServer media(server.state().mediaApiKey, server.state().mediaSecret);
    media.setRoomCheck(
        [&server](const QString &room) { return server.state().conversations.contains(room.toLower().toStdString()); });
    if (!media.listen()) {
        std::fprintf(stderr, "testserver: cannot start the media server\n");
        return 1;
    }
    kx::testserver::endpointState(server).config["LiveKitURL"] = media.url().toStdString();
    // A demo contact who takes a call joins its room with a test picture and tone.
    kx::testserver::DemoParticipants demoCallers(media, server.state().mediaApiKey, server.state().mediaSecret);
    QObject::connect(&peer, &kx::testserver::DemoPeer::callAnswered, &demoCallers,
                     [&server, &demoCallers](const QString &userId, const QString &room) {
                         const kx::testserver::User *user = server.state().user(userId);
                         demoCallers.join(userId, user ? user->name : QString(), room);
                     });
    // The demo user's activity: a long history of notifications of every
    // kind, chats muted in each way, and now and then something new.
    QTimer demoActivity;
    if (parser.isSet(dataOpt)) {
        const QString demoUser = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e01");
        const QString demoContact = QStringLiteral("5c0b7e4e-2f1a-4d8b-9c3e-1a2b3c4d5e02");
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        auto &st = server.state();
        // After the demo's own ones, which are older.
        kx::testserver::seedNotifications(st, demoUser, 160, now);
        kx::testserver::seedMutedChats(st, demoUser, demoContact, now);
        static const char *const chats[] = {"7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e2",
                                            "7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e3",
                                            "7d1e0c52-4a6b-4c8d-9e0f-10a2b3c4d5e4"};
        QObject::connect(&demoActivity, &QTimer::timeout, &server, [&server, &ws, &peer, demoUser, demoContact] {
            static int turn = 1000;
            ++turn;
            const auto notice =
                kx::testserver::makeNotification(server.state(), demoUser, turn, QDateTime::currentMSecsSinceEpoch());
            ws.pushToUser(demoUser, QString::fromStdString(notice.dump()));
            kx::testserver::Json said = kx::testserver::Json::object();
            said["BodyType"] = "Text";
            said["Body"] = QStringLiteral("Plot update %1").arg(turn).toStdString();
            peer.postAs(demoContact, QString::fromLatin1(chats[turn % 3]), std::move(said));
        });
        demoActivity.start(90 * 1000);
    }
    // Maps draw this server's generated tiles.
    kx::testserver::endpointState(server).config["OsmTemplateUrl"] =
        QStringLiteral("https://%1/tiles/{z}/{x}/{y}.png").arg(server.hostAndPort()).toStdString();
    // The first line is read by scripts and tests: its address stands alone.
    std::printf("testserver listening on https://%s (CA: %s) media on %s\n", qPrintable(server.hostAndPort()),
                qPrintable(kx::testserver::TestServer::caPath()), qPrintable(media.url()));
    std::fflush(stdout);
    return app.exec();
}
