#!/usr/bin/env bash
# Installs the packages, builds Belvaro and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
# The tests that look at the real window run on a virtual X server of the
# default desktop size; the rest run offscreen beside them.
xvfb-run -a -s "-screen 0 1440x900x24 -nolisten tcp" \
  ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
