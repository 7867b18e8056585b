# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""Each bad bitmap and each image the format cannot hold gives its own
error, and nothing is written."""
import io
import re

import pytest
from PIL import Image, ImageFile

import pillow_yz  # noqa: F401  registers the format
from bitmaps import assert_same_rows, image_of, random_rows, rows_of, yz_file, yz_header


def convert_to_png(source, target):
    with Image.open(source) as image:
        image.save(target)


BODY = b"\0" * 4  # enough for 10 x 2, so that only the header can be wrong

BAD_FILES = [
    # (the file, the error's words)
    (b"yz\x1f* \"! " + BODY, "bad YZ width digit 0x1F at offset 2"),
    (b"yz \x60 \"! " + BODY, "bad YZ width digit 0x60 at offset 3"),
    (b"yz *\x00\"! " + BODY, "bad YZ height digit 0x00 at offset 4"),
    (b"yz * \x7f! " + BODY, "bad YZ height digit 0x7F at offset 5"),
    (b"yz * \"\x80 " + BODY, "bad YZ depth digit 0x80 at offset 6"),
    (yz_header(10, 2, depth=0) + BODY, "unsupported YZ depth 0: only depth 1"),
    (yz_header(10, 2, depth=2) + BODY, "unsupported YZ depth 2: only depth 1"),
    (yz_header(10, 2, depth=24) + BODY, "unsupported YZ depth 24: only depth 1"),
    (b"yz", "premature end of file in the YZ header (2 of 8 bytes)"),
    (b"yz * \"!", "premature end of file in the YZ header (7 of 8 bytes)"),
]


@pytest.mark.parametrize("data, words", BAD_FILES)
def test_bad_header_is_refused_by_name(tmp_path, data, words):
    source = tmp_path / "bad.yz"
    source.write_bytes(data)
    target = tmp_path / "out.png"

    with pytest.raises(ValueError, match=re.escape(words)):
        convert_to_png(source, target)
    assert not target.exists()


def test_the_last_header_byte_is_not_judged():
    rows = random_rows(10, 2, seed=1)
    data = bytearray(yz_file(10, 2, rows))
    data[7] = 0xFF
    with Image.open(io.BytesIO(bytes(data))) as image:
        assert image.size == (10, 2)
        image.load()


@pytest.mark.parametrize("width, height", [(10, 3), (1, 1), (4095, 2)])
def test_short_body_fails_when_loaded(tmp_path, width, height):
    whole = yz_file(width, height, random_rows(width, height, seed=width))
    row_bytes = (width + 7) // 8
    # No body, a row and a byte short, one byte short.
    for cut in sorted({8, 8 + row_bytes - 1, len(whole) - 1}):
        source = tmp_path / "short.yz"
        source.write_bytes(whole[:cut])
        target = tmp_path / "out.png"

        with Image.open(source) as image:
            assert image.size == (width, height)  # the header alone is read on opening
            with pytest.raises(OSError, match="image file is truncated"):
                image.load()
        with pytest.raises(OSError, match="image file is truncated"):
            convert_to_png(source, target)
        assert not target.exists()


@pytest.mark.parametrize("mode", ["L", "RGB", "RGBA", "P", "I", "LA"])
def test_other_modes_are_refused_with_a_pointer_to_convert(tmp_path, mode):
    image = Image.new(mode, (4, 4))
    target = tmp_path / "out.yz"
    with pytest.raises(OSError, match=rf'cannot write mode {mode} as YZ: .*convert\("1"\)'):
        image.save(target)
    assert not target.exists()


@pytest.mark.parametrize("width, height", [(4096, 1), (1, 4096), (4096, 4096)])
def test_images_beyond_4095_are_refused_before_writing(tmp_path, width, height):
    image = Image.new("1", (width, height))
    words = rf"cannot write a {width}x{height} image as YZ: .*at most 4095"

    target = tmp_path / "out.yz"
    with pytest.raises(ValueError, match=words):
        image.save(target)
    assert not target.exists()

    stream = io.BytesIO()
    with pytest.raises(ValueError, match=words):
        image.save(stream, "YZ")
    assert stream.getvalue() == b""


def test_other_files_are_not_taken_for_yz(tmp_path):
    source = tmp_path / "not.yz"
    source.write_bytes(b"yZ * \"! \0\0\0\0")
    with pytest.raises(Image.UnidentifiedImageError):
        Image.open(source)
    # A PBM named .yz is still a PBM.
    pbm = tmp_path / "pbm.yz"
    image_of(3, 1, [[1, 0, 1]]).save(pbm, "PPM")
    with Image.open(pbm) as image:
        assert image.format == "PPM"


TEXT_FILES = [
    b"yz is short for the format pbmtoyz writes\n",
    b"yzzy\n",
    b"yz is\n",  # shorter than a header
]


@pytest.mark.parametrize("data", TEXT_FILES)
def test_text_that_starts_with_yz_is_not_taken_for_yz(tmp_path, data):
    # Neither the depth digit "!" nor four dimension digits: another kind
    # of file, which Pillow names as one it cannot identify.
    source = tmp_path / "notes.txt"
    source.write_bytes(data)
    with pytest.raises(Image.UnidentifiedImageError):
        Image.open(source)
    with pytest.raises(Image.UnidentifiedImageError):
        Image.open(io.BytesIO(data))


def body_rows(body, width, height):
    """The rows of BODY, bytes that are not there read as zero (white)."""
    row_bytes = (width + 7) // 8
    body = body.ljust(height * row_bytes, b"\0")
    return [
        [body[y * row_bytes + x // 8] >> (7 - x % 8) & 1 for x in range(width)] for y in range(height)
    ]


# (width, height, body bytes there, the row where the body ends)
SHORT_BODIES = [
    (16, 8, 13, 7),  # as yztopbm's message test: 6 rows and a byte
    (10, 3, 0, 1),
    (10, 3, 5, 3),
    (1, 1, 0, 1),
    (4095, 2, 512, 2),
]


@pytest.mark.parametrize("width, height, there, row", SHORT_BODIES)
def test_short_body_names_the_row_and_loads_white_if_asked(tmp_path, monkeypatch, width, height, there, row):
    rows = random_rows(width, height, seed=there)
    whole = yz_file(width, height, rows)
    source = tmp_path / "short.yz"
    source.write_bytes(whole[: 8 + there])

    with Image.open(source) as image:
        with pytest.raises(OSError, match=re.escape(f"premature end of file in row {row} of {height}")):
            image.load()

    monkeypatch.setattr(ImageFile, "LOAD_TRUNCATED_IMAGES", True)
    with Image.open(source) as image:
        image.load()
        assert_same_rows(rows_of(image), body_rows(whole[8 : 8 + there], width, height))
