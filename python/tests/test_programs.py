# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""The plugin and the built programs agree byte for byte: the plugin writes
what pbmtoyz writes for the same pixels, and reads what yztopbm reads."""
import io

import pytest
from PIL import Image

import pillow_yz  # noqa: F401  registers the format
from bitmaps import (
    LARGEST,
    WIDTHS,
    assert_same_bytes,
    assert_same_rows,
    image_of,
    pbm_file,
    random_rows,
    read_pbm,
    rows_of,
    yz_file,
)

HEIGHT = 3


def saved_yz(image):
    out = io.BytesIO()
    image.save(out, "YZ")
    return out.getvalue()


@pytest.mark.parametrize("width", WIDTHS)
def test_plugin_writes_what_pbmtoyz_writes(tmp_path, programs, width):
    rows = random_rows(width, HEIGHT, seed=width)
    pbm = tmp_path / "in.pbm"
    pbm.write_bytes(pbm_file(width, HEIGHT, rows))

    assert_same_bytes(saved_yz(image_of(width, HEIGHT, rows)), programs.run(programs.pbmtoyz, pbm))


@pytest.mark.parametrize("width", WIDTHS)
def test_plugin_reads_what_yztopbm_reads(tmp_path, programs, width):
    # Pad bits set, which both readers must ignore.
    yz = tmp_path / "in.yz"
    yz.write_bytes(yz_file(width, HEIGHT, random_rows(width, HEIGHT, seed=width + 1000), pad=0x7F))

    with Image.open(yz) as image:
        pbm_width, pbm_height, pbm_rows = read_pbm(programs.run(programs.yztopbm, yz))
        assert (pbm_width, pbm_height) == (width, HEIGHT)
        assert_same_rows(pbm_rows, rows_of(image))


def test_largest_image_both_ways(tmp_path, programs):
    rows = random_rows(LARGEST, LARGEST, seed=LARGEST)
    pbm = tmp_path / "largest.pbm"
    pbm.write_bytes(pbm_file(LARGEST, LARGEST, rows))
    yz = tmp_path / "largest.yz"
    yz.write_bytes(programs.run(programs.pbmtoyz, pbm))

    with Image.open(yz) as image:
        assert_same_bytes(saved_yz(image), yz.read_bytes())
        # yztopbm's raw PBM holds the pixels as Pillow's own PBM writer puts them.
        pillow_pbm = io.BytesIO()
        image.save(pillow_pbm, "PPM")
        yztopbm_pbm = programs.run(programs.yztopbm, yz)
        assert_same_bytes(yztopbm_pbm, pbm.read_bytes(), "yztopbm's PBM and the PBM converted")
        assert_same_bytes(yztopbm_pbm, pillow_pbm.getvalue(), "yztopbm's PBM and Pillow's")
