#!/usr/bin/env bash
# Times framesmith-split against ffmpeg and ImageMagick (and Pillow, where python3-pil is installed) on the same
# GIFs (and a WebP and an APNG made from one, a video and an AVIF sequence) and prints one Markdown table per file: median wall time, median
# CPU time (user + system; steadier than wall time on a shared machine), peak memory, total PNG bytes, and
# ratios against ffmpeg and ImageMagick. The runs are interleaved, one run of every tool a round, so that a
# change in load falls on all of them alike. The load average is printed alongside. Every table is made twice:
# with every tool held to two CPUs (taskset -c 0,1), and on all the CPUs this process may use; framesmith-split's
# rows also give its parallel efficiency, CPU time over (CPUs x wall time).
#
#   bench/run.sh [RUNS]          RUNS: timed runs per tool and GIF (default 5; ImageMagick gets IM_RUNS, default 3)
#
# Settings (environment): FRAMESMITH_BUILD_DIR (default build/), FRAMESMITH_CORPUS_DIR (default ../shared/corpus),
# IM_RUNS, FRAMESMITH_BENCH_GIFS (names of the GIFs to time, without .gif; default all),
# FRAMESMITH_BENCH_CPUS (the CPU sets to run on: "2" for taskset -c 0,1, "all" for every CPU; default "2 all"),
# FRAMESMITH_BENCH_ONLY=first-frame to time only the first-frame table (see its end), and
# FRAMESMITH_WINDOW_SPLIT: a command taking "GIF OUTDIR" that splits through the program's window
# (default: bench/window_split of the build, which drives the real main window offscreen with scripted dialogs;
# set it empty to leave the window out). The window's row is followed by its ratio to framesmith-split -j 1,
# the one-thread split it is held to. FRAMESMITH_BASELINE_SPLIT: another framesmith-split (a copy of the
# build before a change) timed in the same rounds as "framesmith-split before", so that a change is measured
# against the same load, with its wall time over the build's.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FRAMESMITH_BUILD_DIR:-$root/build}
corpus_dir=${FRAMESMITH_CORPUS_DIR:-$root/../shared/corpus}
runs=${1:-5}
im_runs=${IM_RUNS:-3}
work="$root/bench/work"
split="$build_dir/cli/framesmith-split"
imagemagick=/usr/bin/convert-im6.q16
window_split=${FRAMESMITH_WINDOW_SPLIT-$build_dir/bench/window_split}
command -v "${window_split%% *}" >/dev/null || window_split=""
baseline_split=${FRAMESMITH_BASELINE_SPLIT:-}

for tool in "$split" ffmpeg "$imagemagick" /usr/bin/time gif2webp; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (build framesmith-split; FRAMESMITH_BENCH=1 scripts/setup.sh)" >&2; exit 1; }
done
mkdir -p "$work"
# Outputs and measurements of this run go to a folder of its own, so that two runs at once do not collide.
run_dir=$(mktemp -d "$work/run.XXXXXX")
trap 'rm -rf "$run_dir"' EXIT

# ImageMagick runs as installed. Where the installed policy refuses a GIF (Debian's caps the pixel cache at
# 256 MiB of memory and 1 GiB of disk, too little to coalesce the 800x600 one), it runs again under this
# policy, found first through MAGICK_CONFIGURE_PATH, and the table says so. The raised limits also make it
# faster, since it then keeps every frame in memory.
mkdir -p "$work/imagemagick"
cat >"$work/imagemagick/policy.xml" <<'POLICY'
<policymap>
  <policy domain="resource" name="memory" value="2GiB"/>
  <policy domain="resource" name="map" value="4GiB"/>
  <policy domain="resource" name="disk" value="8GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
</policymap>
POLICY

make_gif() { # NAME LAVFI-SOURCE SECONDS
    [[ -s "$work/$1.gif" ]] || { ffmpeg -v error -y -f lavfi -i "$2" -t "$3" "$run_dir/$1.gif" &&
                                     mv "$run_dir/$1.gif" "$work/$1.gif"; }
    echo "$work/$1.gif"
}

