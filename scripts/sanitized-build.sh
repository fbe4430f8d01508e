#!/usr/bin/env bash
# Configures and builds the Clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-sanitized/: the program, the tests and
# the fuzz targets (the libraries instrumented for libFuzzer too) and the
# command-line tools the tests start (belvaro-read, belvaro-close).
# BELVARO_JOBS limits the parallel compile jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_BASEDIR="$PWD"
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined"
cmake -S . -B build-sanitized -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DBELVARO_WERROR=ON -DBELVARO_FUZZ=ON -DBELVARO_BUILD_BENCH=OFF -DBELVARO_BUILD_TOOLS=ON >/dev/null
cmake --build build-sanitized --parallel "${BELVARO_JOBS:-$(nproc)}"
