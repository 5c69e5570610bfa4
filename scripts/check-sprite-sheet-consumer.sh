#!/usr/bin/env bash
# Proves that a real consumer reads framesmith-split's sprite sheets as we mean them: PixiJS's Spritesheet
# loader, in headless Chromium driven by playwright-core, loads each sheet (one page, or the pages of a
# multipack through meta.related_multi_packs), draws every frame, and each frame's pixels must equal the PNG the
# plain split writes, and its duration the played delay in the plain split's frames.json.
#
# Installs Debian's chromium (and node and npm if missing) with apt-get, and pixi.js and playwright-core with npm
# into $FRAMESMITH_CONSUMER_DIR (default: build/sheet-consumer, never committed). Needs a built framesmith-split
# ($FRAMESMITH_SPLIT, default build/cli/framesmith-split) and ffmpeg for the animations. Not part of CI: installing
# and starting a browser takes longer than its time allows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FRAMESMITH_BUILD_DIR:-$root/build}
split=${FRAMESMITH_SPLIT:-$build_dir/cli/framesmith-split}
work=${FRAMESMITH_CONSUMER_DIR:-$build_dir/sheet-consumer}

if [[ ! -x "$split" ]]; then
  echo "check-sprite-sheet-consumer: no framesmith-split at $split (scripts/build.sh builds it)" >&2
  exit 2
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
missing=()
command -v chromium >/dev/null || missing+=(chromium)
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
command -v ffmpeg >/dev/null || missing+=(ffmpeg)
if ((${#missing[@]})); then
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

modules=$work/modules
if [[ ! -d "$modules/node_modules/pixi.js" || ! -d "$modules/node_modules/playwright-core" ]]; then
  mkdir -p "$modules"
  npm install --prefix "$modules" --no-audit --no-fund --loglevel=error pixi.js@8 playwright-core
fi

cases=$work/cases
rm -rf "$cases"
mkdir -p "$cases"

# make_case NAME SOURCE "SELECTION" "NAMES" "SHEET OPTIONS": the plain split (with --timing) and the sheet of
# the same frames (--frames, --unique) and names (--name), and what --info tells of the sheet before it.
make_case() {
  local name=$1 source=$2 selection=$3 names=$4 sheet_options=$5
  local options="$selection $names"
  mkdir -p "$cases/$name"
  # shellcheck disable=SC2086 # the options are words on purpose
  "$split" -q --timing $options -o "$cases/$name/plain-out" "$source"
  # shellcheck disable=SC2086
  "$split" -q --sheet $options $sheet_options -o "$cases/$name/sheet-out" "$source"
  mv "$cases/$name/plain-out/Split-$(basename "$source")" "$cases/$name/plain"
  mv "$cases/$name/sheet-out/Split-$(basename "$source")" "$cases/$name/sheet"
  rmdir "$cases/$name/plain-out" "$cases/$name/sheet-out"
  # shellcheck disable=SC2086
  "$split" --info --sheet $selection $sheet_options "$source" | tail -n 1
}

sources=$work/sources
mkdir -p "$sources"
# 1 cs delays, which browsers play as 100 ms, and more than 256 colours over the frames.
ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=100 -frames:v 12 "$sources/fast.gif"
# A box moving over a transparent screen: trimmed, every frame is the same box, stored once.
ffmpeg -v error -y -filter_complex "color=c=black@0:s=60x40:d=1:r=10,format=rgba[screen];\
color=c=0x3366cc:s=9x7:d=1:r=10,drawbox=x=2:y=1:w=3:h=3:color=yellow:t=fill[box];[screen][box]overlay=x='t*40':y='t*25',split[a][b];\
[a]palettegen=reserve_transparent=1[palette];[b][palette]paletteuse=alpha_threshold=128" -frames:v 10 \
  "$sources/box.gif"
# Delays of 1/30 s, a fraction of a millisecond the description keeps.
ffmpeg -v error -y -f lavfi -i testsrc2=size=48x36:rate=30 -frames:v 9 -plays 0 -f apng "$sources/thirds.png"
# Frames too large for two to share an 8192-pixel page: a multipack of three pages.
ffmpeg -v error -y -f lavfi -i testsrc=size=4100x4100:rate=10 -frames:v 3 "$sources/huge.gif"

make_case fast "$sources/fast.gif" "" "" ""
make_case box "$sources/box.gif" "--unique" "--name box-{n:03}.png" "--trim --padding 2 --columns 4"
make_case thirds "$sources/thirds.png" "--frames 1-7" "" "--padding 1"
make_case huge "$sources/huge.gif" "" "" ""

chromium_path=$(command -v chromium)
node "$root/scripts/check-sprite-sheet-consumer.mjs" "$modules" "$cases" "$chromium_path" \
  fast:sheet.json box:sheet.json thirds:sheet.json huge:sheet-0.json
