"""The frames the package gives equal the PNGs framesmith-split writes, however they are asked for."""

import io

import numpy
import pytest

import framesmith
from conftest import FORMAT_NAMES, command_frames, command_split, corpus_gifs


def test_frames_equal_the_commands_pngs(fixture_animation, tmp_path):
    kind, path = fixture_animation
    expected = command_frames(path, tmp_path / "out")
    with framesmith.open(path) as animation:
        frames = list(animation)
        assert animation.format == FORMAT_NAMES[kind]
        assert len(animation) == len(frames) == len(expected)
        assert (animation.height, animation.width) == expected.shape[1:3]
    for frame, reference in zip(frames, expected):
        assert frame.shape == reference.shape and frame.dtype == numpy.uint8
        assert frame.flags.c_contiguous and frame.flags.writeable
        numpy.testing.assert_array_equal(frame, reference)


@pytest.mark.parametrize("gif", corpus_gifs())
def test_corpus_frames_equal_the_commands_pngs(gif, tmp_path):
    try:
        animation = framesmith.open(gif)
    except framesmith.Error:
        # Refused as the command refuses it: it writes no frame of it.
        command_split(gif, tmp_path / "out")
        assert not list((tmp_path / "out").glob("*/*.png"))
        return
    with animation:
        frames = numpy.stack(list(animation))
    numpy.testing.assert_array_equal(frames, command_frames(gif, tmp_path / "out"))


def test_random_access_equals_iteration(fixture_animation):
    _, path = fixture_animation
    with framesmith.open(path) as animation:
        streamed = list(animation)
        count = len(streamed)
        for index in reversed(range(count)):
            numpy.testing.assert_array_equal(animation[index], streamed[index])
        numpy.testing.assert_array_equal(animation[-1], streamed[-1])
        numpy.testing.assert_array_equal(animation[1::2], numpy.stack(streamed[1::2]))
        numpy.testing.assert_array_equal(animation[::-1], numpy.stack(streamed[::-1]))
        numpy.testing.assert_array_equal(animation.read(), numpy.stack(streamed))
        numpy.testing.assert_array_equal(animation.read([count - 1, 0]), numpy.stack([streamed[-1], streamed[0]]))
        numpy.testing.assert_array_equal(animation.read(range(1, count, 2)), numpy.stack(streamed[1::2]))
        numpy.testing.assert_array_equal(animation.read("0,2-"), numpy.stack(streamed[:1] + streamed[2:]))
        # A second pass is a stream of its own.
        numpy.testing.assert_array_equal(numpy.stack(list(animation)), numpy.stack(streamed))


def test_frames_dropped_after_writing_into_them_leave_later_frames_alone(fixture_animation):
    # A frame's memory may be drawn on again once its array is gone.
    _, path = fixture_animation
    with framesmith.open(path) as animation:
        expected = animation.read()
        for frame, reference in zip(animation, expected):
            numpy.testing.assert_array_equal(frame, reference)
            frame[:] = 7
            del frame


def test_bytes_and_file_objects_equal_paths(fixture_animation):
    _, path = fixture_animation
    with framesmith.open(path) as animation:
        expected = animation.read()
        facts = animation.info
    content = path.read_bytes()
    sources = [content, bytearray(content), memoryview(content), io.BytesIO(content), open(path, "rb")]
    for source in sources:
        with framesmith.open(source) as animation:
            numpy.testing.assert_array_equal(animation.read(), expected)
            numpy.testing.assert_array_equal(numpy.stack(list(animation)), expected)
            assert {**animation.info, "source": None} == {**facts, "source": None}
    sources[-1].close()


def test_rgb_is_composited_over_the_colour(fixture_animation):
    _, path = fixture_animation
    background = numpy.array([10, 200, 30])
    with framesmith.open(path) as animation:
        rgba = animation[0].astype(numpy.int64)
        rgb = animation.get(0, mode="RGB", background=tuple(background))
        assert rgb.shape == rgba.shape[:2] + (3,)
        numpy.testing.assert_array_equal(next(animation.iter(mode="RGB", background=tuple(background))), rgb)
        numpy.testing.assert_array_equal(animation.read([0], mode="RGB", background=tuple(background))[0], rgb)
    alpha = rgba[..., 3:]
    expected = (rgba[..., :3] * alpha + background * (255 - alpha) + 127) // 255
    numpy.testing.assert_array_equal(rgb, expected)
    # Opened so, every call gives RGB unless it asks for RGBA.
    with framesmith.open(path, mode="RGB", background=tuple(background)) as animation:
        assert animation.mode == "RGB"
        numpy.testing.assert_array_equal(next(iter(animation)), rgb)
        numpy.testing.assert_array_equal(animation[0], rgb)
        numpy.testing.assert_array_equal(animation[:1][0], rgb)
        numpy.testing.assert_array_equal(animation.read([0])[0], rgb)
        numpy.testing.assert_array_equal(animation.get(0, mode="RGBA"), rgba)
    with pytest.raises(ValueError, match="mode is"):
        framesmith.open(path, mode="CMYK")
