#!/usr/bin/env bash
# Sets up, builds and starts Framesmith.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
exec "${FRAMESMITH_BUILD_DIR:-$root/build}/app/framesmith"
