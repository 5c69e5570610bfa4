#!/usr/bin/python3
"""Times reading every frame into NumPy RGBA with the framesmith package against Pillow (ImageSequence and
convert("RGBA")), imageio where it reads the file, and PyAV for the clip, and splitting GIFs on a Dask
LocalCluster of 1, 2 and 4 worker processes. Prints Markdown tables; not a test.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_read.py [--rounds N] [--dask-gifs N]

The files are bench/run.sh's (made here with ffmpeg and gif2webp where missing, into bench/work). The runs are
interleaved, one run of every reader a round, so that a change in load falls on all of them alike; each cell
is the median of the rounds. framesmith runs at its default threads (the CPUs this process may use: a GIF's
next frames are decoded ahead on them, a video's decoder takes up to four) and on one thread (threads=1, all
on the caller's thread, as Pillow does everything). The Dask table splits the same GIFs with each cluster and
gives files per second per worker process against one process (100 %: linear).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy

ROOT = Path(__file__).resolve().parents[1]
WORK = ROOT / "bench" / "work"
CORPUS = Path(os.environ.get("FRAMESMITH_CORPUS_DIR", ROOT.parent / "shared" / "corpus"))
sys.path.insert(0, str(Path(os.environ.get("FRAMESMITH_BUILD_DIR", ROOT / "build")) / "python"))

import framesmith  # noqa: E402

GIFS = {
    "testsrc.gif": "testsrc=size=640x360:rate=10:duration=30",
    "mandelbrot.gif": "mandelbrot=size=480x480:rate=10:duration=20",
    "life.gif": "life=size=800x600:rate=15:duration=20",
    "hd1080.gif": "testsrc2=size=1920x1080:rate=10:duration=10",
    "many-small.gif": "testsrc=size=160x120:rate=50:duration=40",
}


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments], check=True)


def made(name, make):
    path = WORK / name
    if not path.exists():
        WORK.mkdir(parents=True, exist_ok=True)
        partial = WORK / (".partial-" + name)
        make(partial)
        partial.rename(path)
    return path


def bench_files():
    files = [made(name, lambda out, source=source: ffmpeg("-f", "lavfi", "-i", source, "-f", "gif", str(out)))
             for name, source in GIFS.items()]
    muybridge = CORPUS / "real" / "gifplayer-muybridge.gif"
    if muybridge.exists():
        files.insert(3, muybridge)
    testsrc = files[0]
    files.append(made("testsrc.webp", lambda out: subprocess.run(
        ["gif2webp", "-quiet", str(testsrc), "-o", str(out)], check=True)))
    files.append(made("testsrc.apng", lambda out: ffmpeg("-i", str(testsrc), "-f", "apng", "-plays", "0", str(out))))
    files.append(made("clip1080.mp4", lambda out: ffmpeg(
        "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25", "-t", "10", "-c:v", "libx264", "-pix_fmt",
        "yuv420p", "-f", "mp4", str(out))))
    return files


def with_framesmith(threads):
    def read(path):
        with framesmith.open(path, threads=threads) as animation:
            return sum(1 for _ in animation)
    return read


def with_pillow(path):
    from PIL import Image, ImageSequence
    with Image.open(path) as image:
        return sum(1 for frame in ImageSequence.Iterator(image) if numpy.asarray(frame.convert("RGBA")) is not None)


def with_imageio(path):
    import imageio
    with imageio.get_reader(path) as reader:
        return sum(1 for frame in reader if rgba(numpy.asarray(frame)) is not None)


def rgba(frame):
    """frame with an opaque alpha channel where it has none."""
    if frame.shape[-1] == 4:
        return frame
    return numpy.concatenate([frame, numpy.full(frame.shape[:-1] + (1,), 255, numpy.uint8)], axis=-1)


def with_pyav(threads):
    def read(path):
        import av
        with av.open(str(path)) as container:
            stream = container.streams.video[0]
            stream.thread_type = "AUTO" if threads is None else "SLICE"
            stream.thread_count = 0 if threads is None else threads
            return sum(1 for frame in container.decode(stream) if frame.to_ndarray(format="rgba") is not None)
    return read


def readers_for(path):
    readers = {"framesmith": with_framesmith(None), "framesmith, 1 thread": with_framesmith(1),
               "Pillow": with_pillow, "imageio": with_imageio}
    if path.suffix == ".mp4":
        readers = {"framesmith": with_framesmith(None), "framesmith, 1 thread": with_framesmith(1),
                   "PyAV": with_pyav(None), "PyAV, 1 thread": with_pyav(1), "imageio": with_imageio}
    return readers


def time_reads(files, rounds):
    times = {path: {name: [] for name in readers_for(path)} for path in files}
    counts = {}
    for _ in range(rounds):
        for path in files:
            for name, read in readers_for(path).items():
                started = time.perf_counter()
                try:
                    counts[path, name] = read(path)
                except Exception as failure:  # a reader that cannot read the file gets no figure
                    counts[path, name] = "fails: %s" % type(failure).__name__
                    continue
                times[path][name].append(time.perf_counter() - started)
    return times, counts


def print_read_tables(files, rounds):
    times, counts = time_reads(files, rounds)
    cpus = framesmith._framesmith.usable_cpus()
    print("## Every frame into NumPy RGBA (median of %d rounds, %d CPUs)\n" % (rounds, cpus))
    for path in files:
        print("### %s\n" % path.name)
        medians = {name: statistics.median(runs) for name, runs in times[path].items() if runs}
        reference = "PyAV" if path.suffix == ".mp4" else "Pillow"
        print("| reader | frames | seconds | frames/s | vs %s at the same threads |" % reference)
        print("|---|---:|---:|---:|---:|")
        for name in times[path]:
            if name not in medians:
                print("| %s | %s | | | |" % (name, counts[path, name]))
                continue
            # Pillow has one thread only; PyAV is held to one where framesmith is.
            same_threads = reference + ", 1 thread" if name.endswith("1 thread") else reference
            compared = medians.get(same_threads, medians.get(reference))
            ratio = compared / medians[name] if compared else float("nan")
            print("| %s | %s | %.3f | %.0f | %.2fx |" % (name, counts[path, name], medians[name],
                                                        counts[path, name] / medians[name], ratio))
        print()


# Each split takes a few milliseconds, so that a task's work outweighs its scheduling.
FRAMES_A_GIF = 16
GIF_SIZE = 128


def small_gifs(folder, count):
    from PIL import Image
    folder.mkdir()
    paths = []
    for number in range(count):
        frames = []
        for step in range(FRAMES_A_GIF):
            picture = Image.new("P", (GIF_SIZE, GIF_SIZE), number % 200)
            picture.putpalette([(value * 37 + step * 11) % 256 for value in range(768)])
            for stripe in range(0, GIF_SIZE, 8):
                picture.paste((stripe + step * 13 + number) % 256, (stripe, step * 4, stripe + 4, GIF_SIZE))
            frames.append(picture)
        path = folder / ("g%04d.gif" % number)
        frames[0].save(path, save_all=True, append_images=frames[1:], duration=40, loop=0)
        paths.append(path)
    return paths


def print_dask_table(count):
    import framesmith.dask
    from dask.distributed import Client, LocalCluster
    with tempfile.TemporaryDirectory(dir=WORK) as scratch:
        gifs = small_gifs(Path(scratch) / "gifs", count)
        rows = []
        for workers in (1, 2, 4):
            with LocalCluster(processes=True, n_workers=workers, threads_per_worker=1,
                              dashboard_address=None) as cluster, Client(cluster) as client:
                client.run(lambda: __import__("framesmith"))
                output = Path(scratch) / ("out-%d" % workers)
                started = time.perf_counter()
                results = framesmith.dask.split(gifs, output, client=client, files_per_task=50).compute()
                seconds = time.perf_counter() - started
                assert all(result.ok for result in results)
                shutil.rmtree(output)
            rows.append((workers, seconds, count / seconds / workers))
    print("## Dask: %d GIFs of %d frames %dx%d split on a LocalCluster (processes, 1 thread each, -j 1 a task)\n"
          % (count, FRAMES_A_GIF, GIF_SIZE, GIF_SIZE))
    print("| worker processes | seconds | files/s | files/s per worker | of linear |")
    print("|---:|---:|---:|---:|---:|")
    for workers, seconds, per_worker in rows:
        print("| %d | %.2f | %.0f | %.0f | %.0f %% |" % (workers, seconds, count / seconds, per_worker,
                                                       100 * per_worker / rows[0][2]))
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=3, help="0 leaves the reading tables out")
    parser.add_argument("--dask-gifs", type=int, default=2000, help="0 leaves the Dask table out")
    arguments = parser.parse_args()
    if arguments.rounds:
        print_read_tables(bench_files(), arguments.rounds)
    if arguments.dask_gifs:
        print_dask_table(arguments.dask_gifs)


if __name__ == "__main__":
    main()
