#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Installs the build into a temporary prefix and runs what was installed:

    PYTHONPATH=tests/support python3 tests/install/installed_programs_test.py \
        BUILD_DIR SAMPLE_PBM PBMTOYZ YZTOPBM MANUAL... [--emulator=WORD;...]

PBMTOYZ, YZTOPBM and each MANUAL are where the build installs them under
the prefix: bin/pbmtoyz and share/man/man1/pbmtoyz.1.gz, or bin/pbmtoyz.exe
and share/doc/pbmtoyz/pbmtoyz.1.html on Windows.
"""
import os
import subprocess
import sys
import tempfile
import unittest

import programs

BUILD = None
SAMPLE = None
PROGRAMS = []
MANUALS = []


class Install(unittest.TestCase):
    def test_installed_programs_and_pages(self):
        with tempfile.TemporaryDirectory() as prefix:
            # A DESTDIR in the environment (a packager's) would put it elsewhere.
            environment = {name: value for name, value in os.environ.items() if name != "DESTDIR"}
            subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True, capture_output=True,
                           env=environment)
            for page in MANUALS:
                self.assertTrue(os.path.isfile(os.path.join(prefix, page)), page)
            pbmtoyz, yztopbm = (os.path.join(prefix, program) for program in PROGRAMS)
            yz = subprocess.run(programs.command(pbmtoyz, SAMPLE), capture_output=True, check=True).stdout
            self.assertEqual(yz[:8], b"yz H ,! ")
            pbm = subprocess.run(programs.command(yztopbm), input=yz, capture_output=True, check=True).stdout
            again = subprocess.run(programs.command(pbmtoyz), input=pbm, capture_output=True, check=True).stdout
            self.assertEqual(again, yz)


if __name__ == "__main__":
    programs.take_emulator_option()
    BUILD = os.path.abspath(sys.argv.pop(1))
    SAMPLE = os.path.abspath(sys.argv.pop(1))
    PROGRAMS = [sys.argv.pop(1), sys.argv.pop(1)]
    while len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        MANUALS.append(sys.argv.pop(1))
    programs.main()
