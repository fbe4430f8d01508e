#!/usr/bin/env bash
# ThreadSanitizer: a Clang build in build-tsan/ and the tests that start
# threads. Run it before a change to threads lands. A new test that starts a
# thread (the log sink, the settings snapshot, the reading thread) belongs in
# THREAD_TESTS.
set -euo pipefail
cd "$(dirname "$0")/.."
THREAD_TESTS="Startup.AnErrorFromAnotherThread*:ExtractorPdf.RenderHoldsTheLockAgainstOtherThreads"
THREAD_TESTS+=":Ocr.ShutDownEndsARunningProgram:ConfigTest.SavePublishesANewRecognitionSnapshot:LogFile.*"
THREAD_TESTS+=":Reading.*:Details.*"
THREAD_TESTS+=":ReaderProcess.Pool*:ReaderProcess.StoppedPool*"
export CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -fno-omit-frame-pointer -fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DBELVARO_WERROR=ON -DBELVARO_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan --parallel "${BELVARO_JOBS:-$(nproc)}" --target belvaro_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/sanitizer-suppressions.txt"
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
./build-tsan/belvaro_tests --gtest_filter="$THREAD_TESTS"
