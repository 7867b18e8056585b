# SPDX-License-Identifier: MIT
"""Images for the page's test, and what Pillow makes of them.

    python3 pillow_images.py FOLDER

writes, for each image NAME of the table below, NAME.png (no colour
profile, no gamma), NAME.dither.pbm as the README's pipeline makes it
(convert("1"), saved as PPM, which Pillow writes as a raw PBM for mode
"1"), and NAME.threshold-T.pbm for each threshold T, pixels of luma below
T black, as convert("L").point(...) makes them.
"""
import random
import sys
from pathlib import Path

from PIL import Image

folder = Path(sys.argv[1])
rng = random.Random(20261219)


def scene(width, height):
    """A colour gradient with noise on it: smooth parts and busy parts."""
    return [
        (
            min(255, max(0, (x * 255) // max(width - 1, 1) + rng.randrange(-40, 41))),
            min(255, max(0, (y * 255) // max(height - 1, 1) + rng.randrange(-40, 41))),
            ((x + y) * 5) % 256,
        )
        for y in range(height)
        for x in range(width)
    ]


def smooth(width, height):
    """A gradient in a ring, for the screenshot."""
    cx, cy = width / 2, height / 2
    return [
        (
            int(255 * x / (width - 1)),
            int(255 * (((x - cx) ** 2 + (y - cy) ** 2) ** 0.5) / (cx + cy)),
            int(255 * y / (height - 1)),
        )
        for y in range(height)
        for x in range(width)
    ]


def rgb(width, height, pixels):
    image = Image.new("RGB", (width, height))
    image.putdata(pixels)
    return image


def with_alpha(image):
    # Every level of alpha, 0 among them: Pillow keeps the colour under it.
    image = image.convert("RGBA")
    alpha = Image.new("L", image.size)
    alpha.putdata([rng.randrange(256) for _ in range(image.size[0] * image.size[1])])
    image.putalpha(alpha)
    return image


images = {
    "scene": rgb(301, 203, scene(301, 203)),  # odd width
    "ring": rgb(120, 80, smooth(120, 80)),
    "alpha": with_alpha(rgb(97, 61, scene(97, 61))),
    "grey": rgb(64, 9, scene(64, 9)).convert("L"),
    "palette": rgb(45, 30, scene(45, 30)).quantize(37),
    "dot": rgb(1, 1, [(200, 10, 90)]),
    # Wider than a YZ header holds.
    "wide": rgb(4100, 3, scene(4100, 3)),
}
thresholds = (128, 77)

for name, image in images.items():
    image.save(folder / f"{name}.png")
    png = Image.open(folder / f"{name}.png")
    png.convert("1").save(folder / f"{name}.dither.pbm", "PPM")
    grey = png.convert("L")
    for level in thresholds:
        grey.point(lambda v, level=level: 255 if v >= level else 0, "1").save(folder / f"{name}.threshold-{level}.pbm", "PPM")
