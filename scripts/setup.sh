#!/usr/bin/env bash
# Installs the Debian packages Framesmith builds, tests and benchmarks with.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgif-dev libspng-dev libdeflate-dev zlib1g-dev libwebp-dev
  # Animated AVIF (libavif, decoding through dav1d) and videos (FFmpeg's libraries).
  libavif-dev libdav1d-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  # The encoders that write the tests' animated WebP and APNG fixtures (with ffmpeg, below).
  webp apngasm
  # avifenc writes the tests' AVIF with alpha, avifdec their reference frames.
  libavif-bin
  xvfb xauth
  # The command's tests rebuild an animation with ffmpeg from the concat list framesmith-split writes.
  ffmpeg
  # The package check: dpkg-shlibdeps for the .deb's dependencies, the desktop entry's, metainfo's and
  # manual page's validators.
  dpkg-dev desktop-file-utils appstream groff-base
  # The robustness check measures each split's peak memory with /usr/bin/time, and writes its giant APNG and
  # WebP with Python's zlib.
  time python3
  # Pillow turns avifdec's frames as an AVIF's irot and imir say, the reference for the turned AVIF tests.
  python3-pil
  # The Python package: its binding, NumPy arrays, and its tests (pytest, Dask's cluster).
  python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-dask python3-distributed
  # bench/python_read.py compares the package with PyAV and imageio.
  python3-av python3-imageio
  # The sanitizer build and the fuzz target: clang, its sanitizer and libFuzzer runtimes, and llvm-symbolizer
  # for readable reports.
  clang llvm libclang-rt-14-dev
)
if [[ "${FRAMESMITH_BENCH:-0}" == 1 ]]; then
  packages+=(imagemagick)
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]})); then
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