gifs=(
    "$(make_gif testsrc testsrc=size=640x360:rate=10 30)"
    "$(make_gif mandelbrot mandelbrot=size=480x480:rate=10 20)"
    "$(make_gif life life=size=800x600:rate=15 20)"
    "$corpus_dir/real/gifplayer-muybridge.gif"
    "$(make_gif hd1080 testsrc2=size=1920x1080:rate=10 10)"
    "$(make_gif many-small testsrc=size=160x120:rate=50 40)"
)
# The other two animated formats, made from testsrc.gif: an animated WebP by gif2webp (lossless, its default)
# and an APNG by ffmpeg's apng muxer. ffmpeg reads no animated WebP: its row stays empty there.
make_from_gif() { # NAME GIF CONVERTER: CONVERTER GIF OUT makes NAME from GIF
    [[ -s "$work/$1" ]] || { "$3" "$2" "$run_dir/$1" && mv "$run_dir/$1" "$work/$1"; }
    echo "$work/$1"
}
webp_from() { gif2webp -quiet "$1" -o "$2"; }
apng_from() { ffmpeg -v error -y -i "$1" -f apng -plays 0 "$2"; }
gifs+=(
    "$(make_from_gif testsrc.webp "${gifs[0]}" webp_from)"
    "$(make_from_gif testsrc.apng "${gifs[0]}" apng_from)"
)
# A video and an AVIF image sequence, the files the web serves in place of GIFs: a 10 s 1080p H.264 clip from
# libx264 and 3 s of 640x360 from libaom through ffmpeg's avif muxer. ImageMagick reads the clip through its
# ffmpeg delegate, and of the AVIF sequence its first frame only; ffmpeg reads both.
make_motion() { # NAME FFMPEG-ARGUMENTS...: ffmpeg FFMPEG-ARGUMENTS OUT makes NAME
    local name=$1
    shift
    [[ -s "$work/$name" ]] || { ffmpeg -v error -y "$@" "$run_dir/$name" && mv "$run_dir/$name" "$work/$name"; }
    echo "$work/$name"
}
gifs+=(
    "$(make_motion clip1080.mp4 -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 10 -c:v libx264 -pix_fmt yuv420p)"
    "$(make_motion clip4k.mp4 -f lavfi -i testsrc2=size=3840x2160:rate=25 -t 5 -c:v libx264 -preset veryfast \
        -pix_fmt yuv420p)"
    "$(make_motion sequence.avif -f lavfi -i testsrc2=size=640x360:rate=10 -t 3 -c:v libaom-av1 -cpu-used 8 \
        -pix_fmt yuv420p -f avif)"
)
# FRAMESMITH_BENCH_GIFS="testsrc hd1080" times only the GIFs of those names (the others by their whole names:
# "testsrc.webp testsrc.apng clip1080.mp4 clip4k.mp4 sequence.avif").
if [[ -n ${FRAMESMITH_BENCH_GIFS:-} ]]; then
    chosen=()
    for gif in "${gifs[@]}"; do
        [[ " $FRAMESMITH_BENCH_GIFS " == *" $(basename "$gif" .gif) "* ]] && chosen+=("$gif")
    done
    gifs=("${chosen[@]}")
fi

# ImageMagick 6 reads an APNG's frames only when told the format (through ffmpeg); by its name it reads the
# default image alone.
magick_input() { [[ $1 == *.apng ]] && echo "APNG:$1" || echo "$1"; }

# The command line of one split of GIF into OUTDIR by TOOL, in the array cmd.
command_for() { # TOOL GIF OUTDIR
    case $1 in
        split) cmd=("$split" -q -o "$3" "$2") ;;
        split_j1) cmd=("$split" -q -j 1 -o "$3" "$2") ;;
        baseline) cmd=("$baseline_split" -q -o "$3" "$2") ;;
        ffmpeg) cmd=(ffmpeg -v error -i "$2" -fps_mode passthrough "$3/%d.png") ;;
        imagemagick) cmd=("$imagemagick" "$(magick_input "$2")" -coalesce "$3/%d.png") ;;
        pillow) cmd=(/usr/bin/python3 "$root/bench/pillow_split.py" "$2" "$3") ;;
        imagemagick_raised) cmd=(env MAGICK_CONFIGURE_PATH="$work/imagemagick" "$imagemagick" "$(magick_input "$2")" -coalesce "$3/%d.png") ;;
        window) read -r -a cmd <<<"$window_split" && cmd+=("$2" "$3") ;;
        split_first) cmd=("$split" -q -j 1 --frames 0 -o "$3" "$2") ;;
        info) cmd=(sh -c '"$0" --info "$1" >/dev/null' "$split" "$2") ;;
        split_late) cmd=("$split" -q --frames 1790- -o "$3" "$2") ;;
        ffmpeg_late) cmd=(ffmpeg -v error -ss 59.65 -i "$2" -fps_mode passthrough "$3/%d.png") ;;
    esac
    cmd=("${pinned[@]}" "${cmd[@]}")
}

