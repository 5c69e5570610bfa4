import os
from dataclasses import dataclass, field
from typing import IO, Callable, ContextManager, Iterable, Iterator, List, Literal, Optional, Sequence, Tuple, Union, overload

import numpy
import numpy.typing

from ._errors import (
    DecodeError as DecodeError,
    Error as Error,
    FileNotFoundError as FileNotFoundError,
    FrameOutOfRange as FrameOutOfRange,
    ImageTooLarge as ImageTooLarge,
    NotEnoughMemory as NotEnoughMemory,
)

__version__: str

Source = Union[str, os.PathLike, bytes, bytearray, memoryview, IO[bytes]]
Frames = Union[None, str, Iterable[int]]
Mode = Literal["RGBA", "RGB"]
Colour = Tuple[int, int, int]
FrameArray = numpy.typing.NDArray[numpy.uint8]

class FrameFacts:
    index: int
    left: int
    top: int
    width: int
    height: int
    delay_numerator: int
    delay_denominator: int
    delay_seconds: float
    played_delay_seconds: float
    played_start_seconds: float
    disposal: Literal["keep", "clear", "restore_previous"]
    blend: Literal["over", "source"]

class LoopCount:
    stored: Optional[int]
    plays: int

class FrameIterator(Iterator[FrameArray]):
    def __iter__(self) -> FrameIterator: ...
    def __next__(self) -> FrameArray: ...

class Animation(ContextManager["Animation"]):
    width: int
    height: int
    format: Literal["gif", "webp", "apng", "avif", "video", "still"]
    loop: LoopCount
    damage: Optional[str]
    warnings: List[str]
    frames: List[FrameFacts]
    info: dict
    mode: Mode
    def __len__(self) -> int: ...
    def __iter__(self) -> FrameIterator: ...
    def iter(self, mode: Optional[Mode] = None, background: Optional[Colour] = None) -> FrameIterator: ...
    def __getitem__(self, key: Union[int, slice]) -> FrameArray: ...
    def get(self, key: Union[int, slice], mode: Optional[Mode] = None,
            background: Optional[Colour] = None) -> FrameArray: ...
    def read(self, frames: Frames = None, mode: Optional[Mode] = None,
             background: Optional[Colour] = None) -> FrameArray: ...
    def close(self) -> None: ...
    def __enter__(self) -> Animation: ...
    def __exit__(self, *exception: object) -> None: ...

def open(source: Source, *, mode: Mode = "RGBA", background: Colour = (255, 255, 255),
         memory: Union[None, int, str] = None, threads: Optional[int] = None) -> Animation: ...
def info(source: Source, *, memory: Union[None, int, str] = None) -> dict: ...

@dataclass
class SplitResult:
    source: str
    folder: str
    frames_written: int
    damage: Optional[str] = None
    warnings: List[str] = field(default_factory=list)
    error: Optional[str] = None
    reached: bool = True
    @property
    def ok(self) -> bool: ...

def split(
    sources: Union[str, os.PathLike, Iterable[Union[str, os.PathLike]]],
    output: Union[str, os.PathLike] = ".",
    *,
    jobs: Optional[int] = None,
    frames: Frames = None,
    unique: bool = False,
    name: str = "{n}.png",
    timing: bool = False,
    sheet: bool = False,
    columns: Optional[int] = None,
    padding: int = 0,
    trim: bool = False,
    memory: Union[None, int, str] = None,
    fps: Union[None, float, str] = None,
    start: Union[None, float, str] = None,
    end: Union[None, float, str] = None,
    progress: Optional[Callable[[int, int, int, int], object]] = None,
) -> List[SplitResult]: ...
