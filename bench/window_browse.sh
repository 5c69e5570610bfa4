#!/usr/bin/env bash
# The window on a big file, against a tiny one: medians of interleaved runs of bench/window_browse (the real
# main window on the offscreen platform). Reports the first frame on screen for each, the first jump to the
# last frame, the resident memory after the first load and after SPLITS splits, the resident memory while
# playing (after the load, after 10 s of playback, after four big files played in turn, 30 s after a tiny
# file is shown: about a minute), and the longest the window does not answer while a 720p WebP opens, while
# the big file is split and while "Save All Frames" writes it.
#   bench/window_browse.sh [BIG.gif] [RUNS]   (FRAMESMITH_BUILD_DIR: the build, default build/)
# Without BIG.gif, ffmpeg makes a 1080p, 300-frame test pattern GIF once, in the scratch folder, and three
# other 1080p GIFs and the WebP are made for the memory and stall rows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FRAMESMITH_BUILD_DIR:-$root/build}
driver=$build_dir/bench/window_browse
runs=${2:-5}
splits=${SPLITS:-7}
[[ -x "$driver" ]] || { echo "build the window_browse target first" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

big=${1:-$scratch/big.gif}
if [[ ! -f "$big" ]]; then
    # A fixed palette: a palette made from all frames would hold every frame in memory first.
    ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v 300 -pix_fmt rgb8 "$big"
fi
tiny=$scratch/tiny.gif
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=16x16:rate=25" -frames:v 3 "$tiny"

# Three other 1080p animations of 150 frames, and a 200-frame 720p WebP, for the rows after the first.
others=()
for source in "testsrc2=size=1920x1080:rate=25,hue=h=t*90" "testsrc=size=1920x1080:rate=25" \
    "life=size=1920x1080:rate=25:mold=10:ratio=0.5"; do
    others+=("$scratch/other${#others[@]}.gif")
    ffmpeg -loglevel error -f lavfi -i "$source" -frames:v 150 -pix_fmt rgb8 "${others[-1]}"
done
webp=$scratch/720p.webp
ffmpeg -loglevel error -f lavfi -i "testsrc2=size=1280x720:rate=25" -frames:v 200 -c:v libwebp -loop 0 "$webp"

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

declare -a first_tiny first_big last_big
for ((run = 0; run < runs; ++run)); do
    # Interleaved, so that a change in the machine's load touches each figure alike.
    first_tiny+=("$("$driver" first "$tiny")")
    first_big+=("$("$driver" first "$big")")
    last_big+=("$("$driver" last "$big")")
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "big file: $big ($(du -h "$big" | cut -f1))"
tiny_ms=$(printf '%s\n' "${first_tiny[@]}" | median)
big_ms=$(printf '%s\n' "${first_big[@]}" | median)
echo "first frame on screen from start: tiny ${tiny_ms} ms, big ${big_ms} ms," \
    "ratio $(awk -v a="$big_ms" -v b="$tiny_ms" 'BEGIN {printf "%.2f", a / b}')"
echo "first jump to the last frame: $(printf '%s\n' "${last_big[@]}" | median) ms"
mkdir -p "$scratch/out"
read -r after_load after_splits < <("$driver" idle "$big" "$splits" "$scratch/out")
echo "resident memory: after the first load ${after_load} kB, idle after $splits splits ${after_splits} kB," \
    "ratio $(awk -v a="$after_splits" -v b="$after_load" 'BEGIN {printf "%.2f", a / b}')"
read -r loaded played four settled < <("$driver" play "$big" "${others[@]}" "$tiny")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
echo "resident memory while playing: after the load ${loaded} kB, after 10 s of playback ${played} kB" \
    "(ratio $(ratio "$played" "$loaded")), after four files played ${four} kB, 30 s after a tiny file" \
    "${settled} kB (ratio to the first load $(ratio "$settled" "$loaded"))"
declare -a stalls
for ((run = 0; run < runs; ++run)); do
    stalls+=("$("$driver" stall "$webp")")
done
echo "longest the window does not answer while a 720p WebP of 200 frames opens:" \
    "$(printf '%s\n' "${stalls[@]}" | median) ms"
declare -a split_stalls save_stalls
for ((run = 0; run < runs; ++run)); do
    rm -rf "$scratch/jobs" && mkdir -p "$scratch/jobs"
    read -r split_stall save_stall < <("$driver" jobs "$big" "$scratch/jobs")
    split_stalls+=("$split_stall")
    save_stalls+=("$save_stall")
done
echo "longest the window does not answer while the big file is split: $(printf '%s\n' "${split_stalls[@]}" | median) ms," \
    "while Save All Frames writes it: $(printf '%s\n' "${save_stalls[@]}" | median) ms"
