"""framesmith.dask: a LocalCluster of worker processes splits GIFs into the command's files, a rerun redoes only
what is missing, and frames() serves the frames read() gives."""

import os

import numpy
import pytest
from PIL import Image

from conftest import SPLIT, made, run
from test_split import same_trees

dask = pytest.importorskip("dask")
pytest.importorskip("dask.bag")
distributed = pytest.importorskip("dask.distributed")
import framesmith  # noqa: E402
import dask.bag  # noqa: E402

import framesmith.dask  # noqa: E402

GIF_COUNT = 300


def small_gifs(folder):
    """GIFs of a few frames each, made with Pillow, no two alike."""
    folder.mkdir()
    paths = []
    for number in range(GIF_COUNT):
        frames = []
        for step in range(3):
            picture = Image.new("P", (24, 16), number % 200)
            picture.putpalette([(value * 37 + step * 11) % 256 for value in range(768)])
            picture.paste(255 - number % 50, (step * 6, 0, step * 6 + 6, 8))
            frames.append(picture)
        path = folder / ("g%03d.gif" % number)
        frames[0].save(path, save_all=True, append_images=frames[1:], duration=[30, 60, 90], loop=0,
                       disposal=[1, 2, 1])
        paths.append(path)
    return paths


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(processes=True, n_workers=2, threads_per_worker=2,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        yield client


def test_a_cluster_splits_into_the_commands_files_and_redoes_only_what_is_missing(tmp_path, client):
    gifs = small_gifs(tmp_path / "gifs")
    run(SPLIT, "-q", "-o", str(tmp_path / "command"), *map(str, gifs))
    output = tmp_path / "cluster"
    results = framesmith.dask.split(gifs, output, client=client, files_per_task=25).compute()
    assert [result.source for result in results] == [str(gif) for gif in gifs]
    assert all(result.ok and result.frames_written == 3 for result in results)
    same_trees(tmp_path / "command", output)

    # As a worker that died mid-file leaves it: some frames never written.
    lost = [output / "Split-g007.gif" / "1.png", output / "Split-g250.gif" / "2.png"]
    for path in lost:
        path.unlink()
    kept = output / "Split-g100.gif" / "0.png"
    kept_time = kept.stat().st_mtime_ns
    rerun = framesmith.dask.split(gifs, output, client=client, files_per_task=25).compute()
    assert all(result.ok for result in rerun)
    same_trees(tmp_path / "command", output)
    assert kept.stat().st_mtime_ns == kept_time


def test_a_bag_of_paths_is_split_by_its_partitions(tmp_path, client):
    gifs = small_gifs(tmp_path / "gifs")[:20]
    run(SPLIT, "-q", "-o", str(tmp_path / "command"), *map(str, gifs))
    bag = dask.bag.from_sequence([str(gif) for gif in gifs], npartitions=3)
    results = framesmith.dask.split(bag, tmp_path / "cluster", client=client).compute()
    assert [result.source for result in results] == [str(gif) for gif in gifs]
    same_trees(tmp_path / "command", tmp_path / "cluster")


def test_frames_chunks_equal_read(tmp_path, client):
    for kind in ("gif", "mp4"):
        path = made(kind, tmp_path)
        with framesmith.open(path) as animation:
            expected = animation.read()
        stack = framesmith.dask.frames(path, frames_per_chunk=3)
        assert stack.shape == expected.shape and stack.dtype == numpy.uint8
        assert stack.chunks[0][0] == 3
        numpy.testing.assert_array_equal(stack.compute(), expected)
        numpy.testing.assert_array_equal(stack[4:7].compute(), expected[4:7])
