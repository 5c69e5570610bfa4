"""Fixtures of the Python package's tests: animations written by real encoders, and the frames framesmith-split
writes of them, read back with Pillow, as the reference the package's frames must equal.

CTest sets PYTHONPATH to the build's python/ folder, FRAMESMITH_SPLIT to the command and
FRAMESMITH_CORPUS_DIR to the shared corpus (the corpus cases skip where it is absent).
"""

import json
import os
import shutil
import subprocess
from pathlib import Path

import numpy
import pytest
from PIL import Image

SPLIT = os.environ.get("FRAMESMITH_SPLIT", "framesmith-split")
CORPUS = Path(os.environ.get("FRAMESMITH_CORPUS_DIR", Path(__file__).parents[2] / ".." / "shared" / "corpus"))
# A few seconds of ffmpeg's test pattern, small enough to split at once.
PATTERN = "testsrc=size=64x48:rate=10:duration=0.8"
# The same pattern with alpha falling from opaque at the left edge to transparent at the right.
TRANSPARENT = PATTERN + ",format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255-X*4'"


def require(*programs):
    for program in programs:
        if shutil.which(program) is None:
            pytest.skip("%s is not installed (scripts/setup.sh installs it)" % program)


def run(*arguments):
    subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def ffmpeg(*arguments):
    require("ffmpeg")
    run("ffmpeg", "-v", "error", "-y", *arguments)


def pattern_pngs(folder: Path, source: str = TRANSPARENT):
    ffmpeg("-f", "lavfi", "-i", source, str(folder / "source-%d.png"))
    return sorted(folder.glob("source-*.png"), key=lambda path: int(path.stem.split("-")[1]))


def write_gif(path: Path):
    ffmpeg("-f", "lavfi", "-i", PATTERN, str(path))


def write_webp(path: Path):
    require("img2webp")
    frames = pattern_pngs(path.parent)
    run("img2webp", "-loop", "2", "-lossless", "-d", "80", *map(str, frames), "-o", str(path))


def write_apng(path: Path):
    require("apngasm")
    frames = pattern_pngs(path.parent)
    run("apngasm", str(path), *map(str, frames), "1", "10")


def write_avif(path: Path):
    require("avifenc")
    frames = pattern_pngs(path.parent)
    arguments = ["avifenc", "--speed", "10", "--timescale", "10", "--yuv", "420"]
    for frame in frames[:4]:
        arguments += ["--duration", "1", str(frame)]
    run(*arguments, str(path))


def write_mp4(path: Path):
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.4", "-c:v", "libx264", "-pix_fmt",
           "yuv420p", "-bf", "2", str(path))


WRITERS = {"gif": write_gif, "webp": write_webp, "apng": write_apng, "avif": write_avif, "mp4": write_mp4}
FORMAT_NAMES = {"gif": "gif", "webp": "webp", "apng": "apng", "avif": "avif", "mp4": "video"}


def made(kind: str, folder: Path) -> Path:
    """An animation of kind written into a folder of its own under folder."""
    own = folder / kind
    own.mkdir()
    path = own / ("anim." + ("png" if kind == "apng" else kind))
    WRITERS[kind](path)
    return path


def command_split(source: Path, output: Path, *options) -> Path:
    """framesmith-split's folder of source's frames; a damaged source fails the command, but its frames that
    arrived are written."""
    subprocess.run([SPLIT, "-q", "-o", str(output), *options, str(source)], stderr=subprocess.DEVNULL)
    return output / ("Split-" + source.name)


def command_frames(source: Path, output: Path) -> numpy.ndarray:
    """The frames framesmith-split writes of source, read back with Pillow as RGBA."""
    folder = command_split(source, output)
    pngs = sorted(folder.glob("*.png"), key=lambda path: int(path.stem))
    return numpy.stack([numpy.asarray(Image.open(png).convert("RGBA")) for png in pngs])


def command_info(source: Path) -> dict:
    told = subprocess.run([SPLIT, "--info", "--json", str(source)], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL)
    return json.loads(told.stdout)["files"][0]


def corpus_gifs():
    """The corpus's animations, or a case that skips where the corpus is absent."""
    suite = CORPUS / "gif-suite"
    gifs = sorted(suite.glob("*.gif")) + sorted((CORPUS / "real").glob("*.gif"))
    if not gifs:
        return [pytest.param(None, marks=pytest.mark.skip(reason="no corpus at %s" % CORPUS))]
    return [pytest.param(gif, id=gif.name) for gif in gifs]


@pytest.fixture(params=sorted(WRITERS))
def fixture_animation(request, tmp_path):
    """(kind, path) of an animation written by a real encoder."""
    return request.param, made(request.param, tmp_path)
