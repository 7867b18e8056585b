#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Images through both programs and back, raw and plain, on widths and
heights on and off a byte boundary:

    PYTHONPATH=tests/support python3 tests/programs/round_trip_test.py \
        PATH_TO_PBMTOYZ PATH_TO_YZTOPBM [--emulator=WORD;...]
"""
import os
import subprocess
import sys
import unittest

import programs
from pbm_images import plain_pbm, random_image, raw_pbm, yz_bitmap

PBMTOYZ = None
YZTOPBM = None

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


if __name__ == "__main__":
    programs.take_emulator_option()
    PBMTOYZ = os.path.abspath(sys.argv.pop(1))
    YZTOPBM = os.path.abspath(sys.argv.pop(1))
    programs.main()