tools=(split split_j1 ffmpeg imagemagick)
[[ -n "$baseline_split" ]] && tools=(split baseline "${tools[@]:1}")
# Debian's python3-pil serves the system's python3, whatever python3 comes first on the PATH.
/usr/bin/python3 -c 'import PIL' 2>/dev/null && tools+=(pillow)
[[ -n "$window_split" ]] && tools+=(window)
declare -A label=([split]="framesmith-split" [baseline]="framesmith-split before" [split_j1]="framesmith-split -j 1" [ffmpeg]="ffmpeg"
                  [imagemagick]="ImageMagick" [pillow]="Pillow" [window]="Framesmith window")

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs TOOL once on GIF into out-TOOL and prints "WALL CPU PEAK_KB"; fails, saying so, when the tool failed.
run_once() { # TOOL GIF
    local tool=$1 gif=$2 out="$run_dir/out-$1" cmd=()
    command_for "$tool" "$gif" "$out"
    rm -rf "$out" && mkdir -p "$out"
    local start=$EPOCHREALTIME
    if ! /usr/bin/time -f "%U %S %M" -o "$run_dir/peak" "${cmd[@]}"; then
        echo "failed: ${cmd[*]}" >&2
        return 1
    fi
    local end=$EPOCHREALTIME
    read -r user system kilobytes < <(tail -1 "$run_dir/peak")
    awk -v a="$start" -v b="$end" -v u="$user" -v s="$system" -v k="$kilobytes" \
        'BEGIN { printf "%.3f %.2f %d\n", b - a, u + s, k }'
}

