#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Installs the build into a temporary prefix and reads the desktop files it
installed as file(1) and shared-mime-info read them:

    PYTHONPATH=tests/support python3 tests/install/desktop_files_test.py BUILD_DIR DATADIR

DATADIR is where the build installs shared data under the prefix (share):
the magic is DATADIR/file/pbmtoyz, the MIME type DATADIR/mime/packages/pbmtoyz.xml.
A test whose tool is missing is skipped and says which.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import programs

BUILD = None
DATADIR = None


def digits(n):
    return bytes([0x20 + (n >> 6), 0x20 + (n & 0x3F)])


def yz(width, height, depth=b"!"):
    return b"yz" + digits(width) + digits(height) + depth + b" " + bytes(((width + 7) // 8) * height)


# Each digit's range at both ends, and high and low digits that differ, so
# that a wrong weight or a wrong line of the table shows.
SIZES = [(10, 3), (0, 0), (1, 1), (63, 64), (64, 63), (4095, 4095), (4032, 1), (1, 4032), (100, 2000)]

# Not YZ bitmaps, though they start as one does.
NOT_YZ = {
    "depth 2": b'yz!#!!" ',
    "upper-case magic": b"yZ!#!!! ",
    "magic alone": b"yz",
}


class DesktopFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.TemporaryDirectory()
        # A DESTDIR in the environment (a packager's) would put it elsewhere.
        environment = {name: value for name, value in os.environ.items() if name != "DESTDIR"}
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix.name], check=True, capture_output=True,
                       env=environment)
        cls.magic = os.path.join(cls.prefix.name, DATADIR, "file", "pbmtoyz")
        cls.mime_xml = os.path.join(cls.prefix.name, DATADIR, "mime", "packages", "pbmtoyz.xml")
        cls.work = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.prefix.cleanup()
        cls.work.cleanup()

    def file_says(self, data, *options):
        path = os.path.join(self.work.name, "image.yz")
        with open(path, "wb") as out:
            out.write(data)
        result = subprocess.run(["file", "--brief", *options, "-m", self.magic, path], capture_output=True,
                                text=True, check=True)
        return result.stdout.strip()

    def test_file_names_the_bitmap_and_its_size(self):
        if shutil.which("file") is None:
            self.skipTest("needs file(1)")
        for width, height in SIZES:
            with self.subTest(width=width, height=height):
                self.assertEqual(self.file_says(yz(width, height)), f"YZ bitmap, {width} x {height}")
        self.assertEqual(self.file_says(yz(10, 3), "--mime-type"), "image/x-yz")
        # A low digit out of range: the magic still names the bitmap, but
        # not that dimension (the height's digits "!#" are 67).
        self.assertEqual(self.file_says(b"yz!\x7f!#! "), "YZ bitmap x 67")
        for name, data in NOT_YZ.items():
            with self.subTest(name):
                self.assertNotIn("YZ bitmap", self.file_says(data))

    def test_mime_description_is_valid_xml(self):
        if shutil.which("xmllint") is None:
            self.skipTest("needs xmllint (libxml2-utils)")
        subprocess.run(["xmllint", "--noout", self.mime_xml], check=True)

    def test_mime_database_takes_the_glob_and_the_magic(self):
        if shutil.which("update-mime-database") is None:
            self.skipTest("needs update-mime-database (shared-mime-info)")
        mime = os.path.join(self.work.name, "mime")
        os.makedirs(os.path.join(mime, "packages"))
        shutil.copy(self.mime_xml, os.path.join(mime, "packages"))
        # It warns on stderr of what it cannot read, and goes on.
        result = subprocess.run(["update-mime-database", "-V", mime], capture_output=True, text=True, check=True)
        self.assertNotIn("rror", result.stderr + result.stdout)
        with open(os.path.join(mime, "globs2")) as globs:
            self.assertIn("50:image/x-yz:*.yz", globs.read().splitlines())
        with open(os.path.join(mime, "magic"), "rb") as magic:
            database = magic.read()
        self.assertIn(b"[50:image/x-yz]\n>0=\x00\x02yz\n1>6=\x00\x01!\n", database)
        with open(os.path.join(mime, "image", "x-yz.xml")) as description:
            self.assertIn("<comment>YZ bitmap</comment>", description.read())


if __name__ == "__main__":
    programs.take_emulator_option()
    BUILD = os.path.abspath(sys.argv.pop(1))
    DATADIR = sys.argv.pop(1)
    programs.main()
