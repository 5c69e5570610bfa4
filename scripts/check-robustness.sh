#!/usr/bin/env bash
# Splits hostile files the way a careless or unlucky user would, and checks that framesmith-split never aborts and
# never leaves debris. GIFs: under a 1 GiB address-space limit and with -j 8, a 480-byte GIF whose 8192 x 8192 screen
# needs more memory than the budget, a 115 kB one whose frames times canvas pass the work bound, and files that fit
# the budget one at a time; a --memory budget on files that fit a few at a time; 8000 x 8000 APNG and WebP animations
# at -j 1 and -j 2 within 1 GiB; a split killed with SIGINT and with SIGTERM; a file size limit. Videos and AVIF,
# made here with ffmpeg and avifenc: an MP4 whose H.264 stream grows from 64 x 48 to 12000 x 12000 partway, under
# --memory 128M; a 4096 x 4096 10-bit 4:4:4 H.264 with 16 reference frames and an 8-frame 5000 x 5000 12-bit AVIF
# under --memory 512M; a 3 kB MP4 that declares 16384 x 16384, described with --info; videos in codecs no decoder
# here takes; a Split- folder planted as a symbolic link; a batch of GIFs, a GIF-like MP4 (120 x 68) and an 854 x 480
# clip, of which every file must be split. Every run must end with status 0, 1 or 2 (each as its files deserve), or
# 130 and 143 for the signals, leave no temporary file, and stay within its memory budget in peak resident memory
# (printed).
# Uses the build folder build/ (or $FRAMESMITH_BUILD_DIR), building framesmith-split in it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FRAMESMITH_BUILD_DIR:-$root/build}
cmake --build "$build_dir" --target framesmith-split >/dev/null
split=$build_dir/cli/framesmith-split
mib=$((1 << 20))

fail() {
    echo "check-robustness: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# gif WIDTH HEIGHT FRAMES: a screen of WIDTH x HEIGHT and FRAMES frames of one pixel, each restoring the
# canvas before it, so that composing keeps a second canvas; a few hundred bytes whatever the screen.
gif() {
    local frames=$3 i
    printf 'GIF89a'
    printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8)))"
    printf "\\x$(printf %02x $(($2 & 255)))\\x$(printf %02x $(($2 >> 8)))"
    printf '\x80\x00\x00\x00\x00\x00\xff\xff\xff'
    for ((i = 0; i < frames; i++)); do
        printf '\x21\xf9\x04\x0c\x0a\x00\x00\x00'
        printf '\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00'
    done
    printf '\x3b'
}
gif 8192 8192 20 >large-canvas.gif
gif 8192 8192 5000 >bomb.gif
gif 4096 4096 20 >mid.gif
gif 2048 2048 300 >long.gif
# Half a minute of writing at -j 8: a split still busy when the signal comes a second in.
gif 2048 2048 3000 >endless.gif
for copy in 1 2 3; do cp endless.gif "endless$copy.gif"; done
for copy in 1 2 3 4; do cp mid.gif "mid$copy.gif"; done
echo "this is no image" >not-an-image.gif

no_temporary_files() {
    local left
    [[ -d $1 ]] || return 0
    left=$(find "$1" -name '.*.tmp-*' | sed -n 1,3p)
    [[ -z "$left" ]] || fail "$2 left temporary files: $left"
}

# run LABEL BUDGET_BYTES EXPECTED_STATUSES LIMITS -- ARGUMENTS...: one split in its own output folder, runN.out,
# with its peak resident memory (KiB, from /usr/bin/time) checked against the budget; what it prints on standard
# output (--info) is kept in runN.said.
runs=0
run() {
    local label=$1 budget=$2 expected=$3 limits=$4
    local name=run$((++runs))
    shift 5
    local status=0
    (eval "$limits" && exec /usr/bin/time -o "$name.time" -f %M "$split" -q -o "$name.out" "$@") \
        >"$name.said" 2>"$name.err" || status=$?
    local peak_kib
    peak_kib=$(tail -n 1 "$name.time")
    printf '%-28s status %3d, peak %5d MiB of a %5d MiB budget\n' "$label" "$status" $((peak_kib / 1024)) \
        $((budget / mib))
    sed 's/^/    /' "$name.err"
    [[ " $expected " == *" $status "* ]] || fail "$label ended with status $status, not one of: $expected"
    ((peak_kib * 1024 <= budget)) || fail "$label peaked at $((peak_kib / 1024)) MiB, over its budget"
    no_temporary_files "$name.out" "$label"
}

# Under ulimit -v the default budget is half the limit: 512 MiB. Three canvases of the large one would not fit
# it, so it is too large; the bomb is refused before decoding, the mid-sized files (336 MiB each) are split one
# at a time.
run "1 GiB limit, -j 8" $((512 * mib)) "1" "ulimit -v 1048576" -- -j 8 \
    large-canvas.gif bomb.gif not-an-image.gif missing.gif mid1.gif mid2.gif mid3.gif mid4.gif
