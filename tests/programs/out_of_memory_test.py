#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A row buffer that cannot be had, in both programs:

    PYTHONPATH=tests/support python3 tests/programs/out_of_memory_test.py \
        PATH_TO_PBMTOYZ PATH_TO_YZTOPBM PATH_TO_FAIL_MALLOC [--emulator=WORD;...]

PATH_TO_FAIL_MALLOC is the shared object built from fail_malloc.cpp; preloaded,
it makes malloc refuse one size of request.
"""
import os
import subprocess
import sys
import unittest

import programs
from pbm_images import plain_pbm, random_image, yz_bitmap

PBMTOYZ = None
YZTOPBM = None
FAIL_MALLOC = None


def run_refusing(size, program, args, stdin):
    environment = dict(os.environ, LD_PRELOAD=FAIL_MALLOC, PBMTOYZ_FAILED_MALLOC=str(size))
    # The sanitizers' runtime wants to come first; here it comes second, and
    # serves every request but the refused one.
    environment["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return subprocess.run(programs.command(program, *args), input=stdin, capture_output=True, timeout=30,
                          env=environment)


class OutOfMemory(unittest.TestCase):
    def test_the_message_counts_the_pixels_of_the_row(self):
        if programs.EMULATOR:
            self.skipTest(f"the shared object is not preloaded into a program under {programs.emulator_name()}")
        wide = random_image(4095, 1, seed=3)
        narrow = random_image(7, 2, seed=4)
        cases = [
            # The size refused is that of the row buffer the program asks for:
            # a plain image's (a raw one is written from the read buffer), and
            # yztopbm's for plain output (raw output is written from the
            # read buffer too).
            ("pbmtoyz", PBMTOYZ, [], plain_pbm(wide, 4095), 512, 4095),
            ("pbmtoyz, narrow", PBMTOYZ, [], plain_pbm(narrow, 7), 1, 7),
            ("yztopbm --plain", YZTOPBM, ["--plain"], yz_bitmap(wide, 4095), 4095 + 4095 // 70 + 1, 4095),
        ]
        for name, program, args, data, size, pixels in cases:
            with self.subTest(name):
                result = run_refusing(size, program, args, data)
                self.assertEqual((result.returncode, result.stdout), (1, b""), result.stderr)
                self.assertEqual(result.stderr.decode(), f"{os.path.basename(program)}: standard input: "
                                                         f"out of memory for a row of {pixels} pixels\n")

    def test_raw_output_asks_for_no_row_buffer(self):
        if programs.EMULATOR:
            self.skipTest(f"the shared object is not preloaded into a program under {programs.emulator_name()}")
        wide = random_image(4095, 3, seed=5)
        # 512 bytes: what a row buffer for this width would be.
        result = run_refusing(512, YZTOPBM, [], yz_bitmap(wide, 4095))
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout[:len(b"P4\n4095 3\n")], b"P4\n4095 3\n")
        self.assertEqual(len(result.stdout), len(b"P4\n4095 3\n") + 3 * 512)


if __name__ == "__main__":
    programs.take_emulator_option()
    PBMTOYZ = os.path.abspath(sys.argv.pop(1))
    YZTOPBM = os.path.abspath(sys.argv.pop(1))
    FAIL_MALLOC = os.path.abspath(sys.argv.pop(1))
    programs.main()
