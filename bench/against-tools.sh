#!/usr/bin/env bash
# Reading speed against the tools the reader stands on, side by side in one
# run on this machine:
#   - photographed pages: belvaro-read on 20 image-only receipts against the
#     bare pipeline (pdftoppm -gray | tesseract, one thread each) run as many
#     at a time as the reader pool has readers;
#   - one photographed page on one core (taskset), with the peak memory of
#     the reader and its tesseract against bare tesseract on the same gray
#     page;
#   - text layers: belvaro-read on 200 generated receipts (pool and --jobs 1)
#     against one pdftotext -layout of the same 200 pages merged into one file,
#     the median of RUNS runs (default 5) each, in turn; with BASELINE_DIR,
#     another build's belvaro-read (an earlier commit's) in the same turns,
#     and the ratios of the two builds' wall and processor times;
#   - the look at a text page's drawing against that page's reading, from
#     BUILD_DIR's bench_page_text when it is built.
# Prints each pair and its ratio. Usage:
#   bench/against-tools.sh [--text] [BUILD_DIR [BASELINE_DIR]]
# (default build/; --text measures the text layers only). Needs pdftoppm,
# pdfunite, pdftotext, tesseract, taskset and GNU time (/usr/bin/time).
set -euo pipefail
text_only=false
if [ "${1:-}" = --text ]; then
  text_only=true
  shift
fi
build=$(cd "${1:-build}" && pwd)
baseline=""
[ -n "${2:-}" ] && baseline=$(cd "$2" && pwd)
runs=${RUNS:-5}
for tool in pdftoppm pdfunite pdftotext tesseract taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$work/runtime" "$work/scans" "$work/text" "$work/one"

jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
lang=deu
dpi=300

$text_only || "$build/belvaro-make-receipts" --scans "$work/scans" 20 >/dev/null
"$build/belvaro-make-receipts" "$work/text" 200 >/dev/null
$text_only || cp "$(ls "$work/scans"/*.pdf | head -n 1)" "$work/one/"

# Wall seconds and CPU percent of a command, from GNU time.
timed() {
  /usr/bin/time -f "%e %P" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    cat "$work/stderr" >&2
    exit 1
  }
  tr -d '%' <"$work/time"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# Wall and processor seconds (user and system, the readers included) of a
