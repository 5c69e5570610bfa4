"""split() runs framesmith-split's pipeline: the same files byte for byte, results per source, progress, Ctrl+C;
and threads of one process read frames side by side."""

import filecmp
import os
import signal
import threading

import numpy
import pytest
from PIL import Image

import framesmith
from conftest import ffmpeg, made, write_gif


def same_trees(left, right):
    compared = filecmp.dircmp(left, right)
    assert not compared.left_only and not compared.right_only and not compared.diff_files, compared.report()
    _, mismatch, errors = filecmp.cmpfiles(left, right, compared.common_files, shallow=False)
    assert not mismatch and not errors
    for folder in compared.common_dirs:
        same_trees(os.path.join(left, folder), os.path.join(right, folder))


@pytest.mark.parametrize("options, keywords", [
    ([], {}),
    (["--unique", "--timing", "--name", "{name}-{n:04}.png", "-j", "2"],
     {"unique": True, "timing": True, "name": "{name}-{n:04}.png", "jobs": 2}),
    (["--frames", "1-3,6"], {"frames": [1, 2, 3, 6]}),
    (["--sheet", "--columns", "3", "--padding", "2", "--trim"],
     {"sheet": True, "columns": 3, "padding": 2, "trim": True}),
    (["--fps", "4", "--start", "0.2"], {"fps": 4, "start": 0.2}),
])
def test_split_writes_the_commands_files(tmp_path, options, keywords):
    from conftest import command_split
    sources = [made("gif", tmp_path), made("webp", tmp_path)]
    for source in sources:
        command_split(source, tmp_path / "command", *options)
    results = framesmith.split(sources, tmp_path / "package", **keywords)
    same_trees(tmp_path / "command", tmp_path / "package")
    assert [result.source for result in results] == [str(source) for source in sources]
    assert all(result.ok for result in results)


def test_results_tell_what_fell_short(tmp_path):
    good = tmp_path / "good.gif"
    write_gif(good)
    cut = tmp_path / "cut.gif"
    cut.write_bytes(good.read_bytes()[:-200])
    calls = []
    results = framesmith.split([good, tmp_path / "gone.gif", cut], tmp_path / "out",
                               progress=lambda *counts: calls.append(counts))
    assert [result.ok for result in results] == [True, False, False]
    assert results[0].frames_written == 8 and results[0].folder == str(tmp_path / "out" / "Split-good.gif")
    assert results[1].error == "%s: file not found" % (tmp_path / "gone.gif")
    assert results[2].damage.startswith("data ends in frame") and results[2].error is None
    assert results[2].frames_written == len(list((tmp_path / "out" / "Split-cut.gif").glob("*.png")))
    files_done, frames_done, files, frames = calls[-1]
    assert (files_done, files) == (3, 3) and frames_done == frames == 8 + results[2].frames_written
    assert framesmith.split([], tmp_path / "out") == []
    with pytest.raises(ValueError, match="--jobs needs a whole number"):
        framesmith.split([good], tmp_path / "out", jobs=0)


def test_ctrl_c_stops_a_split_with_whole_files(tmp_path):
    clip = tmp_path / "long.mp4"
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=60", "-c:v", "libx264", "-preset",
           "ultrafast", str(clip))
    signalled = threading.Event()

    def interrupt_once(*_):
        # SIGINT from another thread, as a terminal's Ctrl+C comes, once the split has begun writing.
        if not signalled.is_set():
            signalled.set()
            threading.Thread(target=os.kill, args=(os.getpid(), signal.SIGINT)).start()

    with pytest.raises(KeyboardInterrupt):
        framesmith.split([clip], tmp_path / "out", jobs=2, progress=interrupt_once)
    folder = tmp_path / "out" / "Split-long.mp4"
    written = sorted(os.listdir(folder))
    assert 0 < len(written) < 1500
    assert all(name.endswith(".png") and not name.startswith(".") for name in written)
    with framesmith.open(clip) as animation:
        for name in written[:3]:
            frame = numpy.asarray(Image.open(folder / name).convert("RGBA"))
            numpy.testing.assert_array_equal(frame, animation[int(name[:-4])])


def test_threads_read_side_by_side(tmp_path):
    sources = [made(kind, tmp_path) for kind in ("gif", "webp", "apng", "mp4")]
    expected = {}
    for source in sources:
        with framesmith.open(source, threads=1) as animation:
            expected[source] = animation.read()
    shared = framesmith.open(sources[0])
    failures = []

    def read_all(source, turn):
        try:
            with framesmith.open(source) as animation:
                numpy.testing.assert_array_equal(numpy.stack(list(animation)), expected[source])
            frames = expected[sources[0]]
            index = turn % len(frames)
            numpy.testing.assert_array_equal(shared[index], frames[index])
        except Exception as failure:  # handed to the main thread, which fails the test
            failures.append(failure)

    threads = [threading.Thread(target=read_all, args=(source, turn))
               for turn in range(4) for source in sources]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    shared.close()
    assert not failures


def test_the_gil_is_released_while_frames_are_composed(tmp_path):
    clip = tmp_path / "long.mp4"
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=40", "-c:v", "libx264", "-preset",
           "ultrafast", str(clip))
    gif = tmp_path / "short.gif"
    write_gif(gif)
    started, finished = threading.Event(), threading.Event()

    def read_every_frame():
        with framesmith.open(clip, threads=1) as animation:
            started.set()
            for _ in animation:
                pass
        finished.set()

    reader = threading.Thread(target=read_every_frame)
    reader.start()
    started.wait()
    # Were the GIL held while the other thread composes, this thread would run only once it is done.
    ran_beside = []
    framesmith.split([clip], tmp_path / "out", jobs=1, frames="0-99",
                     progress=lambda *_: ran_beside.append(not finished.is_set()))
    reader.join()
    assert any(ran_beside)


def frames_of(path):
    with framesmith.open(path) as animation:
        return animation.read()


def test_processes_forked_after_reading_frames_read_their_own(tmp_path):
    import multiprocessing
    gif = made("gif", tmp_path)
    expected = frames_of(gif)
    # Forked while this process's workers exist, which the children do not inherit.
    with multiprocessing.get_context("fork").Pool(2) as children:
        # A child that hangs on its parent's workers fails the test instead of holding up the suite.
        for frames in children.map_async(frames_of, [gif] * 4).get(timeout=120):
            numpy.testing.assert_array_equal(frames, expected)
