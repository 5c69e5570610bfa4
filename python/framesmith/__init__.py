"""Framesmith's engine in Python: an animation's frames as browsers show them, as NumPy arrays, and
framesmith-split's pipeline.

    import framesmith
    with framesmith.open("walk.gif") as walk:
        for frame in walk:              # (height, width, 4) uint8 RGBA, composed once each
            ...
        last = walk[-1]                 # random access, from the nearest checkpoint
        stack = walk.read("0-9,20")     # (n, height, width, 4), within the memory budget
    framesmith.info("walk.gif")         # one file of framesmith-split --info --json
    framesmith.split(["a.gif", "b.webp"], "out", unique=True)

GIFs, WebP, APNG, AVIF, videos (MP4, MOV, WebM, MKV) and still images are read by their content. The GIL is
released while frames are decoded, composed and encoded, so threads run in parallel. framesmith.dask splits
on a Dask cluster.
"""

import os
from dataclasses import dataclass, field
from typing import Callable, Iterable, List, Optional, Union

try:
    import numpy  # noqa: F401 (the frames are NumPy arrays: said at import, not at the first frame)
except ModuleNotFoundError as missing:
    raise ImportError("framesmith needs NumPy: python3-numpy for /usr/bin/python3, the interpreter it is built "
                      "for") from missing

from . import _framesmith
from ._errors import (
    DecodeError,
    Error,
    FileNotFoundError,
    FrameOutOfRange,
    ImageTooLarge,
    NotEnoughMemory,
)
from ._framesmith import Animation, FrameFacts, FrameIterator, LoopCount

__version__ = _framesmith.__version__

__all__ = [
    "Animation",
    "DecodeError",
    "Error",
    "FileNotFoundError",
    "FrameFacts",
    "FrameIterator",
    "FrameOutOfRange",
    "ImageTooLarge",
    "LoopCount",
    "NotEnoughMemory",
    "SplitResult",
    "info",
    "open",
    "split",
]

# What a source given in memory is called in messages, unless its file object has a name.
_CONTENT_NAME = "<bytes>"
_DEFAULT_NAME = "{n}.png"


def _content(source):
    """The bytes and shown name of an in-memory source or a binary file object; None for a path."""
    if isinstance(source, (str, os.PathLike)):
        return None
    if isinstance(source, (bytes, bytearray, memoryview)):
        view = memoryview(source)
        return (view if view.c_contiguous else view.tobytes()), _CONTENT_NAME
    if hasattr(source, "read"):
        name = getattr(source, "name", None)
        data = source.read()
        if not isinstance(data, (bytes, bytearray)):
            raise TypeError("the file object gives %s, not bytes: open it in binary mode" % type(data).__name__)
        return data, (os.fsdecode(name) if isinstance(name, (str, bytes)) else _CONTENT_NAME)
    raise TypeError("a source is a path, bytes, bytearray, memoryview or binary file object, not %s"
                    % type(source).__name__)


def open(source, *, mode="RGBA", background=(255, 255, 255), memory=None, threads=None) -> Animation:
    """Opens an animation (GIF, WebP, APNG, AVIF, video or still image) and reads its index.

    ``source`` is a path (``str`` or ``os.PathLike``), ``bytes``/``bytearray``/``memoryview``, or a binary
    file object (read to its end). Frames come as (height, width, 4) RGBA arrays, or with ``mode="RGB"`` as
    (height, width, 3) composited over ``background``, unless a call asks for another mode. ``memory`` is
    the memory budget (bytes, or a size such as ``"512M"``; default: framesmith-split's, half the physical
    memory); ``threads`` the workers that decode a GIF's next frames ahead and, up to four, a video's frame
    threads (default: the CPUs this process may use; 1: everything on the caller's thread).

    Raises FileNotFoundError, DecodeError, ImageTooLarge or NotEnoughMemory (all framesmith.Error) with
    framesmith-split's message.
    """
    content = _content(source)
    if content is None:
        return _framesmith.open_file(source, memory, threads, mode, background)
    return _framesmith.open_content(content[0], content[1], memory, threads, mode, background)


