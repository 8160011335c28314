// 10,000 incoming chat frames through the channel's frame handling (decode,
// classify, chat handling with idle caches, one message listener), beside a
// bare kx::Json parse of the same frames in the same run. Prints the ratio.
#include "models/data.h"
#include "models/message_model.h"
#include "platform/json.h"
#include "providers/ws/change_bus.h"
#include "providers/ws/ws_channel.h"
#include "registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr int kFrames = 10000;

// The list is built on the first call and kept in a function-local static, so later calls hand
// back the same strings.
const std::vector<QString> &frames()
{
    static const std::vector<QString> f = [] {
        std::vector<QString> out;
        out.reserve(kFrames);
        for (int i = 0; i < kFrames; ++i) {
            kx::Json m = kx::Json::object();
            m["Type"] = "Chat";
            // The index becomes four zero-padded hex digits: 255 gives 00ff and 9999 gives 270f.
            // Four digits are enough for kFrames, so no id repeats within a pass.
            m["UUID"] = QStringLiteral("5d2b7c1e-%1-1000-8000-00000000abcd").arg(i, 4, 16, QChar('0')).toStdString();
            m["MessageID"] =
                QStringLiteral("6e3c8d2f-%1-4000-8000-00000000dcba").arg(i, 4, 16, QChar('0')).toStdString();
            m["SenderID"] = "0b1e1d2c-0000-4000-8000-000000000002";
            m["ConversationID"] = "c0a1b2c3-0000-4000-8000-000000000001";
            m["Seen"] = 0;
            m["BodyType"] = "Text";
            m["Body"] = "A message of ordinary length, as people write them, number " + std::to_string(i);
            // Rises by one per frame, from 1765432100000 to 1765432109999, so the frames arrive in
            // time order.
            m["UnixTime"] = 1765432100000LL + i;
            m["Status"] = "Sent";
            out.push_back(kx::json::dump(m));
        }
        return out;
    }();
    return f;
}

void handleAll(kx::WsChannel &channel)
{
    for (const auto &f : frames()) channel.onMessageReceived(f);
}

void parseAll()
{
    // The parse result is otherwise unused; DoNotOptimize keeps the compiler from dropping the
    // work being measured.
    for (const auto &f : frames()) benchmark::DoNotOptimize(kx::json::parse(f));
}

void BM_ChannelFrames(benchmark::State &state)
{
    kx::WsChannel channel;
    qint64 seen = 0;
    QObject context;
    // The lambda holds seen by reference, so it must not run after this function has returned.
    kx::Registry::instance().bus().listen(&kx::ChangeBus::messageReceived, &context,
                                          [&](const kx::MessageModel &) { ++seen; });
    // One channel serves all iterations, so from the second one on it receives ids it has already
    // been given.
    for (auto _ : state) handleAll(channel);
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
    benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_ChannelFrames)->Unit(benchmark::kMillisecond);

void BM_BareJsonParse(benchmark::State &state)
{
    for (auto _ : state) parseAll();
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the frames before anything is timed; otherwise the first measured pass would include
    // making them.
    frames();
    benchmark::RunSpecifiedBenchmarks();

    kx::WsChannel channel;
    qint64 seen = 0;
    QObject context;
    // Added after the registered benchmarks have run, so this count covers only the passes timed
    // below.
    kx::Registry::instance().bus().listen(&kx::ChangeBus::messageReceived, &context,
                                          [&](const kx::MessageModel &) { ++seen; });
    // Runs fn five times and keeps the fastest, which leaves out passes slowed by other load. The
    // huge start value makes the first pass replace it.
    auto best = [](auto fn) {
        double bestMs = 1e300;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            fn();
            bestMs = std::min(bestMs, double(t.nsecsElapsed()) / 1e6);
        }
        return bestMs;
    };
    const double channelMs = best([&] { handleAll(channel); });
    const double parseMs = best([] { parseAll(); });
    // Frames per millisecond times 1000 gives frames per second: 20 ms for 10000 frames prints
    // 500000. The listener count is the sum over all five channel passes.
    std::printf("%d chat frames: channel %.2f ms (%.0f frames/s), bare kx::Json parse %.2f ms (%.0f frames/s), "
                "ratio channel/parse %.2f, listener calls %lld\n",
                kFrames, channelMs, kFrames / channelMs * 1000.0, parseMs, kFrames / parseMs * 1000.0,
                channelMs / parseMs, (long long)seen);
    benchmark::Shutdown();
    return 0;
}
