// Loading 100 images that are already in the shared file cache into
// CachedImage widgets, beside reading and decoding the same 100 files raw
// with QImageReader in the same run. The cache is filled once from the
// stand-in server on loopback before any timing.
#include "bench_util.h"
#include "config/config.h"
#include "endpoint_handlers.h"
#include "helpers/file_cache_manager.h"
#include "models/auth_info.h"
#include "models/data.h"
#include "providers/api/file_api.h"
#include "test_server.h"
#include "views/widgets/others/cached_image.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Shared state is built once by setup(): a server holding generated PNGs, a signed-in user, and a
// file cache that has already fetched each picture, kept as matching lists of URLs and local
// paths. readRaw() walks the paths and loadCachedImages() the URLs, so both sides work through the
// same pictures. main() calls setup() before any measurement, runs the registered benchmarks, then
// times five rounds of each side for the printed ratio.
constexpr int kImages = 100;

struct Setup {
    QTemporaryDir dir;
    kx::testserver::TestServer server;
    QStringList urls;
    QStringList paths;
};

Setup &setup()
{
    // The lambda runs on the first call only; the object stays allocated, so the server and the
    // temporary folder last as long as the process.
    static Setup *s = [] {
        auto *s = new Setup;
        kx::testserver::TestServer::trustTestCa();
        const QString user = QStringLiteral("5d0c3b1e-8f2a-4c6d-9e7b-1a2b3c4d5e6f");
        s->server.state().addUser(kx::testserver::User(user, QStringLiteral("Ana")));
        s->server.listen();
        kx::Config::restUrl = s->server.restUrl();
        auto auth = std::make_shared<kx::AuthInfo>();
        auth->uid = user;
        auth->token = s->server.state().issueToken(user);
        kx::Data::authInfo() = auth;
        kx::FileCacheManager::setFolders(s->dir.filePath("files"), s->dir.filePath("index"));
        for (int i = 0; i < kImages; ++i) {
            QImage image(256, 256, QImage::Format_RGB32);
            // The hue runs from 0 to 297 (99 * 3), inside the 0 to 359 that HSV accepts, so each
            // picture has its own colour.
            image.fill(QColor::fromHsv(i * 3, 200, 200));
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            kx::testserver::StoredFile f;
            f.id = QStringLiteral("f0000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            f.ownerId = user;
            f.contentType = QStringLiteral("image/png");
            f.bytes = bytes;
            kx::testserver::endpointState(s->server).files[f.id] = f;
            s->urls << kx::FileAPI::instance().getFileUrl(f.id);
            // Waits for each fetch before the next, so urls[i] and paths[i] name the same picture.
            s->paths << kxbench::run(kx::FileCacheManager::instance().getSingleFile(s->urls.last()));
        }
        return s;
    }();
    return *s;
}

void loadCachedImages()
{
    // Owned by this call: each round creates new widgets, and destroying them is part of the time
    // measured.
    std::vector<std::unique_ptr<kx::CachedImage>> images;
    for (const QString &url : setup().urls) images.push_back(std::make_unique<kx::CachedImage>(url));
    // A single image still in Loading keeps the wait going; any other state counts as finished.
    auto loading = [&] {
        for (const auto &image : images)
            if (image->state() == kx::CachedImage::State::Loading) return true;
        return false;
    };
    while (loading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void readRaw()
{
    for (const QString &path : setup().paths) {
        QImageReader reader(path);
        const QImage image = reader.read();
        // Uses the pixels, so the compiler cannot drop the decode as dead work.
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_RawRead(benchmark::State &state)
{
    for (auto _ : state) readRaw();
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

void BM_CachedImages(benchmark::State &state)
{
    for (auto _ : state) loadCachedImages();
}
BENCHMARK(BM_CachedImages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    setup();
    benchmark::RunSpecifiedBenchmarks();
    const kxbench::Stats raw = kxbench::timeEach(5, [](int) { readRaw(); });
    const kxbench::Stats cached = kxbench::timeEach(5, [](int) { loadCachedImages(); });
    std::printf("%d cached images: raw read + decode %.2f ms, CachedImage %.2f ms (median of 5), ratio %.2f\n", kImages,
                raw.median, cached.median, cached.median / raw.median);
    benchmark::Shutdown();
    return 0;
}
