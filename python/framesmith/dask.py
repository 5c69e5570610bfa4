"""framesmith on a Dask cluster: batch splits on the workers, and an animation's frames as a lazy dask.array.

    from dask.distributed import Client, LocalCluster
    import framesmith.dask

    with LocalCluster(processes=True, n_workers=4) as cluster, Client(cluster) as client:
        results = framesmith.dask.split(gifs, "out", client=client).compute()

Imported only when used, so ``import framesmith`` needs no Dask.
"""

import os
from collections import OrderedDict
from typing import Dict, Iterable, List, Optional, Sequence

import dask
import dask.array
import dask.bag
import numpy

import framesmith

# Enough files that a task's start-up (a process's first import, opening the pool) is small beside its work.
DEFAULT_FILES_PER_TASK = 16
# A chunk of frames() holds about this many bytes, as dask.array's chunks are commonly sized.
_CHUNK_BYTES = 64 << 20


def split(sources, output, client=None, files_per_task: int = DEFAULT_FILES_PER_TASK, **options) -> dask.bag.Bag:
    """Splits ``sources`` (paths, or a dask.bag of paths) into ``output`` on the cluster's workers.

    Each task is one :func:`framesmith.split` call over a batch of ``files_per_task`` files (a bag's own
    partitions are its batches), with ``options`` as that function takes them (``jobs`` defaults to 1 a task:
    each worker thread runs a task of its own). Sources that share a file name go into one task, so that they
    get the folders one framesmith-split run gives them (``Split-x.gif``, ``Split-x.gif (2)``). A source whose
    files are all there already is not split again, so a rerun after a worker died redoes only what is
    missing: files are written whole or not at all. (A damaged source, one that warns, and every source of a
    ``unique`` or ``sheet`` split are split again: only a split tells what they write and say.)

    Gives a dask.bag of :class:`framesmith.SplitResult`, one per source in order: lazy, or with ``client``
    already computing on that client's cluster (``.compute()`` gathers it either way). ``output`` must be a
    folder every worker reaches under that path.
    """
    if files_per_task < 1:
        raise ValueError("files_per_task needs a whole number from 1")
    options.setdefault("jobs", 1)
    output = os.fspath(output)
    if isinstance(sources, dask.bag.Bag):
        batches = sources
    else:
        grouped = _batches([os.fspath(source) for source in sources], files_per_task)
        batches = dask.bag.from_sequence(grouped, npartitions=max(1, len(grouped))).flatten()
    results = batches.map_partitions(_split_batch, output, options)
    return client.persist(results) if client is not None else results


def _batches(paths: List[str], files_per_task: int) -> List[List[str]]:
    """The paths in batches of about files_per_task, those of one file name together, in their order."""
    by_name: Dict[str, List[str]] = OrderedDict()
    for path in paths:
        by_name.setdefault(os.path.basename(path), []).append(path)
    batches: List[List[str]] = []
    current: List[str] = []
    for same_name in by_name.values():
        current += same_name
        if len(current) >= files_per_task:
            batches.append(current)
            current = []
    if current:
        batches.append(current)
    return batches


def _split_batch(paths, output: str, options: dict) -> List[framesmith.SplitResult]:
    """One task: the batch's sources not split whole yet, by one framesmith.split call."""
    paths = [os.fspath(path) for path in paths]
    arguments = framesmith._split_arguments_of(output, **options)
    planned = framesmith._framesmith.planned_files(paths, arguments) if paths else []
    done = {index: _finished(path, files) for index, (path, files) in enumerate(zip(paths, planned))}
    missing = [path for index, path in enumerate(paths) if done[index] is None]
    fresh = iter(framesmith.split(missing, output, **options) if missing else [])
    return [done[index] if done[index] is not None else next(fresh) for index in range(len(paths))]


def _finished(path: str, files) -> Optional[framesmith.SplitResult]:
    """The result of a source whose files are all there, as its split gave it; None otherwise."""
    if not files or not all(os.path.isfile(file) for file in files):
        return None
    frames = [file for file in files if os.path.basename(file) not in ("frames.json", "frames.ffconcat")]
    return framesmith.SplitResult(source=path, folder=os.fspath(os.path.dirname(files[0])),
                                  frames_written=len(frames))


def frames(source, frames_per_chunk: Optional[int] = None, *, memory=None) -> dask.array.Array:
    """The frames of ``source`` (a path the client and every worker reach) as a lazy dask.array of shape
    ``(n, height, width, 4)``, uint8 RGBA, chunked by frames.

    Each chunk is composed by a task from the nearest checkpoint of the animation its process keeps open, the
    way dask_image.imread serves image stacks; chunks hold ``frames_per_chunk`` frames (default: about 64 MiB).
    """
    path = os.fspath(source)
    facts = framesmith.info(path, memory=memory)
    count, height, width = facts["frame_count"], facts["height"], facts["width"]
    per_chunk = frames_per_chunk or max(1, _CHUNK_BYTES // max(1, width * height * 4))
    chunks = []
    for start in range(0, count, per_chunk):
        stop = min(count, start + per_chunk)
        chunk = dask.delayed(_read_chunk, pure=True)(path, start, stop, memory)
        chunks.append(dask.array.from_delayed(chunk, shape=(stop - start, height, width, 4), dtype=numpy.uint8))
    return dask.array.concatenate(chunks, axis=0)


# The animations this process has open for frames() chunks, the most recent last: their checkpoints serve
# the chunks after the first.
_open_animations: "OrderedDict[tuple, framesmith.Animation]" = OrderedDict()
_OPEN_ANIMATIONS_KEPT = 4


def _animation(path: str, memory) -> framesmith.Animation:
    key = (path, memory)
    animation = _open_animations.pop(key, None) or framesmith.open(path, memory=memory)
    _open_animations[key] = animation
    while len(_open_animations) > _OPEN_ANIMATIONS_KEPT:
        _open_animations.popitem(last=False)[1].close()
    return animation


def _read_chunk(path: str, start: int, stop: int, memory) -> numpy.ndarray:
    return _animation(path, memory)[start:stop]
