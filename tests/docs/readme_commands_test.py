#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the shell commands of the README's "pbmtoyz" and "yztopbm" sections,
as written, in a folder of their own:

    PYTHONPATH=tests/support python3 tests/docs/readme_commands_test.py \
        README_MD PROGRAM_DIRECTORY --pillow-python=[PYTHON] [--emulator=WORD;...]

The commands name the programs as build/release/pbmtoyz; the folder holds a
build/release that leads to PROGRAM_DIRECTORY. PYTHON, a Python with
Pillow, stands first on PATH as python3; without one (an empty value) the
test is skipped. What the commands read is made here: a scan, a gzipped
page, a PNG; and scanimage, for want of a scanner, is a stand-in that
writes a line-art PBM, as SANE's does.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import programs
from pbm_images import random_image, raw_pbm, yz_bitmap

README = None
PROGRAMS = None
PILLOW_PYTHON = None

SECTIONS = ("pbmtoyz", "yztopbm")


def documented_commands():
    """Each line of the sh blocks of SECTIONS, in order, comments and all."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    commands = []
    for name in SECTIONS:
        section = text.split(f"\n## {name}\n", 1)[1].split("\n## ", 1)[0]
        for block in re.findall(r"```sh\n(.*?)```", section, re.S):
            commands += [line for line in block.splitlines() if line.strip()]
    return commands


class Readme(unittest.TestCase):
    def test_the_pipelines_run_as_written(self):
        if programs.emulator_name():
            self.skipTest("the commands run build/release/pbmtoyz by name, which a cross build's program is not")
        if not PILLOW_PYTHON:
            self.skipTest("no Python with Pillow for the commands that use it")
        rows = random_image(40, 12, seed=31)
        with tempfile.TemporaryDirectory() as top:
            os.makedirs(os.path.join(top, "build"))
            os.symlink(PROGRAMS, os.path.join(top, "build", "release"))
            bin_dir = os.path.join(top, "bin")
            os.makedirs(bin_dir)
            os.symlink(PILLOW_PYTHON, os.path.join(bin_dir, "python3"))
            scanimage = os.path.join(bin_dir, "scanimage")
            with open(scanimage, "w") as f:
                f.write("#!/bin/sh\nexec cat \"$(dirname \"$0\")/scanned.pbm\"\n")
            os.chmod(scanimage, 0o755)
            with open(os.path.join(bin_dir, "scanned.pbm"), "wb") as f:
                f.write(raw_pbm(rows, 40))
            with open(os.path.join(top, "scan.pbm"), "wb") as f:
                f.write(raw_pbm(rows, 40))
            with gzip.open(os.path.join(top, "page.pbm.gz"), "wb") as f:
                f.write(raw_pbm(rows, 40))
            subprocess.run([PILLOW_PYTHON, "-c",
                            "import sys, PIL.Image; PIL.Image.frombytes('1', (40, 12), sys.stdin.buffer.read(), 'raw', '1;I')"
                            ".save('photo.png')"],
                           input=raw_pbm(rows, 40).split(b"\n", 2)[2], cwd=top, check=True)
            environment = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
            for command in documented_commands():
                with self.subTest(command=command):
                    result = subprocess.run(["sh", "-c", command], cwd=top, env=environment, capture_output=True,
                                            timeout=60)
                    self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
            expected = yz_bitmap(rows, 40)
            for name in ("scan.yz", "page.yz", "photo.yz"):
                with open(os.path.join(top, name), "rb") as f:
                    self.assertEqual(f.read(), expected, name)
            # The PNG made from the YZ bitmap holds the same pixels.
            back = subprocess.run([PILLOW_PYTHON, "-c",
                                   "import sys, PIL.Image; sys.stdout.buffer.write(PIL.Image.open('scan.png')"
                                   ".convert('1').tobytes('raw', '1;I'))"],
                                  cwd=top, capture_output=True, check=True).stdout
            self.assertEqual(back, raw_pbm(rows, 40).split(b"\n", 2)[2])

    def test_a_failed_step_leaves_no_empty_file(self):
        # A python3 without Pillow, as a pyenv's can be: the pipeline's
        # first step fails, and the bitmap it would have made is not left
        # behind empty.
        if programs.emulator_name():
            self.skipTest("the commands run build/release/pbmtoyz by name, which a cross build's program is not")
        pipelines = [command for command in documented_commands() if "photo.yz" in command]
        self.assertEqual(len(pipelines), 1, "the README's Pillow pipeline")
        with tempfile.TemporaryDirectory() as top:
            os.makedirs(os.path.join(top, "build"))
            os.symlink(PROGRAMS, os.path.join(top, "build", "release"))
            bin_dir = os.path.join(top, "bin")
            os.makedirs(bin_dir)
            with open(os.path.join(bin_dir, "python3"), "w") as f:
                f.write("#!/bin/sh\necho \"ModuleNotFoundError: No module named 'PIL'\" >&2\nexit 1\n")
            os.chmod(os.path.join(bin_dir, "python3"), 0o755)
            with open(os.path.join(top, "photo.png"), "wb") as f:
                f.write(b"\x89PNG\r\n\x1a\n")
            environment = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
            result = subprocess.run(["sh", "-c", pipelines[0]], cwd=top, env=environment, capture_output=True,
                                    timeout=60)
            stderr = result.stderr.decode(errors="replace")
            self.assertIn("ModuleNotFoundError", stderr)
            self.assertIn("pbmtoyz: standard input: not a PBM image: the file is empty", stderr)
            self.assertFalse(os.path.exists(os.path.join(top, "photo.yz")), "an empty photo.yz was left")


if __name__ == "__main__":
    programs.take_emulator_option()
    README = os.path.abspath(sys.argv.pop(1))
    PROGRAMS = os.path.abspath(sys.argv.pop(1))
    # An option, not an operand: an empty operand would be lost on its way
    # through CMake's lists.
    for argument in list(sys.argv[1:]):
        if argument.startswith("--pillow-python="):
            sys.argv.remove(argument)
            PILLOW_PYTHON = argument[len("--pillow-python="):]
    programs.main()
