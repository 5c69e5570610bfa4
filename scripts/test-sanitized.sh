#!/usr/bin/env bash
# Builds every target with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/ (or
# $FRAMESMITH_BUILD_DIR) and runs the whole test suite there. Built with clang, so the fuzz target comes along
# for fuzz/run.sh. Extra arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export FRAMESMITH_BUILD_DIR=${FRAMESMITH_BUILD_DIR:-$root/build-sanitize}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFRAMESMITH_SANITIZE=ON -DFRAMESMITH_FUZZ=ON "$@"
export QT_QPA_PLATFORM=offscreen
# Leaks count as failures too; a report names the file and line.
export ASAN_OPTIONS=detect_leaks=1:print_summary=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$FRAMESMITH_BUILD_DIR"
ctest --output-on-failure --parallel "$(nproc)"
