# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""A Pillow plugin for YZ bitmaps: importing this package registers the format.

    import PIL.Image, pillow_yz
    PIL.Image.open("scan.png").convert("1").save("scan.yz")
    PIL.Image.open("scan.yz").save("back.png")

A YZ bitmap (see yz(5) in the pbmtoyz sources) is an 8-byte header of
printable characters, then the rows top to bottom, one bit a pixel.

Opening gives a mode "1" image whose pixels are read when first needed, as
with Pillow's own formats; a body shorter than the header promises fails
then, with an "image file is truncated" OSError naming the row where the
body ends (or, if ImageFile.LOAD_TRUNCATED_IMAGES is set, loads the bytes
there are and takes the missing ones as white). A bad header raises
ValueError, as Pillow's PPM reader does; text that merely starts with "yz"
is not taken for a YZ bitmap.

Saving takes mode "1" images only, and refuses others with an OSError that
says to convert first: turning grey or colour into black and white is a
choice (Floyd-Steinberg dithering by default, or a threshold with
point()) that the caller should make and see, as Pillow's XBM writer, the
other one-bit format, also asks. Images wider or taller than 4095 are
refused with ValueError before anything is written; Image.save has
already opened the file by then, so one that was there is left empty (the
README has a recipe that keeps it).

The MIME type registered is "image/x-yz": none is registered for the format,
and "x-" marks a private one.
"""
import io

from PIL import Image, ImageFile

__version__ = "1.1.0"

FORMAT = "YZ"
EXTENSION = ".yz"
MIME_TYPE = "image/x-yz"

MAGIC = b"yz"
HEADER_SIZE = 8
# A digit is one printable byte: 0x20 plus a 6-bit value.
DIGIT_ZERO = 0x20
DIGIT_BITS = 6
DIGIT_HIGHEST = DIGIT_ZERO + (1 << DIGIT_BITS) - 1
# A dimension is two digits, high first, so 12 bits at most.
MAX_DIMENSION = (1 << (2 * DIGIT_BITS)) - 1
# The only depth defined: one bit a pixel, the digit '!'.
DEPTH_ONE_BIT = 1
# The byte after the depth: written as the digit 0, read but not judged.
LAST_HEADER_BYTE = b" "
# The body as Pillow's raw codec names it: leftmost pixel in the most
# significant bit, 1 = black (mode "1" keeps black as 0, hence ";I"), each
# row padded to a whole byte.
RAW_MODE = "1;I"


def _is_digit(byte):
    return DIGIT_ZERO <= byte <= DIGIT_HIGHEST


def _accept(prefix):
    """Whether PREFIX, the file's first bytes, starts a YZ bitmap, whole or
    damaged. The magic "yz" alone is two letters that text may start with
    too ("yz is short for..."), so the header must also have the depth digit
    "!" at offset 6, as file(1)'s magic and the gdk-pixbuf loader ask, or
    four digits for the width and height. With neither, the file is taken
    for some other kind, which Pillow reports as UnidentifiedImageError; with
    either, a fault in the rest of the header is named (a ValueError)."""
    if prefix[: len(MAGIC)] != MAGIC:
        return False
    return prefix[6:7] == b"!" or all(_is_digit(byte) for byte in prefix[2:6])


class HeaderCutShortError(ValueError, OSError):
    """A header cut short: a ValueError as the header's other faults are,
    and an OSError as Pillow's truncated images are, so that
    ImageFile.Parser, which takes an OSError on opening to mean that more
    data is to come, waits for the rest of the header."""


def _digit_value(header, offset, name):
    byte = header[offset]
    if not _is_digit(byte):
        raise ValueError(
            f"bad YZ {name} digit 0x{byte:02X} at offset {offset} "
            f"(digits run from 0x{DIGIT_ZERO:02X} to 0x{DIGIT_HIGHEST:02X})"
        )
    return byte - DIGIT_ZERO


def _dimension_at(header, offset, name):
    high = _digit_value(header, offset, name)
    low = _digit_value(header, offset + 1, name)
    return (high << DIGIT_BITS) + low


def _digit(value):
    return bytes([DIGIT_ZERO + value])


def _dimension_digits(value):
    return _digit(value >> DIGIT_BITS) + _digit(value & ((1 << DIGIT_BITS) - 1))


class YzImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "YZ bitmap"

    def __init__(self, fp=None, filename=None):
        self._empty_size = None
        super().__init__(fp, filename)
        if self._empty_size is not None:
            # ImageFile takes a size with a zero in it for a failed _open;
            # a YZ bitmap may have one (its file is the header alone), so
            # the real size comes back here with its empty image loaded.
            self._size = self._empty_size
            self.im = Image.core.new(self.mode, self._size)

    def _open(self):
        header = self.fp.read(HEADER_SIZE)
        if not _accept(header):
            raise SyntaxError("not a YZ bitmap")
        if len(header) < HEADER_SIZE:
            raise HeaderCutShortError(
                f"premature end of file in the YZ header ({len(header)} of {HEADER_SIZE} bytes)"
            )
        width = _dimension_at(header, 2, "width")
        height = _dimension_at(header, 4, "height")
        depth = _digit_value(header, 6, "depth")
        if depth != DEPTH_ONE_BIT:
            raise ValueError(f"unsupported YZ depth {depth}: only depth 1, one bit a pixel, is read")

        self.mode = "1"
        if width == 0 or height == 0:
            self._empty_size = (width, height)
            self._size = (1, 1)  # until __init__ puts the real size back
            self.tile = []
        else:
            self._size = (width, height)
            self.tile = [("raw", (0, 0, width, height), HEADER_SIZE, (RAW_MODE, 0, 1))]

    def load(self):
        if self.tile and self.fp is not None:
            self._load_short_body()
        if not self.tile and self.fp is not None:
            # An empty image, or a short body loaded: ImageFile.load closes
            # the file only after decoding a tile, so it is closed here as
            # it would be there.
            if self._exclusive_fp and self._close_exclusive_fp_after_loading:
                self.fp.close()
            self.fp = None
        return super().load()

    def _load_short_body(self):
        """If the body is shorter than the header promises, fails naming the
        row where it ends, as pbmtoyz's programs do, or, with
        ImageFile.LOAD_TRUNCATED_IMAGES, loads the bytes there are and takes
        the missing ones as zero: white pixels."""
        width, height = self.size
        row_bytes = (width + 7) // 8
        wanted = row_bytes * height
        self.fp.seek(0, io.SEEK_END)
        there = max(self.fp.tell() - HEADER_SIZE, 0)
        if there >= wanted:
            return
        if not ImageFile.LOAD_TRUNCATED_IMAGES:
            raise OSError(
                f"image file is truncated: premature end of file in row {there // row_bytes + 1} of {height}"
            )
        self.fp.seek(HEADER_SIZE)
        body = self.fp.read(there).ljust(wanted, b"\0")
        self.load_prepare()
        self.frombytes(body, "raw", (RAW_MODE, 0, 1))
        self.tile = []


def _save(im, fp, filename):
    if im.mode != "1":
        raise OSError(
            f'cannot write mode {im.mode} as YZ: a YZ bitmap holds mode "1" images only; '
            'convert the image first, e.g. im.convert("1")'
        )
    width, height = im.size
    if width > MAX_DIMENSION or height > MAX_DIMENSION:
        raise ValueError(
            f"cannot write a {width}x{height} image as YZ: width and height must be at most "
            f"{MAX_DIMENSION}, the most the header's two 6-bit digits hold"
        )
    fp.write(MAGIC + _dimension_digits(width) + _dimension_digits(height) + _digit(DEPTH_ONE_BIT) + LAST_HEADER_BYTE)
    # Pillow's encoders take no empty image; its body is empty anyway.
    if width and height:
        ImageFile._save(im, fp, [("raw", (0, 0, width, height), 0, (RAW_MODE, 0, 1))])


Image.register_open(FORMAT, YzImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_extension(FORMAT, EXTENSION)
Image.register_mime(FORMAT, MIME_TYPE)
