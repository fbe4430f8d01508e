#!/usr/bin/env bash
# The whole test suite in the Clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-sanitized/), the OCR tests included, then
# every fuzz target for SECONDS seconds (default 20).
#   bash scripts/test-sanitized.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
bash scripts/sanitized-build.sh
source scripts/sanitizer-env.sh
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
ctest --test-dir build-sanitized --output-on-failure --parallel "${BELVARO_JOBS:-$(nproc)}" --timeout 900
bash scripts/fuzz.sh "$seconds"
