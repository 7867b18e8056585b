#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the one-machine batch conversion command of doc/many-files.md on a small tree:

    PYTHONPATH=tests/support python3 tests/docs/many_files_one_machine_test.py \
        MANY_FILES_MD PROGRAM_DIRECTORY [--emulator=WORD;...]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import programs
from pbm_images import plain_pbm, random_image, raw_pbm, yz_bitmap

DOCUMENT = None
PROGRAMS = None


def documented_command():
    """The first shell block under the document's "One machine" heading."""
    with open(DOCUMENT, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## One machine\n", 1)[1]
    return re.search(r"```sh\n(.*?)```", section, re.S).group(1)


class Batch(unittest.TestCase):
    def test_the_documented_command_converts_the_good_files_and_names_the_bad(self):
        if shutil.which("xargs") is None or shutil.which("find") is None:
            self.skipTest("needs find and xargs")
        if programs.emulator_name():
            self.skipTest("the documented command runs pbmtoyz by name, which a cross build's program is not")
        rows = random_image(21, 4, seed=12)
        good = {"scans/a.pbm": raw_pbm(rows, 21), "scans/deep/b c.pbm": plain_pbm(rows, 21),
                "scans/deep/new\nline.pbm": raw_pbm(rows, 21)}
        bad = {"scans/broken.pbm": b"P4\n21 4\n\x00", "scans/deep/photo.pbm": b"P5 1 1 255\n\x00"}
        with tempfile.TemporaryDirectory() as top:
            for name, data in {**good, **bad}.items():
                os.makedirs(os.path.dirname(os.path.join(top, name)), exist_ok=True)
                with open(os.path.join(top, name), "wb") as f:
                    f.write(data)
            environment = dict(os.environ, PATH=PROGRAMS + os.pathsep + os.environ["PATH"])
            result = subprocess.run(["sh", "-c", documented_command()], cwd=top, env=environment,
                                    capture_output=True, timeout=60)
            self.assertEqual(result.returncode, 123, result.stderr)
            for name in good:
                with open(os.path.join(top, name[: -len(".pbm")] + ".yz"), "rb") as f:
                    self.assertEqual(f.read(), yz_bitmap(rows, 21), name)
            for name in bad:
                self.assertFalse(os.path.exists(os.path.join(top, name[: -len(".pbm")] + ".yz")), name)
            # The PGM's message goes on with how to convert it; the two
            # messages are whole, each from one process.
            messages = result.stderr.decode()
            self.assertIn("pbmtoyz: scans/broken.pbm: premature end of file in row 1 of 4\n", messages)
            self.assertIn("pbmtoyz: scans/deep/photo.pbm: not a PBM image (it is a PGM graymap, magic P5)\n"
                          "To convert it, make a PBM of it first, for instance with Pillow:\n", messages)
            self.assertEqual(len(messages.splitlines()), 4, messages)


if __name__ == "__main__":
    programs.take_emulator_option()
    DOCUMENT = os.path.abspath(sys.argv.pop(1))
    PROGRAMS = os.path.abspath(sys.argv.pop(1))
    programs.main()
