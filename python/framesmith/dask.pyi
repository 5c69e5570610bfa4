import os
from typing import Any, Iterable, Optional, Union

import dask.array
import dask.bag

DEFAULT_FILES_PER_TASK: int

def split(
    sources: Union[Iterable[Union[str, os.PathLike]], dask.bag.Bag],
    output: Union[str, os.PathLike],
    client: Optional[Any] = None,
    files_per_task: int = ...,
    **options: Any,
) -> dask.bag.Bag: ...
def frames(source: Union[str, os.PathLike], frames_per_chunk: Optional[int] = None, *,
           memory: Union[None, int, str] = None) -> dask.array.Array: ...
