#!/usr/bin/env python3
"""Writes the fuzzer's AVIF and video seeds into this folder: a few frames of 16 x 16 in each container and
codec the decoders open (AVIF sequence and still, MP4, MOV, WebM with and without alpha, Matroska), cut ones
that end reading early, pictures whose width and height are odd or no multiple of the codec's blocks, and
turned ones (an MP4's display matrix, an AVIF's irot and imir). Run again after changing it; ffmpeg and avifenc
(scripts/setup.sh) make them."""
import os
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
pattern = "testsrc=size=16x16:rate=10:duration=0.3"


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments], check=True, capture_output=True)


def pattern_of(width, height):
    return f"testsrc=size={width}x{height}:rate=10:duration=0.3"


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


def write_h264_turned():
    """A clip whose display matrix turns it a quarter, as a phone held upright records it. FFmpeg writes the
    rotate tag as a matrix only when it copies the stream."""
    with tempfile.TemporaryDirectory() as scratch:
        upright = os.path.join(scratch, "upright.mp4")
        ffmpeg("-f", "lavfi", "-i", pattern_of(24, 12), "-c:v", "libx264", "-pix_fmt", "yuv420p", upright)
        ffmpeg("-i", upright, "-c", "copy", "-metadata:s:v:0", "rotate=90",
               os.path.join(here, "video-h264-turned.mp4"))


def write_avif_turned():
    """A still turned a quarter anticlockwise and mirrored left to right, as a phone's camera may store it."""
    with tempfile.TemporaryDirectory() as scratch:
        png = os.path.join(scratch, "turned.png")
        ffmpeg("-f", "lavfi", "-i", pattern_of(24, 12), "-frames:v", "1", png)
        subprocess.run(["avifenc", "--speed", "10", "--irot", "1", "--imir", "1", png,
                        os.path.join(here, "avif-turned-mirrored.avif")], check=True, capture_output=True)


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
    # Rows that end partway through a macroblock or superblock, and chroma planes of rounded-up sizes.
    encode("video-h264-120x68.mp4", "-c:v", "libx264", "-pix_fmt", "yuv420p", source=pattern_of(120, 68))
    encode("video-vp9-98x50.webm", "-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p", source=pattern_of(98, 50))
    encode("video-h264-444-37x21.mp4", "-c:v", "libx264", "-pix_fmt", "yuv444p", source=pattern_of(37, 21))
    write_h264_turned()
    write_avif_turned()
    cut("video-h264-cut.mp4", "video-h264.mp4", 30)
    cut("video-vp9-cut.webm", "video-vp9.webm", 60)
    cut("avif-sequence-cut.avif", "avif-sequence.avif", 30)


if __name__ == "__main__":
    main()
