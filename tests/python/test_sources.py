"""info() is --info --json's entry; damaged, missing and non-image sources give the documented results."""

import builtins
import os

import numpy
import pytest
from PIL import Image

import framesmith
from conftest import command_frames, command_info, ffmpeg, write_gif


@pytest.fixture
def gif(tmp_path):
    path = tmp_path / "walk.gif"
    write_gif(path)
    return path


def test_info_is_the_commands_json(fixture_animation):
    _, path = fixture_animation
    expected = command_info(path)
    assert framesmith.info(path) == expected
    assert framesmith.info(str(path)) == expected
    assert framesmith.info(path.read_bytes()) == {**expected, "source": "<bytes>"}
    with framesmith.open(path) as animation:
        assert animation.info == expected
        assert (animation.width, animation.height) == (expected["width"], expected["height"])
        assert (animation.loop.stored, animation.loop.plays) == (expected["loop"]["stored"], expected["loop"]["plays"])
        assert animation.damage is None and animation.warnings == []
        for facts, told in zip(animation.frames, expected["frames"], strict=True):
            assert (facts.index, facts.left, facts.top, facts.width, facts.height) == (
                told["index"], told["left"], told["top"], told["width"], told["height"])
            assert (facts.delay_seconds, facts.played_delay_seconds, facts.disposal, facts.blend) == (
                told["delay_seconds"], told["played_delay_seconds"], told["disposal"], told["blend"])


def test_a_still_image_is_one_frame(tmp_path):
    still = tmp_path / "still.png"
    picture = Image.new("RGBA", (7, 5), (10, 20, 30, 128))
    picture.putpixel((3, 2), (200, 100, 0, 255))
    picture.save(still)
    with framesmith.open(still) as animation:
        assert (animation.format, len(animation), animation.width, animation.height) == ("still", 1, 7, 5)
        numpy.testing.assert_array_equal(animation[0], numpy.asarray(picture))


def test_a_missing_file(tmp_path):
    missing = tmp_path / "gone.gif"
    for call in (framesmith.open, framesmith.info):
        with pytest.raises(builtins.FileNotFoundError) as raised:
            call(missing)
        assert isinstance(raised.value, framesmith.Error)
        assert str(raised.value) == "%s: file not found" % missing


def test_a_file_that_is_no_image(tmp_path):
    text = tmp_path / "notes.gif"
    text.write_text("not an animation\n")
    for source in (text, text.read_bytes()):
        with pytest.raises(framesmith.DecodeError) as raised:
            framesmith.open(source)
        assert ": not a decodable image" in str(raised.value)
        assert raised.value.finding


def test_a_file_cut_off_keeps_the_frames_that_arrived(gif, tmp_path):
    content = gif.read_bytes()
    cut = tmp_path / "cut.gif"
    cut.write_bytes(content[: len(content) * 2 // 3])
    expected = command_frames(cut, tmp_path / "out")
    with framesmith.open(cut) as animation:
        assert animation.damage == "data ends in frame %d" % len(animation)
        assert animation.info["damage"] == animation.damage
        numpy.testing.assert_array_equal(animation.read(), expected)


def test_a_file_cut_short_while_open_keeps_the_frames_before_the_cut(tmp_path):
    # Big enough to be mapped, not read; cut by another program while open, under pytest's fault handler.
    noise = tmp_path / "noise.gif"
    ffmpeg("-f", "lavfi", "-i", "color=gray:s=160x120:r=10,noise=alls=100:allf=t+u", "-frames:v", "40", str(noise))
    content = noise.read_bytes()
    with framesmith.open(content[: len(content) // 2]) as half:
        before_cut = half.read()[: len(half) - 1]  # all but the frame the cut falls in
    frames = []
    with framesmith.open(noise) as animation:
        os.truncate(noise, len(content) // 2)
        try:
            for frame in animation:
                frames.append(frame.copy())
        except framesmith.DecodeError:
            pass  # the frames past the cut are zeros, which need not decode
    assert len(frames) >= len(before_cut) >= 10
    numpy.testing.assert_array_equal(numpy.stack(frames[: len(before_cut)]), before_cut)


def test_a_canvas_past_the_budgets_limit(tmp_path):
    big = tmp_path / "big.gif"
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=400x300:rate=10:duration=0.2", str(big))
    # A 1 MiB budget holds three canvases of 87 381 pixels at most.
    with pytest.raises(framesmith.ImageTooLarge, match="big.gif: image too large"):
        framesmith.open(big, memory="1M")
    with framesmith.open(big, memory="64M") as animation:
        assert len(animation) == 2


def test_frames_past_the_last_and_past_the_budget(gif):
    with framesmith.open(gif, memory="1M") as animation:
        with pytest.raises(IndexError):
            animation[len(animation)]
        with pytest.raises(framesmith.FrameOutOfRange, match="--frames asks for frame 99 of"):
            animation.read("99")
        with pytest.raises(ValueError, match="--frames needs indices"):
            animation.read("a-b")
        with pytest.raises(MemoryError) as raised:
            animation.read(list(range(len(animation))) * 20)
        assert isinstance(raised.value, framesmith.NotEnoughMemory)
        assert "walk.gif: not enough memory (needs " in str(raised.value)
    with pytest.raises(ValueError, match="the animation is closed"):
        animation[0]
    with pytest.raises(ValueError, match="--memory needs a size"):
        framesmith.open(gif, memory="lots")
