#!/usr/bin/env bash
# Configures and builds Framesmith into build/ (or $FRAMESMITH_BUILD_DIR). Extra arguments go to CMake.
# FRAMESMITH_BUILD_TARGETS (space-separated) builds only those targets instead of everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FRAMESMITH_BUILD_DIR:-$root/build}
generator=()
if command -v ninja >/dev/null && [[ ! -f "$build_dir/CMakeCache.txt" ]]; then generator=(-G Ninja); fi
targets=()
for target in ${FRAMESMITH_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake -S "$root" -B "$build_dir" "${generator[@]}" "$@"
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
