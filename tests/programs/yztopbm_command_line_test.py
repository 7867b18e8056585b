#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end runs of yztopbm, alone and with pbmtoyz:

    PYTHONPATH=tests/support python3 tests/programs/yztopbm_command_line_test.py \
        PATH_TO_PBMTOYZ PATH_TO_YZTOPBM [--emulator=WORD;...]
"""
import os
import subprocess
import sys
import tempfile
import unittest

import programs
from pbm_images import plain_pbm, random_image, raw_pbm, yz_bitmap

PBMTOYZ = None
YZTOPBM = None

# What follows a message that names a kind of image Pillow makes a PBM of.
PILLOW_HINT = ("\nPillow makes a PBM of it without yztopbm, for instance:\n"
               "  python3 -c 'import sys, PIL.Image; PIL.Image.open(sys.argv[1]).convert(\"1\")"
               ".save(sys.stdout.buffer, \"PPM\")' IMAGE > image.pbm")

SIZES = [(0, 0), (0, 3), (3, 0), (1, 1), (7, 2), (8, 3), (9, 1), (16, 2), (63, 5), (64, 1), (65, 4),
         (70, 2), (71, 3), (140, 2), (200, 7), (1000, 3), (4095, 2)]


def run(program, args, stdin=b"", **kwargs):
    return subprocess.run(programs.command(program, *args), input=stdin, capture_output=True, timeout=30, **kwargs)


def plain_digits(text):
    """The pixels of a plain PBM that yztopbm wrote, after its header line and dimensions."""
    return b"".join(text.split(b"\n")[2:])


class RoundTrip(unittest.TestCase):
    def test_pbm_to_yz_and_back_gives_the_canonical_raw_pbm(self):
        for width, height in SIZES:
            with self.subTest(width=width, height=height):
                rows = random_image(width, height, seed=width * 1000 + height)
                yz = run(PBMTOYZ, [], plain_pbm(rows, width))
                back = run(YZTOPBM, [], yz.stdout)
                self.assertEqual((yz.returncode, back.returncode, back.stderr), (0, 0, b""))
                self.assertEqual(back.stdout, raw_pbm(rows, width, pad_bit=0))

    def test_yz_to_pbm_and_back_gives_the_same_bytes(self):
        for width, height in SIZES:
            for plain in (False, True):
                with self.subTest(width=width, height=height, plain=plain):
                    yz = yz_bitmap(random_image(width, height, seed=width + 7 * height), width)
                    pbm = run(YZTOPBM, ["--plain"] if plain else [], yz)
                    again = run(PBMTOYZ, [], pbm.stdout)
                    self.assertEqual((pbm.returncode, again.returncode, again.stderr), (0, 0, b""))
                    self.assertEqual(again.stdout, yz)

    def test_plain_output_lines_are_at_most_70_characters(self):
        rows = random_image(200, 3, seed=2)
        result = run(YZTOPBM, ["--plain"], yz_bitmap(rows, 200))
        lines = result.stdout.split(b"\n")
        self.assertEqual(lines[:2], [b"P1", b"200 3"])
        self.assertLessEqual(max(len(line) for line in lines), 70)
        self.assertEqual(plain_digits(result.stdout), b"".join(bytes(b"01"[p] for p in row) for row in rows))


class Yztopbm(unittest.TestCase):
    def assert_fails(self, result, status, message):
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertEqual(result.stderr.decode(), message + "\n")

    def test_pad_bits_of_the_input_are_cleared_and_trailing_bytes_left_alone(self):
        result = run(YZTOPBM, [], b"yz ) !! \xff\xff" + b"trailing bytes")
        self.assertEqual((result.returncode, result.stdout), (0, b"P4\n9 1\n\xff\x80"))

    def test_bad_bitmaps(self):
        cases = [
            (b"", "not a YZ bitmap: the file is empty"),
            (b"P4\n1 1\n\x80", "not a YZ bitmap (it is a PBM image: use pbmtoyz to read it)"),
            (b"GIF87a\x01\x00", "not a YZ bitmap (it is a GIF image)" + PILLOW_HINT),
            (b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "not a YZ bitmap (it is a PNG image)" + PILLOW_HINT),
            (b"BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0", "not a YZ bitmap (it is a BMP image)" + PILLOW_HINT),
            # Only a whole signature names a kind.
            (b"BMW notes\n", "not a YZ bitmap: no \"yz\" magic number at the start (found 'B', 'M')"),
            (b"P4x", "not a YZ bitmap: no \"yz\" magic number at the start (found 'P', '4')"),
            (b"yZ ! !! \x80", "not a YZ bitmap: no \"yz\" magic number at the start (found 'y', 'Z')"),
            (b"yz ! !", "premature end of file in the header"),
            (b"yz\x1f! !! \x80", "bad width digit 0x1F at offset 2 (digits run from 0x20 to 0x5F)"),
            (b"yz `" + b" !! \x80", "bad width digit 0x60 at offset 3 (digits run from 0x20 to 0x5F)"),
            (b"yz ! \x7f! \x80", "bad height digit 0x7F at offset 5 (digits run from 0x20 to 0x5F)"),
            (b'yz ! !" \x80', "unsupported depth 2: only depth 1, one bit a pixel, is read"),
            (b"yz ! !  \x80", "unsupported depth 0: only depth 1, one bit a pixel, is read"),
            (b"yz ! !\x80 \x80", "bad depth digit 0x80 at offset 6 (digits run from 0x20 to 0x5F)"),
            (b"yz 0 (! " + b"\xff" * 13, "premature end of file in row 7 of 8"),
        ]
        for data, message in cases:
            with self.subTest(message=message):
                self.assert_fails(run(YZTOPBM, [], data), 1, f"yztopbm: standard input: {message}")

    def test_byte_seven_is_not_judged(self):
        self.assertEqual(run(YZTOPBM, [], b"yz ! !!_\x80").stdout, b"P4\n1 1\n\x80")

    def test_command_line(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "-x.yz")
            with open(path, "wb") as f:
                f.write(b"yz ! !! \x80")
            self.assertEqual(run(YZTOPBM, ["--", "-x.yz"], cwd=directory).stdout, b"P4\n1 1\n\x80")
            self.assertEqual(run(YZTOPBM, ["-"], b"yz ! !! \x80").stdout, b"P4\n1 1\n\x80")
            missing = os.path.join(directory, "missing.yz")
            self.assert_fails(run(YZTOPBM, [missing]), 1, f"yztopbm: {missing}: cannot open: No such file or directory")
            self.assert_fails(run(YZTOPBM, [directory]), 1, f"yztopbm: {directory}: cannot read: Is a directory")
        self.assert_fails(run(YZTOPBM, ["a", "b"]), 2, "yztopbm: extra operand 'b'\nusage: yztopbm [--plain] [yzfile]\nTry 'yztopbm --help' for more information.")
        self.assert_fails(run(YZTOPBM, ["-p"]), 2, "yztopbm: unknown option '-p'\nusage: yztopbm [--plain] [yzfile]\nTry 'yztopbm --help' for more information.")
        for option in ("--help", "-h"):
            help_ = run(YZTOPBM, [option])
            self.assertEqual(help_.returncode, 0)
            self.assertTrue(help_.stdout.startswith(b"usage: yztopbm [--plain] [yzfile]\n"))
            for words in (b"  yztopbm --plain scan.yz | less\n", b"--plain", b"at most 4095 pixels", b"yztopbm(1)"):
                self.assertIn(words, help_.stdout)
        self.assertRegex(run(YZTOPBM, ["--version"]).stdout.decode(),
                         r"^yztopbm \(pbmtoyz\) \d+\.\d+\.\d+\nCopyright \(C\) \d{4} the pbmtoyz developers\n")

    def test_write_failure_is_reported(self):
        if reason := programs.why_no_full_device():
            self.skipTest(reason)
        with open("/dev/full", "wb") as full:
            result = subprocess.run(programs.command(YZTOPBM), input=b"yz ! !! \x80", stdout=full,
                                    stderr=subprocess.PIPE, timeout=30)
        self.assert_fails(result, 1, "yztopbm: error writing standard output: No space left on device")


if __name__ == "__main__":
    programs.take_emulator_option()
    PBMTOYZ = os.path.abspath(sys.argv.pop(1))
    YZTOPBM = os.path.abspath(sys.argv.pop(1))
    programs.main()
