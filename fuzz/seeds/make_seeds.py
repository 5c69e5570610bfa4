#!/usr/bin/env python3
"""Writes the fuzzer's WebP and APNG seeds into this folder: sound files that reach every dispose and blend
operation, colour type and interlacing, and damaged ones that end reading early. Run again after changing it;
ffmpeg, gif2webp, img2webp and cwebp (scripts/setup.sh) make the encoded ones."""
import os
import random
import struct
import subprocess
import tempfile
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def chunk(kind, data, bad_crc=False):
    crc = zlib.crc32(kind + data) ^ (1 if bad_crc else 0)
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def frame_control(sequence, width, height, left, top, dispose, blend, delay=(1, 10)):
    return struct.pack(">IIIIIHHBB", sequence, width, height, left, top, delay[0], delay[1], dispose, blend)


def rows(width, height, bytes_per_pixel, seed):
    generator = random.Random(seed)
    return b"".join(bytes([0]) + bytes(generator.randrange(256) for _ in range(width * bytes_per_pixel))
                    for _ in range(height))


def apng(header, frames, plays=0, extra=(), default_image=None):
    """frames: (width, height, left, top, dispose, blend, raw rows); the first is the default image unless
    default_image (raw rows of the whole canvas) is given."""
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"acTL", struct.pack(">II", len(frames), plays))
    out += b"".join(extra)
    sequence = 0
    if default_image is not None:
        out += chunk(b"IDAT", zlib.compress(default_image))
    for index, (width, height, left, top, dispose, blend, raw) in enumerate(frames):
        out += chunk(b"fcTL", frame_control(sequence, width, height, left, top, dispose, blend))
        sequence += 1
        if index == 0 and default_image is None:
            out += chunk(b"IDAT", zlib.compress(raw))
        else:
            out += chunk(b"fdAT", struct.pack(">I", sequence) + zlib.compress(raw))
            sequence += 1
    return out + chunk(b"IEND", b"")


def rgba_header(width, height):
    return struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)


def write(name, data):
    with open(os.path.join(here, name), "wb") as file:
        file.write(data)


def write_apngs():
    composed = apng(rgba_header(8, 8), [
        (8, 8, 0, 0, 0, 0, rows(8, 8, 4, 1)),
        (4, 4, 2, 2, 2, 1, rows(4, 4, 4, 2)),
        (3, 5, 5, 3, 1, 1, rows(3, 5, 4, 3)),
        (8, 2, 0, 6, 0, 0, rows(8, 2, 4, 4)),
    ], plays=2)
    write("apng-dispose-blend.png", composed)
    write("apng-default-image-apart.png",
          apng(rgba_header(8, 8), [(6, 6, 1, 1, 1, 1, rows(6, 6, 4, 5)), (8, 8, 0, 0, 2, 0, rows(8, 8, 4, 6))],
               default_image=rows(8, 8, 4, 7)))
    palette = chunk(b"PLTE", bytes(range(12))) + chunk(b"tRNS", b"\x00\x80")
    interlaced = struct.pack(">IIBBBBB", 9, 7, 2, 3, 0, 0, 1)
    passes = b"".join(bytes([0]) + bytes([0x1b]) * ((columns * 2 + 7) // 8)
                      for columns, count in ((2, 1), (1, 1), (3, 1), (2, 2), (5, 2), (4, 4), (9, 3))
                      for _ in range(count))
    write("apng-palette-interlaced.png",
          apng(interlaced, [(9, 7, 0, 0, 0, 0, passes), (9, 7, 0, 0, 0, 0, passes)], extra=[palette]))
    grey = struct.pack(">IIBBBBB", 6, 5, 16, 0, 0, 0, 0)
    write("apng-grey16-keyed.png", apng(grey, [(6, 5, 0, 0, 0, 0, rows(6, 5, 2, 8)),
                                               (3, 3, 1, 1, 0, 1, rows(3, 3, 2, 9))],
                                        extra=[chunk(b"tRNS", b"\x12\x34")]))
    idat_end = composed.index(b"fdAT") + 30
    write("apng-cut-in-frame-2.png", composed[:idat_end])
    second = composed.index(b"fdAT") - 4
    length = struct.unpack(">I", composed[second:second + 4])[0]
    crc_at = second + 8 + length
    write("apng-bad-crc.png", composed[:crc_at] + bytes([composed[crc_at] ^ 1]) + composed[crc_at + 1:])
    write("apng-sequence-skips.png", composed[:second + 11] + bytes([composed[second + 11] + 1]) +
          composed[second + 12:])
    outside = apng(rgba_header(8, 8), [(8, 8, 0, 0, 0, 0, rows(8, 8, 4, 1)), (4, 4, 6, 6, 0, 0, rows(4, 4, 4, 2))])
    write("apng-frame-outside.png", outside)


def run(*arguments):
    subprocess.run(arguments, check=True, capture_output=True)


def write_encoded():
    with tempfile.TemporaryDirectory() as folder:
        run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=5:duration=1",
            "-f", "apng", "-plays", "0", os.path.join(here, "apng-ffmpeg-testsrc.png"))
        gif = os.path.join(folder, "clip.gif")
        run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=5:duration=1", gif)
        run("gif2webp", "-quiet", gif, "-o", os.path.join(here, "webp-gif2webp.webp"))
        frames = []
        for index in range(3):
            frame = os.path.join(folder, "frame%d.png" % index)
            run("ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                "color=c=0x%02x8040@0.5:size=16x12,format=rgba" % (60 * index), "-frames:v", "1", frame)
            frames.append(frame)
        run("img2webp", "-lossy", "-q", "60", *frames, "-o", os.path.join(here, "webp-lossy-alpha.webp"))
        run("cwebp", "-quiet", "-lossless", frames[0], "-o", os.path.join(here, "webp-still.webp"))
        with open(os.path.join(here, "webp-gif2webp.webp"), "rb") as file:
            sound = file.read()
        write("webp-cut-in-frame-3.webp", sound[:sound.index(b"ANMF", sound.index(b"ANMF", sound.index(b"ANMF") + 4) + 4) + 40])
        damaged = bytearray(sound)
        second = sound.index(b"ANMF", sound.index(b"ANMF") + 4)
        damaged[second + 44:second + 60] = b"\xff" * 16
        write("webp-bad-bitstream.webp", bytes(damaged))


write_apngs()
write_encoded()
