#!/usr/bin/env bash
# Runs every fuzz target of the sanitizer build for SECONDS seconds each
# (default 60), starting from its seed corpus in fuzz/corpus/<target>/. Fails
# on a crash, a sanitizer report, a leak, an input that runs longer than 10 s
# or needs more than 2 GB; the input is then kept in build-sanitized/fuzz-artifacts/.
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/sanitized-build.sh
source scripts/sanitizer-env.sh
root="$PWD"
artifacts="$root/build-sanitized/fuzz-artifacts"
mkdir -p "$artifacts"
status=0
for corpus in fuzz/corpus/*/; do
  target=$(basename "$corpus")
  work=$(mktemp -d)
  echo "fuzz: $target for ${seconds} s"
  if ! (cd "$work" && "$root/build-sanitized/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -malloc_limit_mb=2048 -detect_leaks=1 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" "$work" "$root/$corpus" >"$work/log" 2>&1); then
    echo "fuzz: $target FAILED (input kept in $artifacts)"
    tail -n 60 "$work/log"
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$work/log" | sed "s/^/fuzz: $target /" || true
  fi
  rm -rf "$work"
done
exit $status
