# SPDX-License-Identifier: MIT
"""Images for the page's test, and what Pillow makes of them.

    python3 pillow_images.py FOLDER

writes each image FILE of the table below (PNGs with no colour profile, no
gamma), FILE.dither.pbm as the README's pipeline makes it (convert("1"),
saved as PPM, which Pillow writes as a raw PBM for mode "1"), and
FILE.threshold-T.pbm for each threshold T, pixels of luma below T black,
as convert("L").point(...) makes them.
"""
import random
import sys
from pathlib import Path

from PIL import Image

folder = Path(sys.argv[1])
rng = random.Random(20261219)


def scene(width, height):
    """A colour gradient with noise on it: smooth areas and busy ones."""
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
    "scene.png": rgb(301, 203, scene(301, 203)),  # odd width
    "ring.png": rgb(120, 80, smooth(120, 80)),
    "alpha.png": with_alpha(rgb(97, 61, scene(97, 61))),
    "grey.png": rgb(64, 9, scene(64, 9)).convert("L"),
    "palette.png": rgb(45, 30, scene(45, 30)).quantize(37),
    "dot.png": rgb(1, 1, [(200, 10, 90)]),
    # Pillow reads a GIF's first frame as a palette image.
    "ring.gif": rgb(120, 80, smooth(120, 80)),
    # Wider than a YZ header holds.
    "wide.png": rgb(4100, 3, scene(4100, 3)),
}
thresholds = (128, 77)

for name, image in images.items():
    image.save(folder / name)
    saved = Image.open(folder / name)
    saved.convert("1").save(folder / f"{name}.dither.pbm", "PPM")
    grey = saved.convert("L")
    for level in thresholds:
        grey.point(lambda v, level=level: 255 if v >= level else 0, "1").save(folder / f"{name}.threshold-{level}.pbm", "PPM")
