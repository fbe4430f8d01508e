#!/usr/bin/env bash
# Starts the real program once as a user would, under a virtual display, and
# ends it after a few seconds. Fails unless it kept running, its window was
# shown and its log holds the start line.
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
log="$tmp/data/ORVANT/Belvaro/Logs/belvaro.log"
fail() {
  echo "smoke: $1"
  echo "--- output"; cat "$tmp/out.txt"
  echo "--- log"; cat "$log" 2>/dev/null || echo "(no log file at $log)"
  exit 1
}
[ "$rc" -eq 124 ] || fail "belvaro ended early with status $rc"
[ -f "$log" ] || fail "no log file"
line='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},[0-9]{3} INFO belvaro: '
grep -Eq "${line}Start Belvaro [0-9.]+ · portable=False · Daten=$tmp/data/ORVANT/Belvaro\$" "$log" \
  || fail "the log holds no start line"
grep -Eq "${line}Hauptfenster angezeigt\$" "$log" || fail "the main window was not shown"
echo "smoke: belvaro started, showed its window, logged the start line and ran until stopped"
