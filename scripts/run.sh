#!/usr/bin/env bash
# Sets up, builds and starts Framesmith; arguments are files to open. Builds the program and framesmith-split
# only, not the tests and benchmarks, so that a first start is short.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
FRAMESMITH_BUILD_TARGETS="framesmith framesmith-split" "$root/scripts/build.sh"
exec "${FRAMESMITH_BUILD_DIR:-$root/build}/app/framesmith" "$@"
