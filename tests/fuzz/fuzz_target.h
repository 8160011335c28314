#pragma once
// A fuzz target is a function that takes any bytes and must neither crash,
// nor trip a sanitizer, nor let an exception other than the app's own input
// failures escape. Built with KX_LIBFUZZER, KX_FUZZ_TARGET defines the
// libFuzzer entry point (one target per program); otherwise it registers the
// function, and the corpus replay test feeds it every file of its corpus.
// A target that keeps state between inputs (widgets, a store) gives an `end`
// that lets it go: the replay calls it after the corpus, before the test's
// own clean-up.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kx::fuzz {

using TargetFn = void (*)(const std::uint8_t *data, std::size_t size);
using EndFn = void (*)();

struct Target {
    const char *name;
    TargetFn fn;
    EndFn end = nullptr;
};

std::vector<Target> &targets();

struct Registrar {
    Registrar(const char *name, TargetFn fn, EndFn end = nullptr) { targets().push_back({name, fn, end}); }
};

// A broken promise of the code under test (say, a record it wrote that it
// cannot read back): prints `what` and aborts, which both libFuzzer and the
// replay report as a finding.
[[noreturn]] void fail(std::string_view what);

} // namespace kx::fuzz

#ifdef KX_LIBFUZZER
#define KX_FUZZ_TARGET(name, fn)                                                                                       \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)                                  \
    {                                                                                                                  \
        fn(data, size);                                                                                                \
        return 0;                                                                                                      \
    }
#else
#define KX_FUZZ_TARGET(name, fn) static const kx::fuzz::Registrar kxFuzzTarget_##name(#name, fn);
#endif
// A libFuzzer run ends with the process: only the replay needs the end.
#ifdef KX_LIBFUZZER
#define KX_FUZZ_TARGET_ENDING(name, fn, end) KX_FUZZ_TARGET(name, fn)
#else
#define KX_FUZZ_TARGET_ENDING(name, fn, end) static const kx::fuzz::Registrar kxFuzzTarget_##name(#name, fn, end);
#endif
