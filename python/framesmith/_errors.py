"""The exceptions framesmith raises, one family under :class:`Error`.

Their messages are framesmith-split's (``walk.gif: not a decodable image``), without the program's name.
"""

import builtins


class Error(Exception):
    """A source could not be read, decoded or split.

    ``finding`` is what a decoder found wrong (``"IHDR missing, cut off, of the wrong length or with a bad
    CRC"``) where it says, else None; ``filename`` the source as given.
    """

    finding = None
    filename = None


class DecodeError(Error):
    """Not a decodable image: no format knows the content, or it holds no frame."""


class ImageTooLarge(Error):
    """The image is past the limits (canvas, frames times pixels, file size) the memory budget sets."""


class NotEnoughMemory(Error, MemoryError):
    """Memory ran out, or the frames asked for would pass the memory budget."""


class FileNotFoundError(Error, builtins.FileNotFoundError):
    """No file at the path given."""


class FrameOutOfRange(Error, IndexError):
    """A frame asked for is past the last one."""
