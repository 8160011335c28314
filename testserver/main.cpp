// testserver --port N [--data DIR]: the stand-in cloud server on 127.0.0.1
// over TLS. Clients trust the build's throw-away CA (printed at start).
// DIR may also hold phone_code.json ({"CodeValue": "1234"}): the code every
// phone-code request then sends, so a person can sign in by hand.
#include "endpoint_handlers.h"
#include "test_server.h"
#include "ws_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free one)"),
                               QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Folder of seed data (users.json, objects.json ...)"),
                               QStringLiteral("dir"));
    parser.addOption(portOpt);
    parser.addOption(dataOpt);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOpt).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "testserver: invalid port %s\n", qPrintable(parser.value(portOpt)));
        return 2;
    }

    kx::testserver::TestServer server;
    kx::testserver::WsServer ws(server);
    if (parser.isSet(dataOpt)) {
        try {
            server.state().loadDir(parser.value(dataOpt));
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
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "testserver: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    std::printf("testserver listening on https://%s (CA: %s)\n", qPrintable(server.hostAndPort()),
                qPrintable(kx::testserver::TestServer::caPath()));
    std::fflush(stdout);
    return app.exec();
}