def info(source, *, memory=None) -> dict:
    """The facts of ``source``'s index, the same dict as one file of ``framesmith-split --info --json``.

    ``source`` is as for :func:`open`; raises what :func:`open` raises where the file cannot be read.
    """
    content = _content(source)
    if content is None:
        return _framesmith.info_file(source, memory)
    return _framesmith.info_content(content[0], content[1], memory)


@dataclass
class SplitResult:
    """What :func:`split` did with one source."""

    source: str
    folder: str  # where its frames went (made only once the source was found splittable)
    frames_written: int  # frame files written, or frames put on its sheet
    damage: Optional[str] = None  # where a damaged source broke off: "data ends in frame 4"
    warnings: List[str] = field(default_factory=list)
    # Why it fell short, in framesmith-split's words ("gone.gif: file not found"); None when it was split.
    error: Optional[str] = None
    reached: bool = True  # False when the split was stopped before the source was opened

    @property
    def ok(self) -> bool:
        """Whether every frame was written."""
        return self.error is None and self.damage is None and self.reached


def _frames_option(frames) -> str:
    if isinstance(frames, str):
        return frames
    return ",".join(str(int(index)) for index in frames)


def _split_arguments(output, jobs, frames, unique, name, timing, sheet, columns, padding, trim, memory,
                     fps, start, end) -> List[str]:
    """framesmith-split's arguments for these options, which its own parser then reads."""
    arguments = ["--quiet", "--output", os.fspath(output)]
    if name != _DEFAULT_NAME:
        arguments += ["--name", name]
    valued = {"--jobs": jobs, "--memory": memory, "--fps": fps, "--start": start, "--end": end,
              "--columns": columns}
    if frames is not None:
        arguments += ["--frames", _frames_option(frames)]
    for option, value in valued.items():
        if value is not None:
            arguments += [option, str(value)]
    if padding:
        arguments += ["--padding", str(padding)]
    for option, wanted in (("--unique", unique), ("--timing", timing), ("--sheet", sheet), ("--trim", trim)):
        if wanted:
            arguments.append(option)
    return arguments


def _split_arguments_of(output=".", *, jobs=None, frames=None, unique=False, name=_DEFAULT_NAME, timing=False,
                        sheet=False, columns=None, padding=0, trim=False, memory=None, fps=None, start=None,
                        end=None, progress=None) -> List[str]:
    """framesmith-split's arguments for split()'s keywords (progress aside)."""
    return _split_arguments(output, jobs, frames, unique, name, timing, sheet, columns, padding, trim, memory,
                            fps, start, end)


def split(sources: Union[str, os.PathLike, Iterable[Union[str, os.PathLike]]], output=".", *, jobs=None,
          frames=None, unique=False, name=_DEFAULT_NAME, timing=False, sheet=False, columns=None, padding=0,
          trim=False, memory=None, fps=None, start=None, end=None,
          progress: Optional[Callable[[int, int, int, int], object]] = None) -> List[SplitResult]:
    """Splits each source into ``output/Split-NAME/``, as ``framesmith-split`` does, byte for byte.

    The options are the command's: ``jobs`` (-j, default: the CPUs this process may use), ``frames``
    (--frames: "0-9,20,30-" or indices), ``unique``, ``name`` (--name), ``timing``, ``sheet`` with
    ``columns``, ``padding`` and ``trim``, ``memory`` (--memory: bytes or "512M"), ``fps``, ``start`` and
    ``end``. A value the command refuses raises ValueError with its reason. ``progress``, when given, is
    called with (files done, frames done, files, frames counted so far) every 200 ms. Ctrl+C
    (KeyboardInterrupt), or an exception from ``progress``, stops the split as SIGINT stops the command:
    every PNG written is whole and no temporary file is left; then it is raised.

    Gives one SplitResult per source, in order; a source that fails does not stop the others.
    """
    if isinstance(sources, (str, os.PathLike)):
        sources = [sources]
    sources = [os.fspath(source) for source in sources]
    if not sources:
        return []
    arguments = _split_arguments(output, jobs, frames, unique, name, timing, sheet, columns, padding, trim,
                                 memory, fps, start, end)
    told = _framesmith.split(sources, arguments, progress)
    return [_result(entry) for entry in told]


def _result(entry: dict) -> SplitResult:
    errors = entry.pop("errors")
    return SplitResult(error="; ".join(errors) if errors else None, **entry)
