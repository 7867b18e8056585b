#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end runs of yztopbm: its operands, options, --help and --version,
files it cannot read, and a failed write:

    PYTHONPATH=tests/support python3 tests/programs/yztopbm_command_line_test.py \
        PATH_TO_YZTOPBM [--emulator=WORD;...]
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

import programs

YZTOPBM = None


def run(program, args, stdin=b"", **kwargs):
    return subprocess.run(programs.command(program, *args), input=stdin, capture_output=True, timeout=30, **kwargs)


class Yztopbm(unittest.TestCase):
    def assert_fails(self, result, status, message):
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertEqual(result.stderr.decode(), message + "\n")

    def test_pad_bits_of_the_input_are_cleared_and_trailing_bytes_left_alone(self):
        result = run(YZTOPBM, [], b"yz ) !! \xff\xff" + b"trailing bytes")
        self.assertEqual((result.returncode, result.stdout), (0, b"P4\n9 1\n\xff\x80"))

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
                         rf"^yztopbm \(pbmtoyz\) {re.escape(programs.project_version())}\n"
                         r"Copyright \(C\) \d{4} the pbmtoyz developers\n")

    def test_write_failure_is_reported(self):
        if reason := programs.why_no_full_device():
            self.skipTest(reason)
        # The image, and the answers to --help and --version.
        for args, stdin in (([], b"yz ! !! \x80"), (["--help"], b""), (["-h"], b""), (["--version"], b"")):
            with self.subTest(args=args), open("/dev/full", "wb") as full:
                result = subprocess.run(programs.command(YZTOPBM, *args), input=stdin, stdout=full,
                                        stderr=subprocess.PIPE, timeout=30)
                self.assert_fails(result, 1, "yztopbm: error writing standard output: No space left on device")


if __name__ == "__main__":
    programs.take_emulator_option()
    YZTOPBM = os.path.abspath(sys.argv.pop(1))
    programs.main()
