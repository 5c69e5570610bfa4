#!/usr/bin/env bash
# Sets up, builds and runs every test. Widgets run on Qt's offscreen platform, so no display is needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FRAMESMITH_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$@"
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)"
