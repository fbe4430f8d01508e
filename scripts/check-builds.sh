#!/usr/bin/env bash
# Builds the build types CI does not build, each in its own folder below
# build-check/, warnings as errors: GCC Debug and Release, Clang Debug and
# Release (CI builds GCC RelWithDebInfo and the Clang sanitizer build).
#   bash scripts/check-builds.sh [COMPILER:TYPE ...]   e.g. gcc:Release clang:Debug
# BELVARO_JOBS limits the parallel compile jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_SLOPPINESS=pch_defines,time_macros
export CCACHE_BASEDIR="$PWD"
combos=("$@")
[ ${#combos[@]} -gt 0 ] || combos=(gcc:Debug gcc:Release clang:Debug clang:Release)
for combo in "${combos[@]}"; do
  compiler=${combo%%:*}
  type=${combo#*:}
  case "$compiler" in
    gcc) cc=gcc cxx=g++ ;;
    clang) cc=clang cxx=clang++ ;;
    *) echo "check-builds: unknown compiler $compiler" >&2; exit 2 ;;
  esac
  dir="build-check/$compiler-$type"
  echo "check-builds: $compiler $type in $dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DBELVARO_WERROR=ON >/dev/null
  cmake --build "$dir" --parallel "${BELVARO_JOBS:-$(nproc)}"
done
echo "check-builds: built ${combos[*]}"
