// 1,000 concurrent createHttpPost calls against the stand-in server on
// loopback (TLS), checked for distinct request ids and no lost call, timed
// beside the same number of bare QNetworkAccessManager POSTs in the same run.
#include "config/config.h"
#include "helpers/utils.h"
#include "providers/api/api_provider.h"
#include "test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

using kx::testserver::TestServer;
constexpr const char *kEndpoint = "B0B0B0B0-0000-4000-8000-000000000001";
constexpr int kCalls = 1000;

TestServer *g_server = nullptr;
QNetworkAccessManager *g_bare = nullptr; // kept across rounds, as the request layer keeps its own

kx::Json body(int i)
{
    kx::Json b = kx::Json::object();
    b["ObjectID"] = QStringLiteral("6f1c2d3e-0000-4000-8000-%1").arg(i, 12, 10, QChar('0')).toStdString();
    b["Skip"] = 0;
    b["Limit"] = 20;
    return b;
}

// Bare POSTs, all started at once; returns the ms taken.
double bareRound()
{
    QNetworkAccessManager &nam = *g_bare;
    QElapsedTimer t;
    t.start();
    int done = 0;
    for (int i = 0; i < kCalls; ++i) {
        QNetworkRequest req(QUrl(kx::Config::restUrl + kEndpoint + QStringLiteral("?format=json")));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = nam.post(req, kx::json::dumpBytes(body(i)));
        QObject::connect(reply, &QNetworkReply::finished, reply, [&done, reply] {
            reply->readAll();
            reply->deleteLater();
            ++done;
        });
    }
    while (done < kCalls) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return double(t.nsecsElapsed()) / 1e6;
}

// The request layer, all calls started at once; returns the ms taken and
// checks every call came back with its own request id.
double layerRound(bool check)
{
    g_server->clearRequests();
    QElapsedTimer t;
    t.start();
    std::vector<QCoro::Task<kx::APIResult>> calls;
    calls.reserve(kCalls);
    for (int i = 0; i < kCalls; ++i) calls.push_back(kx::APIProvider::createHttpPost(kEndpoint, body(i)));
    int ok = 0;
    for (auto &c : calls) ok += QCoro::waitFor(std::move(c)).success ? 1 : 0;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (check) {
        QSet<QString> ids;
        for (const auto &r : g_server->requests()) ids.insert(r.requestId);
        std::printf("layer: %d of %d calls succeeded, server saw %lld requests with %lld distinct RequestIDs\n", ok,
                    kCalls, (long long)g_server->requests().size(), (long long)ids.size());
        if (ok != kCalls || ids.size() != kCalls || g_server->requests().size() != kCalls)
            std::printf("LOAD CHECK FAILED\n");
    }
    return ms;
}

void BM_BareQnamPost1000(benchmark::State &state)
{
    for (auto _ : state) benchmark::DoNotOptimize(bareRound());
}
BENCHMARK(BM_BareQnamPost1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CreateHttpPost1000(benchmark::State &state)
{
    for (auto _ : state) benchmark::DoNotOptimize(layerRound(false));
}
BENCHMARK(BM_CreateHttpPost1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TestServer::trustTestCa();
    TestServer server;
    g_server = &server;
    QNetworkAccessManager bare;
    g_bare = &bare;
    server.setHandler(kEndpoint, TestServer::Access::Anyone, [](TestServer::Call &c) {
        return TestServer::ok({{"ObjectID", c.body.value("ObjectID", "")}});
    });
    if (!server.listen()) {
        std::fprintf(stderr, "cannot start the stand-in server\n");
        return 1;
    }
    kx::Config::restUrl = server.restUrl();
    // Logging on as in every environment but production; lines go nowhere.
    kx::Utils::enableLogging(true);
    kx::Utils::setConsoleSink([](const QString &) {});

    benchmark::RunSpecifiedBenchmarks();

    const double layerMs = layerRound(true);
    const double bareMs = bareRound();
    std::printf("per call: createHttpPost %.3f ms, bare QNetworkAccessManager POST %.3f ms, ratio %.2f\n",
                layerMs / kCalls, bareMs / kCalls, layerMs / bareMs);
    benchmark::Shutdown();
    return 0;
}