# Prints "SECONDS CPU_SECONDS PEAK_KB BYTES FRAMES" from the runs recorded in walls, cpus and peaks for TOOL:
# the median wall and CPU times, the highest peak, and what the last run wrote.
summarise() { # TOOL
    local tool=$1 out="$run_dir/out-$1"
    if [[ -z ${walls[$tool]:-} ]]; then
        echo "- - - - -"
        return
    fi
    local bytes frames
    bytes=$(find "$out" -name '*.png' -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')
    frames=$(find "$out" -name '*.png' | wc -l)
    echo "$(tr ' ' '\n' <<<"${walls[$tool]}" | grep . | median) $(tr ' ' '\n' <<<"${cpus[$tool]}" | grep . | median)" \
         "$(tr ' ' '\n' <<<"${peaks[$tool]}" | grep . | sort -g | tail -1) $bytes $frames"
}

# Runs each of the given TOOLs on GIF, RUNS rounds of one run each (ImageMagick only its first IM_RUNS), so
# that a change in the machine's load falls on every tool alike; a tool that fails is not run again. Every
# other round takes the tools in the opposite order, so that no tool always follows the same one: on this
# virtual machine one build timed as two tools split hd1080.gif on 15 CPUs in 0.28 s first in every round
# and in 0.15 s second.
measure_interleaved() { # GIF TOOL...
    local gif=$1 result wall cpu_time peak_kb
    shift
    local order=("$@") reversed=()
    for ((k = $# - 1; k >= 0; k--)); do reversed+=("${order[k]}"); done
    for ((i = 0; i < runs; i++)); do
        ((i % 2)) && set -- "${reversed[@]}" || set -- "${order[@]}"
        for tool in "$@"; do
            [[ $tool == imagemagick* ]] && ((i >= im_runs)) && continue
            [[ -n ${failed[$tool]:-} ]] && continue
            if result=$(run_once "$tool" "$gif"); then
                read -r wall cpu_time peak_kb <<<"$result"
                walls[$tool]+=" $wall"
                cpus[$tool]+=" $cpu_time"
                peaks[$tool]+=" $peak_kb"
            else
                failed[$tool]=1
            fi
        done
    done
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }

echo "Machine: $(nproc) cores, $(uname -m); $runs runs a tool (ImageMagick $im_runs): median wall and CPU time,"
echo "highest peak memory. Load average before: $(cut -d' ' -f1-3 /proc/loadavg)."
[[ ${FRAMESMITH_BENCH_ONLY:-} == first-frame ]] && gifs_to_split=() || gifs_to_split=("${gifs[@]}")
for cpu_set in ${FRAMESMITH_BENCH_CPUS:-2 all}; do
if [[ $cpu_set == 2 ]]; then
    pinned=(taskset -c 0,1)
    cpu_count=2
else
    pinned=()
    cpu_count=$(nproc)
fi
echo
echo "## On ${cpu_count} CPUs${pinned[*]:+ (${pinned[*]})}"
for gif in "${gifs_to_split[@]}"; do
    declare -A walls=() cpus=() peaks=() failed=() seconds=() cpu=() peak=() bytes=() frames=()
    measure_interleaved "$gif" "${tools[@]}"
    for tool in "${tools[@]}"; do
        read -r seconds[$tool] cpu[$tool] peak[$tool] bytes[$tool] frames[$tool] < <(summarise "$tool")
    done
    note=""
    if [[ ${seconds[imagemagick]} == - ]]; then
        measure_interleaved "$gif" imagemagick_raised
        read -r seconds[imagemagick] cpu[imagemagick] peak[imagemagick] bytes[imagemagick] frames[imagemagick] \
            < <(summarise imagemagick_raised)
        note="ImageMagick's installed policy refuses this GIF; its row is with the raised limits."
    fi
    echo
    echo "$(basename "$gif") ($(identify-im6.q16 -format '%wx%h' "$gif[0]" 2>/dev/null), ${frames[split]} frames)"
    echo
    echo "| tool | wall s | CPU s | peak MB | PNG bytes | ffmpeg wall / this | ImageMagick wall / this | bytes / ImageMagick's | peak / ffmpeg's | CPU / (CPUs x wall) |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
    for tool in "${tools[@]}"; do
        megabytes=$(awk -v k="${peak[$tool]}" 'BEGIN { if (k == "-") print "-"; else printf "%.1f", k / 1024 }')
        efficiency=$(awk -v c="${cpu[$tool]}" -v w="${seconds[$tool]}" -v n="$cpu_count" \
            'BEGIN { if (c == "-" || w == "-" || w == 0) print "-"; else printf "%.2f", c / (n * w) }')
        echo "| ${label[$tool]} | ${seconds[$tool]} | ${cpu[$tool]} | $megabytes | ${bytes[$tool]} |" \
             "$(ratio "${seconds[ffmpeg]}" "${seconds[$tool]}") | $(ratio "${seconds[imagemagick]}" "${seconds[$tool]}") |" \
             "$(ratio "${bytes[$tool]}" "${bytes[imagemagick]}") | $(ratio "${peak[$tool]}" "${peak[ffmpeg]}") | $efficiency |"
    done
    if [[ -n "$window_split" ]]; then
        echo
        echo "Framesmith window / framesmith-split -j 1: wall $(ratio "${seconds[window]}" "${seconds[split_j1]}")," \
             "CPU $(ratio "${cpu[window]}" "${cpu[split_j1]}")."
    fi
    if [[ -n "$baseline_split" ]]; then
        echo
        echo "framesmith-split before / now: wall $(ratio "${seconds[baseline]}" "${seconds[split]}")," \
             "CPU $(ratio "${cpu[baseline]}" "${cpu[split]}")."
    fi
    [[ -n $note ]] && echo && echo "$note"
    unset walls cpus peaks failed seconds cpu peak bytes frames
done
done
pinned=()

# Prints the median wall and CPU time and the peak memory of each TOOL on FILE, one row each, labelled by the
# associative array named LABELS.
command_table() { # FILE LABELS TOOL...
    local file=$1 tool wall cpu_time peak_kb
    local -n labels=$2
    shift 2
    echo "| command | wall s | CPU s | peak MB |"
    echo "|---|---:|---:|---:|"
    declare -A walls=() cpus=() peaks=() failed=()
    measure_interleaved "$file" "$@"
    for tool in "$@"; do
        read -r wall cpu_time peak_kb _ < <(summarise "$tool")
        echo "| ${labels[$tool]} | $wall | $cpu_time | $(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }') |"
    done
}

# Writing only the first frame must cost little more than reading the file and its index (--info) and
# composing that frame: the split stops composing after it.
largest=$(ls -S "${gifs[@]}" | sed -n 1p)
echo
echo "First frame of $(basename "$largest") ($(stat -c %s "$largest") bytes, the largest GIF here)"
echo
declare -A first_label=([split_first]="framesmith-split -j 1 --frames 0" [info]="framesmith-split --info (no frame decoded)")
command_table "$largest" first_label split_first info

# The last frames of a minute of 1080p: both seek to the keyframe before them instead of decoding the minute.
late_clip=$(make_motion clip60s.mp4 -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 60 -c:v libx264 -preset veryfast \
    -pix_fmt yuv420p)
echo
echo "The last 10 frames of $(basename "$late_clip") (60 s of 1080p at 30 per second)"
echo
declare -A late_label=([split_late]="framesmith-split --frames 1790-" [ffmpeg_late]="ffmpeg -ss 59.65")
command_table "$late_clip" late_label split_late ffmpeg_late
echo
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)."
