# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""Plain models of the two files the tests compare, written apart from the
plugin: pixels as rows of bits (1 = black, as both formats store them), the
YZ bitmap and the raw PBM that hold them, and a reader of the PBM that
yztopbm writes; and the comparisons of such files and rows that say in a
line how they differ."""
import hashlib
import random

from PIL import Image

# What the plugin and pbmtoyz must take.
LARGEST = 4095
# Every width where the pad bits and the byte count change, and the largest.
WIDTHS = [*range(71), LARGEST]


def random_rows(width, height, seed):
    rng = random.Random(seed)
    return [[rng.getrandbits(1) for _ in range(width)] for _ in range(height)]


def image_of(width, height, rows):
    """A mode "1" image of ROWS, set pixel by pixel (0 is black in Pillow)."""
    image = Image.new("1", (width, height))
    image.putdata([0 if bit else 255 for row in rows for bit in row])
    return image


def rows_of(image):
    width, height = image.size
    values = list(image.getdata())
    return [[0 if value else 1 for value in values[y * width : (y + 1) * width]] for y in range(height)]


def packed(rows, width, pad=0):
    """ROWS packed most significant bit first, each row padded to a byte
    with the bits of PAD's low end (zero in what a writer writes)."""
    out = bytearray()
    row_bytes = (width + 7) // 8
    for row in rows:
        bits = row + [(pad >> i) & 1 for i in range(row_bytes * 8 - width)]
        for start in range(0, len(bits), 8):
            byte = 0
            for bit in bits[start : start + 8]:
                byte = byte << 1 | bit
            out.append(byte)
    return bytes(out)


def yz_header(width, height, depth=1):
    def digit(value):
        return bytes([0x20 + value])

    return b"yz" + digit(width >> 6) + digit(width & 63) + digit(height >> 6) + digit(height & 63) + digit(depth) + b" "


def yz_file(width, height, rows, pad=0):
    return yz_header(width, height) + packed(rows, width, pad)


def pbm_file(width, height, rows):
    return b"P4\n%d %d\n" % (width, height) + packed(rows, width)


def read_pbm(data):
    """(width, height, rows) of the raw PBM that yztopbm writes: "P4", a
    line break, the width, a space, the height, a line break, the rows."""
    magic, size, body = data.split(b"\n", 2)
    assert magic == b"P4"
    width, height = (int(number) for number in size.split(b" "))
    row_bytes = (width + 7) // 8
    assert len(body) == height * row_bytes
    rows = [
        [body[y * row_bytes + x // 8] >> (7 - x % 8) & 1 for x in range(width)] for y in range(height)
    ]
    return width, height, rows


def _first_difference(got, want):
    """The first index where the sequences GOT and WANT differ, or the
    shorter one's length."""
    low, high = 0, min(len(got), len(want))
    # Slices compare at C speed; halving keeps a difference in megabytes quick to find.
    while low < high:
        middle = (low + high) // 2
        if got[low : middle + 1] == want[low : middle + 1]:
            low = middle + 1
        else:
            high = middle
    return low


def assert_same_bytes(got, want, what="the bytes"):
    """Fails unless GOT and WANT are the same bytes, with their lengths,
    their SHA-256 digests and where they first differ. pytest's own report
    would diff the two in full, which takes minutes on an image of
    megabytes."""
    __tracebackhide__ = True
    got, want = bytes(got), bytes(want)
    got_digest, want_digest = hashlib.sha256(got).hexdigest(), hashlib.sha256(want).hexdigest()
    if len(got) == len(want) and got_digest == want_digest and got == want:
        return
    at = _first_difference(got, want)
    raise AssertionError(
        f"{what}: {len(got)} bytes, sha256 {got_digest[:16]}..., where {len(want)} bytes, "
        f"sha256 {want_digest[:16]}..., are wanted; first different at offset {at}: "
        f"{got[at : at + 8].hex(' ') or 'the end'} where {want[at : at + 8].hex(' ') or 'the end'} is wanted"
    )


def assert_same_rows(got, want, what="the rows"):
    """Fails unless the rows of pixels GOT and WANT are the same, naming
    the first row and pixel where they differ."""
    __tracebackhide__ = True
    if got == want:
        return
    y = _first_difference(got, want)
    if y == min(len(got), len(want)):
        raise AssertionError(f"{what}: {len(got)} rows where {len(want)} are wanted")
    x = _first_difference(got[y], want[y])
    if x == min(len(got[y]), len(want[y])):
        raise AssertionError(f"{what}: row {y} has {len(got[y])} pixels where {len(want[y])} are wanted")
    raise AssertionError(f"{what}: first different in row {y}, pixel {x}: {got[y][x]} where {want[y][x]} is wanted")
