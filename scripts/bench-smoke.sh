#!/usr/bin/env bash
# Runs every benchmark in build/ once, as briefly as Google Benchmark allows,
# and fails when one of them ends with a non-zero status (a crash at exit
# included). The figures are not looked at.
set -uo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d)
out=$(mktemp)
trap 'rm -rf "$runtime" "$out"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
failed=0
count=0
for bench in build/bench_*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  count=$((count + 1))
  start=$SECONDS
  if "$bench" --benchmark_min_time=0.01 >"$out" 2>&1; then
    echo "bench-smoke: $(basename "$bench") ok ($((SECONDS - start)) s)"
  else
    rc=$?
    echo "bench-smoke: $(basename "$bench") ended with status $rc"
    tail -n 30 "$out"
    failed=1
  fi
done
if [ "$count" -eq 0 ]; then
  echo "bench-smoke: no benchmark in build/"
  exit 1
fi
exit "$failed"
