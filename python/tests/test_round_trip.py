# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""Images saved through the plugin are the YZ bitmaps the format defines,
and open again to the same pixels."""
import io
import os
import random

import pytest
from PIL import Image, ImageFile

import pillow_yz  # noqa: F401  registers the format
from bitmaps import (
    LARGEST,
    WIDTHS,
    assert_same_bytes,
    assert_same_rows,
    image_of,
    random_rows,
    rows_of,
    yz_file,
    yz_header,
)

HEIGHTS = [0, 1, 5]


@pytest.mark.parametrize("width", WIDTHS)
def test_every_width_round_trips_through_a_yz_file(tmp_path, width):
    for height in HEIGHTS:
        rows = random_rows(width, height, seed=width * 10 + height)
        path = tmp_path / f"{width}x{height}.yz"
        image_of(width, height, rows).save(path)  # the extension chooses the format

        assert_same_bytes(path.read_bytes(), yz_file(width, height, rows))
        with Image.open(path) as reopened:
            assert (reopened.format, reopened.mode, reopened.size) == ("YZ", "1", (width, height))
            assert reopened.get_format_mimetype() == "image/x-yz"
            assert_same_rows(rows_of(reopened), rows)


def test_pad_bits_are_ignored_when_opening():
    rows = random_rows(13, 4, seed=13)
    with Image.open(io.BytesIO(yz_file(13, 4, rows, pad=0b111))) as image:
        assert rows_of(image) == rows


def test_bytes_after_the_body_are_left_alone():
    rows = random_rows(9, 2, seed=9)
    with Image.open(io.BytesIO(yz_file(9, 2, rows) + b"\xff" * 10)) as image:
        assert rows_of(image) == rows


def test_largest_image_round_trips():
    body = random.Random(LARGEST).randbytes(LARGEST * ((LARGEST + 7) // 8))
    # Pillow's own "1" layout: as YZ's with white as 1, the pad bit ignored.
    image = Image.frombytes("1", (LARGEST, LARGEST), body)
    saved = io.BytesIO()
    image.save(saved, "YZ")

    data = saved.getvalue()
    assert data[:8] == yz_header(LARGEST, LARGEST) == b"yz____! "
    row_bytes = (LARGEST + 7) // 8
    last_byte_without_pad = 0xFF << (row_bytes * 8 - LARGEST) & 0xFF
    inverted_without_pad = bytes(
        ~byte & (last_byte_without_pad if index % row_bytes == row_bytes - 1 else 0xFF)
        for index, byte in enumerate(body)
    )
    assert_same_bytes(data[8:], inverted_without_pad, "the body")
    with Image.open(io.BytesIO(data)) as reopened:
        assert reopened.size == (LARGEST, LARGEST)
        assert_same_bytes(reopened.tobytes(), image.tobytes(), "the pixels")


def test_version_is_the_projects():
    version = os.environ.get("PBMTOYZ_VERSION")
    if not version:
        pytest.skip("PBMTOYZ_VERSION is not set to the project's version (ctest sets it)")
    assert pillow_yz.__version__ == version


@pytest.mark.parametrize("width, height", [(13, 4), (1, 1), (70, 3), (0, 3), (5, 0)])
def test_parser_takes_the_file_in_small_pieces(width, height):
    rows = random_rows(width, height, seed=width + height)
    data = yz_file(width, height, rows)
    for piece in (1, 3, 7, 8, 9):
        parser = ImageFile.Parser()
        for start in range(0, len(data), piece):
            parser.feed(data[start : start + piece])
        image = parser.close()
        assert (image.format, image.mode, image.size) == ("YZ", "1", (width, height)), f"pieces of {piece}"
        assert_same_rows(rows_of(image), rows, f"the rows, in pieces of {piece}")


@pytest.mark.parametrize("width, height", [(0, 0), (0, 7), (7, 0), (3, 2)])
def test_loading_closes_the_file_pillow_opened(tmp_path, width, height):
    path = tmp_path / "image.yz"
    path.write_bytes(yz_file(width, height, random_rows(width, height, seed=1)))
    image = Image.open(path)
    fp = image.fp
    image.load()
    assert image.fp is None and fp.closed
    assert image.size == (width, height)
