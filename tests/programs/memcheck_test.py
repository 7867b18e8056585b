#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A few runs of the built binary under valgrind's memcheck, each of which
must end with its usual status and without a memory error or leak.

    PYTHONPATH=tests/support python3 tests/programs/memcheck_test.py \
        PATH_TO_PBMTOYZ SAMPLE_PBM [--emulator=WORD;...]
"""
import os
import subprocess
import sys
import tempfile
import unittest

import programs
from pbm_images import plain_pbm, random_image, raw_pbm

PROGRAM = None
SAMPLE = None
MEMCHECK_ERROR = 99


def memcheck(args, stdin=b""):
    command = ["valgrind", "--quiet", "--error-exitcode=%d" % MEMCHECK_ERROR, "--leak-check=full",
               "--errors-for-leak-kinds=definite,indirect", PROGRAM, *args]
    return subprocess.run(command, input=stdin, capture_output=True, timeout=300)


class Memcheck(unittest.TestCase):
    def test_runs_are_clean(self):
        if programs.EMULATOR:
            self.skipTest(f"valgrind runs programs built for this machine, not under {programs.emulator_name()}")
        rows = random_image(1000, 40, seed=4)
        cases = [
            ("sample file", [SAMPLE], b"", 0),
            ("wide raw image on standard input", [], raw_pbm(rows, 1000, pad_bit=1), 0),
            ("wide plain image on standard input", [], plain_pbm(rows, 1000), 0),
            ("raster cut short", [], raw_pbm(rows, 1000)[:-300], 1),
            ("bad header", [], b"P1 0x10 2\n", 1),
            ("too wide", [], b"P4 4096 1\n", 1),
            ("missing file", [os.path.join(tempfile.gettempdir(), "no-such-file.pbm")], b"", 1),
            ("two operands", ["a", "b"], b"", 2),
            ("help", ["--help"], b"", 0),
        ]
        for name, args, stdin, status in cases:
            with self.subTest(name):
                result = memcheck(args, stdin)
                self.assertEqual(result.returncode, status, result.stderr.decode(errors="replace"))


if __name__ == "__main__":
    programs.take_emulator_option()
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    SAMPLE = os.path.abspath(sys.argv.pop(1))
    programs.main()
