// Decoding and re-encoding a 1 MB server answer: kx::Json against Qt's JSON
// classes in the same run. Prints the ratio.
#include "platform/json.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <benchmark/benchmark.h>

namespace {

// Adds objects until their text passes 1,000,000 bytes. Measuring means dumping the whole array,
// so it is done only after every hundredth object, and the result can overshoot by up to one such
// batch.
QByteArray makeAnswer()
{
    kx::Json objects = kx::Json::array();
    int i = 0;
    while (true) {
        kx::Json o;
        o["ObjectID"] = QStringLiteral("6f1c2d3e-0000-4000-8000-%1").arg(i, 12, 10, QChar('0')).toStdString();
        o["ObjectTypeID"] = "a5f1e2b3-1111-4222-8333-444455556666";
        o["Title"] = "Bucket number " + std::to_string(i);
        o["Description"] = "Some words about the object that a person wrote by hand.";
        o["UpdatedAt"] = 1765432100000LL + i;
        o["Latitude"] = 52.52 + i * 1e-6;
        o["IsPinned"] = (i % 3) == 0;
        o["Tags"] = kx::Json::array({"one", "two"});
        objects.push_back(std::move(o));
        ++i;
        if (i % 100 == 0 && objects.dump().size() > 1000000) break;
    }
    kx::Json answer;
    answer["Success"] = true;
    // Moved, not copied, into place; the nested maps come into being as they are indexed.
    answer["Data"]["Objects"] = std::move(objects);
    return kx::json::dumpBytes(answer);
}

// Built once, on the first call, and shared by both libraries so that they read identical bytes.
// main asks for its size before the benchmarks start, which keeps the building out of their times.
const QByteArray &answer()
{
    static const QByteArray a = makeAnswer();
    return a;
}

void BM_KxJson(benchmark::State &state)
{
    for (auto _ : state) {
        kx::Json j = kx::json::parse(answer());
        QByteArray out = kx::json::dumpBytes(j);
        // Keeps the compiler from dropping a result that nothing else uses.
        benchmark::DoNotOptimize(out);
    }
    // Counts the input once per iteration, though each iteration both decodes and encodes it.
    state.SetBytesProcessed(int64_t(state.iterations()) * answer().size());
}
BENCHMARK(BM_KxJson)->Unit(benchmark::kMillisecond);

void BM_QtJson(benchmark::State &state)
{
    for (auto _ : state) {
        QJsonDocument d = QJsonDocument::fromJson(answer());
        QByteArray out = d.toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * answer().size());
}
BENCHMARK(BM_QtJson)->Unit(benchmark::kMillisecond);

// One map with as many keys as a reader takes (and a list of such maps'
// worth of keys, which the reader refuses): the cost must grow linearly.
QByteArray wideMap(int keys)
{
    QByteArray out = "{";
    // Two keys give {"k0":0,"k1":1}, and zero keys give {}. The comma goes before each key but the
    // first.
    for (int i = 0; i < keys; ++i) out += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    return out + "}";
}

void BM_KxJsonWideMap(benchmark::State &state)
{
    // Made outside the timed loop, so only the parsing is measured.
    const QByteArray text = wideMap(int(state.range(0)));
    for (auto _ : state) {
        // Caught inside the loop, so a refused text still completes its iteration and the time
        // shown is that of reaching the refusal.
        try {
            benchmark::DoNotOptimize(kx::json::parse(text));
        } catch (const kx::KxException &) {
            // Over the cap: refused.
        }
    }
}
// The sizes are ten times apart, so a linear cost shows as roughly ten times the time from one
// accepted size to the next.
BENCHMARK(BM_KxJsonWideMap)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_QtJsonWideMap(benchmark::State &state)
{
    const QByteArray text = wideMap(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
}
BENCHMARK(BM_QtJsonWideMap)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Takes the library's own flags out of argv before anything runs.
    benchmark::Initialize(&argc, argv);
    std::printf("answer size: %lld bytes\n", (long long)answer().size());
    benchmark::RunSpecifiedBenchmarks();
    // Ratio in the same run, so figures compare across machines.
    auto time = [](auto fn) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 5; ++i) fn();
        // Total nanoseconds over five calls, as milliseconds per call: 50,000,000 ns / 5e6 = 10
        // ms.
        return double(t.nsecsElapsed()) / 5e6;
    };
    const double kxMs = time([] { benchmark::DoNotOptimize(kx::json::dumpBytes(kx::json::parse(answer()))); });
    const double qtMs =
        time([] { benchmark::DoNotOptimize(QJsonDocument::fromJson(answer()).toJson(QJsonDocument::Compact)); });
    // A ratio under 1 means kx::Json was faster; 12 ms against 8 ms prints 1.50.
    std::printf("kx::Json %.2f ms, QJsonDocument %.2f ms, ratio kx/qt %.2f\n", kxMs, qtMs, kxMs / qtMs);
    benchmark::Shutdown();
    return 0;
}
