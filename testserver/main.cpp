// testserver --port N [--data DIR]: the stand-in cloud server on 127.0.0.1.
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
    QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Folder of demo data"), QStringLiteral("dir"));
    parser.addOption(portOpt);
    parser.addOption(dataOpt);
    parser.process(app);

    kx::testserver::TestServer server;
    const quint16 port = server.listen(quint16(parser.value(portOpt).toUInt()));
    if (!port) {
        std::fprintf(stderr, "testserver: cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value(portOpt)));
        return 1;
    }
    std::printf("testserver listening on 127.0.0.1:%u\n", unsigned(port));
    std::fflush(stdout);
    return app.exec();
}
