#!/usr/bin/env python3
"""Writes every frame of a GIF as OUTDIR/K.png with Pillow, the way a Pillow user would: a reference for the
benchmark.

    pillow_split.py GIF OUTDIR
"""
import sys

from PIL import Image, ImageSequence


def main() -> None:
    gif, out = sys.argv[1], sys.argv[2]
    with Image.open(gif) as image:
        for index, frame in enumerate(ImageSequence.Iterator(image)):
            frame.convert("RGBA").save(f"{out}/{index}.png")


if __name__ == "__main__":
    main()
