#!/usr/bin/env bash
# Starts the real program once as a user would, under a virtual display, and
# ends it after a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data" "$tmp/run"
chmod 700 "$tmp/run"
set +e
HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/run" \
  timeout 8 xvfb-run -a ./build/belvaro >"$tmp/out.txt" 2>&1
rc=$?
set -e
if [ "$rc" -ne 124 ]; then
  echo "smoke: belvaro ended early with status $rc"; cat "$tmp/out.txt"; exit 1
fi
echo "smoke: belvaro started and ran until stopped"
