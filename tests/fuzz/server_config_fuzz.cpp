// The server configuration answer as start-up applies it, and the update
// information it carries.
#include "fuzz_target.h"

#include "config/config.h"
#include "platform/json_input.h"
#include "platform/semver.h"

namespace {

// Two things are parsed in turn: the answer itself, then the update information that decoding left
// in Config as text.
void fuzzServerConfig(const std::uint8_t *data, std::size_t size)
{
    using namespace kx;
    Json answer;
    try {
        answer = jsoninput::parseText(QByteArrayView(data, qsizetype(size)));
    } catch (const KxException &) {
        return;
    }
    // Config is static and outlives one input, so each run starts from a reset and does not depend
    // on the input before it.
    Config::reset();
    try {
        Config::decodeFromJson(answer);
    } catch (const KxException &) {
        // This early return skips the reset at the end, so it makes its own.
        Config::reset();
        return;
    }
    (void)Config::serverRootQRURL();
    (void)SemVer::parse(Config::latestVersion);
    (void)SemVer::parse(Config::minimumSupportedClientVersion());
    // A refusal here ends only this block, so the final reset still runs.
    try {
        const MessengerUpdateInfo info = MessengerUpdateInfo::fromJsonString(Config::appUpdateInfo);
        for (const QString &v : {info.getLatestVersion(), info.getMinimumVersion()}) (void)SemVer::parse(v);
        (void)info.getStoreUrl();
    } catch (const KxException &) {
    }
    Config::reset();
}

} // namespace

KX_FUZZ_TARGET(server_config, fuzzServerConfig)
