// One libFuzzer executable per reader: BELVARO_FUZZ_TARGET names the target
// of targets.cpp this executable feeds.
#include "targets.h"

#include <QCoreApplication>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {
// Set once in LLVMFuzzerInitialize, which libFuzzer calls before the first input; each input then
// goes straight through this pointer, without a null test.
belvaro::fuzz::TargetFn g_target = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    // Has to follow the application object: on Unix its constructor takes the locale from the
    // environment.
    std::setlocale(LC_NUMERIC, "C");
    belvaro::fuzz::prepare_fuzz_process();
    g_target = belvaro::fuzz::find_target(BELVARO_FUZZ_TARGET);
    if (!g_target) {
        std::fprintf(stderr, "unknown fuzz target %s\n", BELVARO_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_target(data, size);
    return 0;
}
