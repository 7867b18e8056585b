#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Installs the build into a temporary prefix and runs what was installed:

    python3 install_test.py BUILD_DIR SAMPLE_PBM [PBMTOYZ_NAME YZTOPBM_NAME] [--emulator=WORD;...]

The names are the programs' file names as built, pbmtoyz.exe on Windows.
"""
import os
import subprocess
import sys
import tempfile
import unittest

import programs

BUILD = None
SAMPLE = None
NAMES = ["pbmtoyz", "yztopbm"]


class Install(unittest.TestCase):
    def test_installed_programs_and_pages(self):
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True)
            for page in ("man1/pbmtoyz.1.gz", "man1/yztopbm.1.gz", "man5/yz.5.gz"):
                self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "man", page)), page)
            pbmtoyz, yztopbm = (os.path.join(prefix, "bin", name) for name in NAMES)
            yz = subprocess.run(programs.command(pbmtoyz, SAMPLE), capture_output=True, check=True).stdout
            self.assertEqual(yz[:8], b"yz H ,! ")
            pbm = subprocess.run(programs.command(yztopbm), input=yz, capture_output=True, check=True).stdout
            again = subprocess.run(programs.command(pbmtoyz), input=pbm, capture_output=True, check=True).stdout
            self.assertEqual(again, yz)


if __name__ == "__main__":
    programs.take_emulator_option()
    BUILD = os.path.abspath(sys.argv.pop(1))
    SAMPLE = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) >= 3 and not sys.argv[1].startswith("-"):
        NAMES = [sys.argv.pop(1), sys.argv.pop(1)]
    programs.main()
