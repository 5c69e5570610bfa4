#!/usr/bin/env python3
"""Writes the deflate fuzzer's seeds into the folder given (fuzz/run.sh makes them for each deflate run). Each
is the row length less one in two bytes, low byte first, then the rows, as fuzz/fuzz_deflate.cpp reads them.
They start where mutation alone seldom gets: rows of one to three bytes, where the rows above are the bytes
just before; inputs past the 32 KiB window, so that positions and the rows above wrap round it; and more than
one block of 16384 tokens. Every seed is at most 131072 bytes, the run's longest input."""
import os
import random
import struct
import sys

longest = 131072


def seed(row_length, rows):
    data = struct.pack("<H", row_length - 1) + bytes(rows)
    assert len(data) <= longest
    return data


def scanlines(width, height, pixel):
    return [value for y in range(height) for value in [0] + [pixel(x, y) & 0xff for x in range(width)]]


def sprinkled(values, every, seed_value):
    """values with a random byte every so often, so that runs and repeats break and the search goes on."""
    generator = random.Random(seed_value)
    values = list(values)
    for at in range(0, len(values), every):
        values[generator.randrange(at, min(at + every, len(values)))] = generator.randrange(256)
    return values


def noise(count, distinct, seed_value):
    generator = random.Random(seed_value)
    return [generator.randrange(distinct) for _ in range(count)]


def seeds():
    yield "rows-of-1-empty", seed(1, [])
    # Rows of one byte: repeats 1 to 8 bytes back are the eight rows above; the period changes as it goes.
    yield "rows-of-1-periods-past-window", seed(1, sprinkled(
        [(i % (1 + i // 9000)) * 3 for i in range(80000)], 509, 1))
    # One-pixel rows of a 1-bit palette frame: a filter byte and a byte of one pixel in the high bit.
    yield "rows-of-2-one-bit-pixels", seed(2, sprinkled(
        scanlines(1, 40000, lambda x, y: 0x80 if (y // 3 + y // 700) % 2 else 0), 997, 2))
    yield "rows-of-3-dithered", seed(3, sprinkled(
        scanlines(2, 30000, lambda x, y: (0xa5 if (x + y) % 2 else 0x5a) ^ (y // 64 % 4)), 389, 3))
    # A test card: bars cut by a slanting edge, each row the one above but near the edge; 77 KB of them.
    yield "test-card-past-window", seed(642, scanlines(
        641, 120, lambda x, y: x // 80 if x < 2 * y + 100 else 9))
    # Rows exactly a window long: the row above is as far back as deflate reaches. One byte longer, it is not.
    yield "rows-a-window-long", seed(32768, scanlines(32767, 3, lambda x, y: (x * 5 + y // 2) % 11))
    yield "rows-past-the-window", seed(40001, scanlines(40000, 3, lambda x, y: (x * 7 + y) % 13))
    # Noise in few values is literals and short matches, a block every 16384 of them: several blocks, rows of
    # one byte among them.
    yield "eight-values-blocks", seed(301, noise(longest - 2, 8, 4))
    yield "rows-of-1-sixteen-values-blocks", seed(1, noise(longest - 2, 16, 6))
    # Noise in all values is stored, block after block.
    yield "noise-stored-blocks", seed(1000, noise(100000, 256, 5))
    # One value throughout: matches of the longest length, few tokens however long the input.
    yield "one-value", seed(1024, [0xab] * (longest - 2))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(folder, name), "wb") as file:
            file.write(data)


main()
