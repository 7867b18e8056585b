#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What each program says about each kind of bad input, as the user sees it:
the whole of standard error and the exit status, for an input on standard
input. One table a program, a case a message:

    PYTHONPATH=tests/support python3 tests/programs/messages_test.py \
        PATH_TO_PBMTOYZ PATH_TO_YZTOPBM [--emulator=WORD;...]

A new message of either reader gets a case here, and a line in the
DIAGNOSTICS of the program's manual page.
"""
import os
import subprocess
import sys
import unittest

import programs

PBMTOYZ = None
YZTOPBM = None

# What follows a message that names a kind of image Pillow makes a PBM of.
PBMTOYZ_PILLOW_HINT = ("\nTo convert it, make a PBM of it first, for instance with Pillow:\n"
                       "  python3 -c 'import sys, PIL.Image; PIL.Image.open(sys.argv[1]).convert(\"1\")"
                       ".save(sys.stdout.buffer, \"PPM\")' IMAGE | pbmtoyz")
YZTOPBM_PILLOW_HINT = ("\nPillow makes a PBM of it without yztopbm, for instance:\n"
                       "  python3 -c 'import sys, PIL.Image; PIL.Image.open(sys.argv[1]).convert(\"1\")"
                       ".save(sys.stdout.buffer, \"PPM\")' IMAGE > image.pbm")

# (name, input, what follows "pbmtoyz: standard input: ")
PBM_MESSAGES = [
    ("empty", b"", "not a PBM image: the file is empty"),
    ("text", b"hello", "not a PBM image: no P1 or P4 magic number at the start (found 'h', 'e')"),
    ("lone_p", b"P", "not a PBM image: no P1 or P4 magic number at the start (found 'P', end of file)"),
    ("binary", b"\x01\x80zz", "not a PBM image: no P1 or P4 magic number at the start (found byte 0x01, byte 0x80)"),
    ("byte_order_mark", b"\xef\xbb\xbfP1 1 1 1", "not a PBM image: a UTF-8 byte-order mark precedes the magic number"),
    ("png", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "not a PBM image (it is a PNG image)" + PBMTOYZ_PILLOW_HINT),
    ("gif", b"GIF89a\x01\0\x01\0", "not a PBM image (it is a GIF image)" + PBMTOYZ_PILLOW_HINT),
    ("jpeg", b"\xff\xd8\xff\xe0\0\x10JFIF", "not a PBM image (it is a JPEG image)" + PBMTOYZ_PILLOW_HINT),
    ("tiff_little_endian", b"II*\0\x08\0\0\0", "not a PBM image (it is a TIFF image)" + PBMTOYZ_PILLOW_HINT),
    ("tiff_big_endian", b"MM\0*\0\0\0\x08", "not a PBM image (it is a TIFF image)" + PBMTOYZ_PILLOW_HINT),
    ("bmp", b"BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0",
     "not a PBM image (it is a BMP image)" + PBMTOYZ_PILLOW_HINT),
    ("bmp_core_header", b"BM\x1e\0\0\0\0\0\0\0\x1a\0\0\0\x0c\0\0\0",
     "not a PBM image (it is a BMP image)" + PBMTOYZ_PILLOW_HINT),
    # Only a whole signature names a kind: these merely begin like one.
    ("bm_text", b"BMW notes\n", "not a PBM image: no P1 or P4 magic number at the start (found 'B', 'M')"),
    ("bmp_cut_short", b"BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0",
     "not a PBM image: no P1 or P4 magic number at the start (found 'B', 'M')"),
    ("p5_word", b"P5x", "not a PBM image: no P1 or P4 magic number at the start (found 'P', '5')"),
    ("png_cut_short", b"\x89PNG\r\n", "not a PBM image: no P1 or P4 magic number at the start (found byte 0x89, 'P')"),
    ("yz_text", b"yz is short for", "not a PBM image: no P1 or P4 magic number at the start (found 'y', 'z')"),
    ("byte_order_mark_before_p5", b"\xef\xbb\xbfP5 1 1 255\n\0",
     "not a PBM image: no P1 or P4 magic number at the start (found byte 0xEF, byte 0xBB)"),
    ("byte_order_mark_before_text", b"\xef\xbb\xbfPNG",
     "not a PBM image: no P1 or P4 magic number at the start (found byte 0xEF, byte 0xBB)"),
    ("yz_bitmap", b"yz ! !! \x80", "not a PBM image (it is a YZ bitmap: use yztopbm to read it)"),
    ("plain_pgm", b"P2 1 1 255 0", "not a PBM image (it is a PGM graymap, magic P2)" + PBMTOYZ_PILLOW_HINT),
    ("plain_ppm", b"P3 1 1 255 0 0 0", "not a PBM image (it is a PPM pixmap, magic P3)" + PBMTOYZ_PILLOW_HINT),
    ("raw_pgm", b"P5 1 1 255\n\x00", "not a PBM image (it is a PGM graymap, magic P5)" + PBMTOYZ_PILLOW_HINT),
    ("raw_ppm", b"P6 1 1 255\n\x00", "not a PBM image (it is a PPM pixmap, magic P6)" + PBMTOYZ_PILLOW_HINT),
    ("pam", b"P7\nWIDTH 1\n", "not a PBM image (it is a PAM image, magic P7)"),
    ("magic_run_on", b"P1x 1 1", "not a PBM image: 'x' follows the magic number"),
    ("magic_alone", b"P1", "premature end of file in the header: no width"),
    ("no_width", b"P1\n# only a comment\n", "premature end of file in the header: no width"),
    ("no_height", b"P1 3", "premature end of file in the header: no height"),
    ("no_height_after_space", b"P4 3 ", "premature end of file in the header: no height"),
    ("negative_width", b"P1 -3 2", "width is missing: found '-' where a decimal number should be"),
    ("signed_height", b"P1 3 +2", "height is missing: found '+' where a decimal number should be"),
    ("hex_width", b"P1 0x10 2", "width is not a decimal number: found 'x' after 0"),
    ("width_2_to_the_31", b"P1 2147483648 1", "width is too large: more than 2147483647"),
    ("height_10_to_the_20", b"P1 1 100000000000000000000", "height is too large: more than 2147483647"),
    # 2^64 + 5: digits that would wrap a 64-bit number round to 5.
    ("width_2_to_the_64_plus_5", b"P1 18446744073709551621 1 10101", "width is too large: more than 2147483647"),
    ("plain_short_raster", b"P1 3 2\n1 0 1\n0 1", "premature end of file in row 2 of 2"),
    ("plain_bad_digit", b"P1 3 2\n1 0 2", "'2' in row 1 of 2 where 0 or 1 should be"),
    ("plain_comment_swallows_the_rest", b"P1 3 2\n101\n0#1 0", "premature end of file in row 2 of 2"),
    ("plain_control_byte", b"P1 2 1\n1\x01", "byte 0x01 in row 1 of 1 where 0 or 1 should be"),
    ("raw_no_raster", b"P4 8 1", "premature end of file in row 1 of 1"),
    ("raw_short_raster", b"P4 8 2\n\xff", "premature end of file in row 2 of 2"),
    ("raw_missing_last_partial_byte", b"P4 9 1\n\xff", "premature end of file in row 1 of 1"),
    ("raw_comment_without_delimiter", b"P4 8 1#c\nX", "found 'X' where white space should end the header"),
]

# (name, input, what follows "yztopbm: standard input: ")
YZ_MESSAGES = [
    ("empty", b"", "not a YZ bitmap: the file is empty"),
    ("pbm_image", b"P4\n1 1\n\x80", "not a YZ bitmap (it is a PBM image: use pbmtoyz to read it)"),
    ("gif", b"GIF87a\x01\x00", "not a YZ bitmap (it is a GIF image)" + YZTOPBM_PILLOW_HINT),
    ("png", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "not a YZ bitmap (it is a PNG image)" + YZTOPBM_PILLOW_HINT),
    ("bmp", b"BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0", "not a YZ bitmap (it is a BMP image)" + YZTOPBM_PILLOW_HINT),
    # Only a whole signature names a kind.
    ("bm_text", b"BMW notes\n", "not a YZ bitmap: no \"yz\" magic number at the start (found 'B', 'M')"),
    ("p4_word", b"P4x", "not a YZ bitmap: no \"yz\" magic number at the start (found 'P', '4')"),
    ("capital_z", b"yZ ! !! \x80", "not a YZ bitmap: no \"yz\" magic number at the start (found 'y', 'Z')"),
    ("short_header", b"yz ! !", "premature end of file in the header"),
    ("width_digit_below_the_range", b"yz\x1f! !! \x80", "bad width digit 0x1F at offset 2 (digits run from 0x20 to 0x5F)"),
    ("width_digit_above_the_range", b"yz `" + b" !! \x80", "bad width digit 0x60 at offset 3 (digits run from 0x20 to 0x5F)"),
    ("height_digit", b"yz ! \x7f! \x80", "bad height digit 0x7F at offset 5 (digits run from 0x20 to 0x5F)"),
    ("depth_2", b'yz ! !" \x80', "unsupported depth 2: only depth 1, one bit a pixel, is read"),
    ("depth_0", b"yz ! !  \x80", "unsupported depth 0: only depth 1, one bit a pixel, is read"),
    ("depth_digit", b"yz ! !\x80 \x80", "bad depth digit 0x80 at offset 6 (digits run from 0x20 to 0x5F)"),
    ("short_body", b"yz 0 (! " + b"\xff" * 13, "premature end of file in row 7 of 8"),
]


class Messages(unittest.TestCase):
    def assert_messages(self, program, name, cases):
        for case, data, message in cases:
            with self.subTest(case):
                result = subprocess.run(programs.command(program), input=data, capture_output=True, timeout=30)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.decode(), f"{name}: standard input: {message}\n")

    def test_pbmtoyz(self):
        self.assert_messages(PBMTOYZ, "pbmtoyz", PBM_MESSAGES)

    def test_yztopbm(self):
        self.assert_messages(YZTOPBM, "yztopbm", YZ_MESSAGES)


if __name__ == "__main__":
    programs.take_emulator_option()
    PBMTOYZ = os.path.abspath(sys.argv.pop(1))
    YZTOPBM = os.path.abspath(sys.argv.pop(1))
    programs.main()
