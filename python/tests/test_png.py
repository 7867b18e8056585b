# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""A PNG made with Pillow goes to YZ and back, as the package's README
shows, and the YZ bytes are pbmtoyz's for the same pixels."""
from PIL import Image, ImageDraw

import pillow_yz  # noqa: F401  registers the format
from bitmaps import assert_same_bytes


def make_png(path, size=(123, 45)):
    """A grey and colour drawing, so that convert("1") has work to do."""
    image = Image.new("RGB", size, "white")
    draw = ImageDraw.Draw(image)
    draw.ellipse((5, 5, 60, 40), fill=(200, 30, 30), outline="black")
    draw.rectangle((70, 10, 118, 38), fill=(90, 90, 90))
    draw.line((0, 44, 122, 0), fill="blue", width=3)
    image.save(path)


def test_png_to_yz_and_back(tmp_path, programs):
    png, yz, back, pbm = (tmp_path / name for name in ("scan.png", "scan.yz", "back.png", "scan.pbm"))
    make_png(png)

    with Image.open(png) as image:
        black_and_white = image.convert("1")
    black_and_white.save(yz)
    with Image.open(yz) as image:
        image.save(back)

    with Image.open(back) as image:
        assert (image.format, image.mode, image.size) == ("PNG", "1", (123, 45))
        assert_same_bytes(image.tobytes(), black_and_white.tobytes(), "the pixels")
    black_and_white.save(pbm)  # Pillow's raw PBM of the same pixels
    assert_same_bytes(programs.run(programs.pbmtoyz, pbm), yz.read_bytes())
    assert_same_bytes(programs.run(programs.yztopbm, yz), pbm.read_bytes())