grep -q 'large-canvas.gif: image too large' run1.err || fail "the large canvas was not refused"
grep -q 'bomb.gif: image too large' run1.err || fail "the bomb was not refused"
for copy in 1 2 3 4; do
    [[ -f run1.out/Split-mid$copy.gif/19.png ]] || fail "mid$copy.gif was not split whole"
done

# A set budget: two of the mid-sized files fit at once, not eight.
run "--memory 768M, -j 8" $((768 * mib)) "0" ":" -- -j 8 --memory 768M mid1.gif mid2.gif mid3.gif mid4.gif

# A file size limit fails the writes with "File too large" instead of killing the run. The budget is set, not
# taken from ulimit -v: eight workers' malloc arenas and stacks took the rest of 1 GiB of address space now and
# then, and the split ended "not enough memory" before it wrote.
run "ulimit -f 1" $((512 * mib)) "1" "ulimit -f 1" -- -j 8 --memory 512M mid1.gif long.gif
grep -q 'File too large' run3.err || fail "ulimit -f did not fail the write with File too large"

# giant-apng: an 8000 x 8000 APNG of three frames that cover the canvas, each undone after it is shown, so
# that composing keeps a second canvas; giant-webp: an 8000 x 8000 WebP of six 64 x 64 frames spread over it.
# A file of such canvases holds at most three at once: within 1 GiB whatever the workers.
python3 - <<'PYTHON'
import struct, zlib

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

def png_head(width, height):
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0))

