#!/usr/bin/env bash
# ThreadSanitizer: a Clang build in build-tsan/ and the tests that start
# threads. Run it before a change to threads lands. A new test that starts a
# thread (the log sink, the settings snapshot, the reading thread) belongs in
# THREAD_TESTS.
#
# Every selected test runs to its end: a report does not stop the run, and a
# thread may start a child process (the reader, the OCR program; how the
# sanitizer build lets it follow that start is told in
# cmake/thread_sanitizer_shims.cpp). The reports, the reader processes' own
# included, go to build-tsan/tsan-reports/; the run fails when a test fails or
# on any report, and counts those with a frame in this project's code (src/,
# tests/, bench/, fuzz/, the top-level mains, moc files). Reports that lie
# inside Qt, Poppler or the system libraries are suppressed by name in
# scripts/sanitizer-suppressions.txt, each with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
THREAD_TESTS="Startup.AnErrorFromAnotherThread*:ExtractorPdf.RenderHoldsTheLockAgainstOtherThreads"
THREAD_TESTS+=":Ocr.ShutDownEndsARunningProgram:ConfigTest.SavePublishesANewRecognitionSnapshot:LogFile.*"
THREAD_TESTS+=":Reading.*:Details.*"
THREAD_TESTS+=":ReaderProcess.Pool*:ReaderProcess.StoppedPool*:ReaderProcess.StopFromAnotherThreadEndsAReadAtOnce"
THREAD_TESTS+=":PdfPreviewTest.LoadWaitsForTheLockAndFreesItAfterAFailure"
export CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -fno-omit-frame-pointer -fsanitize=thread" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DBELVARO_WERROR=ON -DBELVARO_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan --parallel "${BELVARO_JOBS:-$(nproc)}" --target belvaro_tests
reports="$PWD/build-tsan/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
# halt_on_error=0: report and go on; die_after_fork=0: a thread may fork and
# exec a child (QProcess starting the reader or the OCR program); exitcode=0:
# the reports are counted below, the exit status is the tests' own.
export TSAN_OPTIONS="halt_on_error=0:die_after_fork=0:second_deadlock_stack=1:exitcode=0:log_path=$reports/report:suppressions=$PWD/scripts/sanitizer-suppressions.txt"
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
status=0
./build-tsan/belvaro_tests --gtest_filter="$THREAD_TESTS" || status=$?

# One report runs from its "WARNING: ThreadSanitizer" line to its SUMMARY
# line. A frame in the project's code names one of its source folders, a
# top-level main or a file generated from its headers (moc, in *_autogen/).
project_frame="(^|[ /(])([.][.]/)*(src|tests|bench|fuzz)/[^ ]+[.](cpp|h):[0-9]+|(^|[ /])(main|reader_main|manual_pdf_main)[.]cpp:[0-9]+|_autogen/[^ ]+[.]cpp:[0-9]+"
total=0
in_project=0
for log in "$reports"/report.*; do
  [ -e "$log" ] || continue
  count=$(grep -c '^WARNING: ThreadSanitizer' "$log" || true)
  total=$((total + count))
  mine=$(awk -v pat="$project_frame" '
    /^WARNING: ThreadSanitizer/ { inside = 1; hit = 0; next }
    inside && $0 ~ pat { hit = 1 }
    inside && /^SUMMARY: ThreadSanitizer/ { if (hit) n++; inside = 0 }
    END { print n + 0 }' "$log")
  in_project=$((in_project + mine))
  cat "$log" >&2
done
echo "ThreadSanitizer: $total report(s), $in_project with a frame in the project's code" >&2
if [ "$status" -ne 0 ]; then
  echo "the tests failed (exit status $status)" >&2
  exit "$status"
fi
if [ "$total" -ne 0 ]; then
  exit 1
fi
