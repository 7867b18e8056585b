#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""File names of every kind, through both programs and into their messages:

    PYTHONPATH=tests/support python3 tests/programs/file_names_test.py \
        PATH_TO_PBMTOYZ PATH_TO_YZTOPBM [--emulator=WORD;...]

On Windows a name reaches the program as UTF-16, which the C runtime's main
would have narrowed to the ANSI code page (cp1252 under wine): the names
here are outside it, two bytes in UTF-8 though inside it, or changed by it
into a quote; one path is longer than MAX_PATH.
"""
import os
import subprocess
import sys
import tempfile
import unittest

import programs
from pbm_images import random_image, raw_pbm, yz_bitmap

PBMTOYZ = None
YZTOPBM = None

NAMES = [
    "漢字.pbm",  # outside every Western code page
    "😀.pbm",  # outside the Basic Multilingual Plane: two UTF-16 units
    "café.pbm",  # in cp1252, but two bytes in UTF-8
    "x＂ y.pbm",  # a FULLWIDTH QUOTATION MARK, which cp1252's best fit turns into '"'
    os.path.join("d" * 120, "e" * 120, "long.pbm"),  # with the temporary directory, past MAX_PATH (260)
]


def run(program, *args):
    return subprocess.run(programs.command(program, *args), capture_output=True, timeout=30)


class FileNames(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)

    def path(self, name, data=None):
        path = os.path.join(self.directory.name, name)
        if data is not None:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        return path

    def assert_fails(self, result, message):
        self.assertEqual((result.returncode, result.stdout), (1, b""), result.stderr)
        # A message is UTF-8 on a pipe, whatever the system's code page.
        self.assertEqual(result.stderr, (message + "\n").encode("utf-8"))

    def test_names_convert_there_and_back_and_are_named_in_messages(self):
        for i, name in enumerate(NAMES):
            with self.subTest(name=name):
                rows = random_image(13, 3, seed=i)
                pbm = self.path(name, raw_pbm(rows, 13))
                yz = run(PBMTOYZ, pbm)
                self.assertEqual((yz.returncode, yz.stderr), (0, b""))
                self.assertEqual(yz.stdout, yz_bitmap(rows, 13))
                yz_path = self.path(name[: -len(".pbm")] + ".yz", yz.stdout)
                back = run(YZTOPBM, yz_path)
                self.assertEqual((back.returncode, back.stderr), (0, b""))
                self.assertEqual(back.stdout, raw_pbm(rows, 13))

                self.assert_fails(run(PBMTOYZ, yz_path),
                                  f"pbmtoyz: {yz_path}: not a PBM image (it is a YZ bitmap: use yztopbm to read it)")
                missing = self.path("missing " + os.path.basename(name))
                self.assert_fails(run(YZTOPBM, missing), f"yztopbm: {missing}: cannot open: No such file or directory")

    def test_bytes_that_are_not_utf8_name_a_file_on_posix(self):
        if programs.under_wine():
            self.skipTest("Windows names are UTF-16: every name the programs get is UTF-8")
        path = os.path.join(os.fsencode(self.directory.name), b"caf\xe9.pbm")
        with open(path, "wb") as f:
            f.write(b"P1 1 1 1")
        yz = subprocess.run(programs.command(os.fsencode(PBMTOYZ), path), capture_output=True, timeout=30)
        self.assertEqual((yz.returncode, yz.stdout), (0, yz_bitmap([[1]], 1)))
        os.remove(path)
        failed = subprocess.run(programs.command(os.fsencode(PBMTOYZ), path), capture_output=True, timeout=30)
        self.assertEqual(failed.stderr, b"pbmtoyz: " + path + b": cannot open: No such file or directory\n")


if __name__ == "__main__":
    programs.take_emulator_option()
    PBMTOYZ = os.path.abspath(sys.argv.pop(1))
    YZTOPBM = os.path.abspath(sys.argv.pop(1))
    programs.main()