def rows_of(width, height, colour):
    packer = zlib.compressobj(6)
    row = b'\x00' + bytes(colour) * width
    block = row * 100
    return b''.join(packer.compress(block) for _ in range(height // 100)) + packer.compress(
        row * (height % 100)) + packer.flush()

side, frames = 8000, 3
parts = [png_head(side, side), chunk(b'acTL', struct.pack('>II', frames, 0))]
sequence = 0
for index in range(frames):
    parts.append(chunk(b'fcTL', struct.pack('>IIIIIHHBB', sequence, side, side, 0, 0, 1, 10, 2, 0)))
    sequence += 1
    data = rows_of(side, side, (index * 80, 0, 0, 255))
    if index == 0:
        parts.append(chunk(b'IDAT', data))
    else:
        parts.append(chunk(b'fdAT', struct.pack('>I', sequence) + data))
        sequence += 1
open('giant-apng.png', 'wb').write(b''.join(parts) + chunk(b'IEND', b''))
tile_rows = (b'\x00' + bytes((200, 40, 40, 255)) * 64) * 64
open('tile.png', 'wb').write(png_head(64, 64) + chunk(b'IDAT', zlib.compress(tile_rows)) + chunk(b'IEND', b''))
PYTHON
cwebp -quiet -lossless tile.png -o tile.webp
tiles=()
for ((i = 0; i < 6; i++)); do tiles+=(-frame tile.webp "+100+$((i % 2 ? 7936 : 0))+$((i * 1400))+1-b"); done
webpmux "${tiles[@]}" -frame tile.webp +100+7936+7936+1-b -loop 0 -o giant-webp.webp >/dev/null 2>&1
for jobs in 1 2; do
    run "8000x8000 APNG, -j $jobs" $((1024 * mib)) "0" ":" -- -j "$jobs" giant-apng.png
    [[ -f run$runs.out/Split-giant-apng.png/2.png ]] || fail "giant-apng.png was not split whole"
    run "8000x8000 WebP, -j $jobs" $((1024 * mib)) "0" ":" -- -j "$jobs" giant-webp.webp
    [[ -f run$runs.out/Split-giant-webp.webp/6.png ]] || fail "giant-webp.webp was not split whole"
done

# growing.mp4: ten 64 x 48 frames, then one of 12000 x 12000 from a second H.264 stream that its own headers
# introduce, while the sample entry says 64 x 48 throughout. The decoder must not take the picture the budget
# cannot hold: the ten frames are written, the file is reported damaged, and the large picture is never squeezed
# into a frame of 64 x 48 (a frame for it, if any, is transparent).
ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v libx264 -preset ultrafast small.h264
ffmpeg -v error -f lavfi -i color=c=gray:size=12000x12000:rate=10:duration=0.1 -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p huge.h264
cat small.h264 huge.h264 >growing.h264
ffmpeg -v error -r 10 -i growing.h264 -c copy growing.mp4
rm small.h264 huge.h264 growing.h264
run "H.264 growing to 12000x12000" $((128 * mib)) "1" ":" -- --memory 128M growing.mp4
[[ -f run$runs.out/Split-growing.mp4/9.png ]] || fail "the 64 x 48 frames of growing.mp4 were not written"
refused=run$runs.out/Split-growing.mp4/10.png
if [[ -e $refused ]]; then
    ffmpeg -v error -i "$refused" -f rawvideo -pix_fmt rgba - |
        python3 -c 'import sys; sys.exit(any(sys.stdin.buffer.read()[3::4]))' ||
        fail "the 12000 x 12000 picture of growing.mp4 was squeezed into frame 10"
fi

# deep.mp4: 20 frames of 4096 x 4096 in 10-bit 4:4:4 (96 MiB a picture in the decoder) that may each stay a
# reference for the 16 after it.
ffmpeg -v error -f lavfi -i testsrc2=size=4096x4096:rate=10:duration=2 -c:v libx264 -preset ultrafast -refs 16 \
    -pix_fmt yuv444p10le deep.mp4
run "4096x4096 10-bit, 16 refs" $((512 * mib)) "0 1" ":" -- --memory 512M deep.mp4

# deep.avif: 8 frames of 5000 x 5000 in 12-bit 4:4:4, split and described.
ffmpeg -v error -f lavfi -i testsrc2=size=5000x5000:rate=10 -frames:v 8 -pix_fmt yuv444p12le -strict -1 \
    -f yuv4mpegpipe - | avifenc --stdin -s 10 -j 8 --min 50 --max 63 -o deep.avif >/dev/null
run "5000x5000 12-bit AVIF" $((512 * mib)) "0 1" ":" -- --memory 512M deep.avif
run "5000x5000 12-bit AVIF --info" $((512 * mib)) "0 1" ":" -- --info --memory 512M deep.avif

# declared.mp4: a 64 x 48 H.264 clip whose sample entry and track header say 16384 x 16384. Describing it
# needs no picture of that size.
ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v libx264 -pix_fmt yuv420p small.mp4
python3 - <<'PYTHON'
import struct

data = bytearray(open('small.mp4', 'rb').read())
side = 16384
entry = data.find(b'avc1', data.find(b'stsd'))  # 'avc1' is among the brands too
struct.pack_into('>HH', data, entry + 28, side, side)
header = data.find(b'tkhd')
struct.pack_into('>II', data, header + (92 if data[header + 4] == 1 else 80), side << 16, side << 16)
open('declared.mp4', 'wb').write(data)
PYTHON
run "16384x16384 declared, --info" $((128 * mib)) "0 1" ":" -- --info declared.mp4

# Codecs FFmpeg encodes and decodes that the video decoder does not take: refused by name.
codecs=(flashsv:mov:bgr24 cinepak:mov:rgb24 ffv1:mkv:yuv420p utvideo:mkv:yuv420p snow:mkv:yuv420p png:mov:rgb24)
unsupported=()
for entry in "${codecs[@]}"; do
    IFS=: read -r codec container layout <<<"$entry"
    ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10:duration=0.3 -c:v "$codec" -pix_fmt "$layout" \
        "codec-$codec.$container"
    unsupported+=("codec-$codec.$container")
done
run "unsupported video codecs" $((256 * mib)) "1" ":" -- "${unsupported[@]}"
for entry in "${codecs[@]}"; do
    IFS=: read -r codec container _ <<<"$entry"
    grep -q "codec-$codec.$container: .*unsupported video codec $codec" run$runs.err ||
        fail "codec-$codec.$container was not refused as an unsupported video codec"
done

# A Split- folder that is a symbolic link to a folder elsewhere: nothing is written through it.
gif 64 64 3 >first.gif
mkdir -p elsewhere "run$((runs + 1)).out"
ln -s ../elsewhere "run$((runs + 1)).out/Split-first.gif"
run "Split- folder a symlink" $((512 * mib)) "1" ":" -- first.gif
[[ -z "$(ls -A elsewhere)" ]] || fail "frames were written through the planted symbolic link"

# A batch with a GIF made an MP4 (120 x 68, width and height no multiple of 16) and an 854 x 480 clip between
# two GIFs: all four split whole.
cp first.gif last.gif
ffmpeg -v error -f lavfi -i testsrc=size=120x68:rate=10:duration=0.5 gifv.gif
ffmpeg -v error -i gifv.gif -c:v libx264 -pix_fmt yuv420p -movflags +faststart gifv.mp4
ffmpeg -v error -f lavfi -i testsrc2=size=854x480:rate=25:duration=0.4 -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p clip.mp4
run "GIFs, GIF-like MP4, clip" $((512 * mib)) "0" ":" -- -j 8 first.gif gifv.mp4 clip.mp4 last.gif
for last in first.gif/2 gifv.mp4/4 clip.mp4/9 last.gif/2; do
    [[ -f run$runs.out/Split-$last.png ]] || fail "Split-${last%/*} was not split whole"
done

# Killed a second into a split of half a minute: the workers stop and nothing is left half-written.
for signal in INT TERM; do
    rm -rf killed.out
    "$split" -q -j 8 -o killed.out endless1.gif endless2.gif endless3.gif &
    pid=$!
    sleep 1
    kill -s "$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    [[ $signal == INT ]] && expected=130 || expected=143
    printf '%-28s status %3d, %d frames written\n' "SIG$signal after 1 s" "$status" \
        "$(find killed.out -name '*.png' | wc -l)"
    ((status == expected)) || fail "SIG$signal ended the split with status $status, not $expected"
    no_temporary_files killed.out "SIG$signal"
done

echo "check-robustness: every run ended with its expected status, within its budget, without temporary files"