# command, appended to the files $1.wall and $1.cpu.
timed_into() {
  local into=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
    cat "$work/stderr" >&2
    exit 1
  }
  read -r wall user sys <"$work/time"
  echo "$wall" >>"$into.wall"
  awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }' >>"$into.cpu"
}
median() { sort -g "$1" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

bare_page() {
  pdftoppm -r "$dpi" -gray -singlefile "$1" | OMP_THREAD_LIMIT=1 tesseract - - -l "$lang" --psm 4 >/dev/null 2>&1
}
export -f bare_page
export dpi lang

if ! $text_only; then
echo "photographed receipts: 20 pages, $jobs at a time"
read -r bare_s bare_cpu < <(timed bash -c "ls '$work/scans'/*.pdf | xargs -P $jobs -I{} bash -c 'bare_page {}'")
read -r ours_s ours_cpu < <(timed "$build/belvaro-read" --jobs "$jobs" "$work/scans" 2026 3)
echo "  bare pipeline ${bare_s} s at ${bare_cpu} % CPU; belvaro-read ${ours_s} s at ${ours_cpu} % CPU:" \
  "$(ratio "$ours_s" "$bare_s")x, CPU $(ratio "$ours_cpu" "$((jobs * 100))") of $jobs cores"

echo "one photographed page on one core"
page=$(ls "$work/one"/*.pdf)
read -r bare1_s _ < <(timed taskset -c 0 bash -c "bare_page '$page'")
read -r ours1_s _ < <(timed taskset -c 0 "$build/belvaro-read" --jobs 1 "$work/one" 2026 3)
echo "  bare pipeline ${bare1_s} s; belvaro-read ${ours1_s} s: $(ratio "$ours1_s" "$bare1_s")x"

# Peak memory: the highest sum, while they run, of the resident and of the
# proportional set sizes (shared pages split among the processes that map
# them) of the reader and its tesseract, against bare tesseract reading the
# same gray page from a file.
descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do
    echo "$child"
    descendants "$child"
  done
}
# Samples "Rss Pss" (kB) of the processes that `$2 $1` names until $1 ends.
peak_memory() {
  local pid=$1 self=$2 rss pss peak_rss=0 peak_pss=0 p
  while kill -0 "$pid" 2>/dev/null; do
    rss=0
    pss=0
    for p in $([ "$self" = self ] && echo "$pid") $(descendants "$pid"); do
      read -r r s < <(awk '$1 == "Rss:" { r = $2 } $1 == "Pss:" { s = $2 } END { print r + 0, s + 0 }' \
        "/proc/$p/smaps_rollup" 2>/dev/null || echo 0 0)
      rss=$((rss + r))
      pss=$((pss + s))
    done
    [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
    [ "$pss" -gt "$peak_pss" ] && peak_pss=$pss
    sleep 0.01
  done
  wait "$pid" || true
  echo "$peak_rss $peak_pss"
}
pdftoppm -r "$dpi" -gray -singlefile "$page" "$work/page"
OMP_THREAD_LIMIT=1 tesseract "$work/page.pgm" - -l "$lang" --psm 4 >/dev/null 2>&1 &
read -r bare_rss bare_pss < <(peak_memory $! self)
"$build/belvaro-read" --jobs 1 "$work/one" 2026 3 >/dev/null 2>&1 &
read -r ours_rss ours_pss < <(peak_memory $! children)
echo "  peak memory: bare tesseract $((bare_rss / 1024)) MB resident, $((bare_pss / 1024)) MB proportional;" \
  "reader + tesseract $((ours_rss / 1024)) MB, $((ours_pss / 1024)) MB:" \
  "$(ratio "$ours_rss" "$bare_rss")x resident, $(ratio "$ours_pss" "$bare_pss")x proportional"

fi

echo "text layers: 200 receipts, median of $runs runs each"
pdfunite "$work/text"/*.pdf "$work/merged.pdf"
builds=(ours)
[ -n "$baseline" ] && builds+=(base)
for _ in $(seq "$runs"); do
  timed_into "$work/pdftotext" pdftotext -layout "$work/merged.pdf" -
  for b in "${builds[@]}"; do
    dir=$build
    [ "$b" = base ] && dir=$baseline
    timed_into "$work/$b-pool" "$dir/belvaro-read" --jobs "$jobs" "$work/text" 2026 3
    timed_into "$work/$b-one" "$dir/belvaro-read" --jobs 1 "$work/text" 2026 3
  done
done
text_s=$(median "$work/pdftotext.wall")
echo "  pdftotext -layout of the 200 pages merged: ${text_s} s"
for b in "${builds[@]}"; do
  name="$build"
  [ "$b" = base ] && name="$baseline"
  for how in pool one; do
    wall=$(median "$work/$b-$how.wall")
    cpu=$(median "$work/$b-$how.cpu")
    readers="$jobs readers"
    [ "$how" = one ] && readers="one reader"
    echo "  $name, $readers: ${wall} s, ${cpu} s of processor time: $(ratio "$wall" "$text_s")x pdftotext"
  done
done
if [ -n "$baseline" ]; then
  for how in pool one; do
    readers="$jobs readers"
    [ "$how" = one ] && readers="one reader"
    echo "  against the baseline, $readers: $(ratio "$(median "$work/ours-$how.wall")" "$(median "$work/base-$how.wall")")x" \
      "the wall time, $(ratio "$(median "$work/ours-$how.cpu")" "$(median "$work/base-$how.cpu")")x the processor time"
  done
fi

if [ -x "$build/bench_page_text" ]; then
  echo "the look at a text page against the page's reading (bench_page_text, medians of 5)"
  "$build/bench_page_text" --benchmark_filter='BM_(TextLayerPage|PlainPassOfTextPage|FullWalkOfTextPage)$' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_median"?$/ { gsub(/"/, "", $1); sub(/_median$/, "", $1); t[$1] = $3 }
      END {
        printf "  reading of a text page %.0f us; its look (opening and cheap pass) %.0f us: %.1f %% of the reading;" \
          " the full walk would cost %.0f us\n", t["BM_TextLayerPage"], t["BM_PlainPassOfTextPage"],
          100 * t["BM_PlainPassOfTextPage"] / t["BM_TextLayerPage"], t["BM_FullWalkOfTextPage"]
      }'
fi
