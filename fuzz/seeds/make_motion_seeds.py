#!/usr/bin/env python3
"""Writes the fuzzer's AVIF and video seeds into this folder: a few frames of 16 x 16 in each container and
codec the decoders open (AVIF sequence and still, MP4, MOV, WebM with and without alpha, Matroska), and cut
ones that end reading early. Run again after changing it; ffmpeg and avifenc (scripts/setup.sh) make them."""
import os
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
pattern = "testsrc=size=16x16:rate=10:duration=0.3"


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments], check=True, capture_output=True)


def encode(name, *options, source=pattern):
    ffmpeg("-f", "lavfi", "-i", source, *options, os.path.join(here, name))


def cut(name, source, dropped):
    """source less its last dropped bytes: a file that breaks off in its last frames."""
    with open(os.path.join(here, source), "rb") as file:
        data = file.read()
    with open(os.path.join(here, name), "wb") as file:
        file.write(data[:len(data) - dropped])


def write_avif_still():
    with tempfile.TemporaryDirectory() as scratch:
        png = os.path.join(scratch, "still.png")
        ffmpeg("-f", "lavfi", "-i", pattern + ",format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*16'",
               "-frames:v", "1", png)
        subprocess.run(["avifenc", "--speed", "10", png, os.path.join(here, "avif-still-alpha.avif")],
                       check=True, capture_output=True)


def main():
    encode("avif-sequence.avif", "-c:v", "libaom-av1", "-cpu-used", "8", "-pix_fmt", "yuv420p", "-f", "avif")
    write_avif_still()
    encode("video-h264.mp4", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart")
    encode("video-hevc.mov", "-c:v", "libx265", "-x265-params", "log-level=none", "-pix_fmt", "yuv420p",
           "-tag:v", "hvc1")
    encode("video-av1.mp4", "-c:v", "libaom-av1", "-cpu-used", "8", "-pix_fmt", "yuv420p")
    encode("video-vp9.webm", "-c:v", "libvpx-vp9")
    encode("video-vp8-alpha.webm", "-c:v", "libvpx", "-pix_fmt", "yuva420p", "-auto-alt-ref", "0",
           source=pattern + ",format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*16'")
    encode("video-vp9.mkv", "-c:v", "libvpx-vp9", "-f", "matroska")
    cut("video-h264-cut.mp4", "video-h264.mp4", 30)
    cut("video-vp9-cut.webm", "video-vp9.webm", 60)
    cut("avif-sequence-cut.avif", "avif-sequence.avif", 30)


if __name__ == "__main__":
    main()
