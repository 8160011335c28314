// testserver --port N [--data DIR]: the stand-in cloud server on 127.0.0.1
// over TLS. Clients trust the build's throw-away CA (printed at start).
#include "test_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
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
    if (parser.isSet(dataOpt)) {
        try {
            server.state().loadDir(parser.value(dataOpt));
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
