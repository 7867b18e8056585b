#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end runs of the built pbmtoyz binary:

    python3 command_line_test.py PATH_TO_PBMTOYZ [--emulator=WORD;...]
"""
import os
import subprocess
import sys
import tempfile
import unittest

import programs
from pbm_images import plain_pbm, random_image, raw_pbm, yz_bitmap

PROGRAM = None


def run(args, stdin=b"", **kwargs):
    return subprocess.run(programs.command(PROGRAM, *args), input=stdin, capture_output=True, timeout=30, **kwargs)


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)

    def file(self, name, data):
        path = os.path.join(self.directory.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def assert_fails(self, result, status, message):
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode(), message + "\n")

    def test_operand_standard_input_and_dash_give_the_same_bytes(self):
        rows = random_image(37, 5, seed=1)
        image = raw_pbm(rows, 37)
        path = self.file("image.pbm", image)
        expected = yz_bitmap(rows, 37)
        for args, stdin in (([path], b""), ([], image), (["-"], image), (["--", path], b"")):
            with self.subTest(args=args):
                result = run(args, stdin)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, expected)

    def test_bytes_a_text_mode_stream_would_translate_pass_untouched(self):
        # LF, CR, the DOS end-of-file mark 0x1A and NUL: text-mode streams
        # (Windows) turn LF into CR LF on output, CR LF into LF and 0x1A into
        # the end on input.
        raster = bytes([0x0A, 0x0D, 0x1A, 0x00, 0x0D, 0x0A, 0x1A, 0x1A]) * 50
        image = b"P4\n64 50\n" + raster
        expected = b"yz!  R! " + raster
        path = self.file("translated.pbm", image)
        for args, stdin in (([path], b""), ([], image)):
            with self.subTest(args=args):
                result = run(args, stdin)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, expected)

    def test_plain_and_raw_give_the_same_bytes_of_the_expected_size(self):
        for width, height in ((1, 1), (8, 2), (9, 3), (70, 4), (4095, 2), (0, 3), (5, 0)):
            with self.subTest(width=width, height=height):
                rows = random_image(width, height, seed=width * 31 + height)
                plain = run([], plain_pbm(rows, width))
                raw = run([], raw_pbm(rows, width, pad_bit=1))
                self.assertEqual((plain.returncode, raw.returncode), (0, 0))
                self.assertEqual(plain.stdout, raw.stdout)
                self.assertEqual(plain.stdout, yz_bitmap(rows, width))
                self.assertEqual(len(plain.stdout), 8 + height * ((width + 7) // 8))

    def test_file_whose_name_looks_like_an_option(self):
        path = self.file("-x.pbm", b"P1 1 1 1")
        result = run(["--", "-x.pbm"], cwd=self.directory.name)
        self.assertEqual((result.returncode, result.stdout), (0, b"yz ! !! \x80"))

    def test_usage(self):
        cases = [
            (["a.pbm", "b.pbm"], "pbmtoyz: extra operand 'b.pbm'\nusage: pbmtoyz [pbmfile]"),
            (["-", "-"], "pbmtoyz: extra operand '-'\nusage: pbmtoyz [pbmfile]"),
            (["-x"], "pbmtoyz: unknown option '-x'\nusage: pbmtoyz [pbmfile]"),
            (["--plain"], "pbmtoyz: unknown option '--plain'\nusage: pbmtoyz [pbmfile]"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_fails(run(args, b"P1 1 1 1"), 2, message)

    def test_help_and_version(self):
        help_ = run(["--help"])
        self.assertEqual((help_.returncode, help_.stderr), (0, b""))
        self.assertTrue(help_.stdout.startswith(b"usage: pbmtoyz [pbmfile]\n"), help_.stdout)
        self.assertIn(b"Exit status", help_.stdout)
        version = run(["--version"])
        self.assertEqual((version.returncode, version.stderr), (0, b""))
        self.assertRegex(version.stdout.decode(), r"^pbmtoyz \d+\.\d+\.\d+\nCopyright \(C\) \d{4} the pbmtoyz developers\n"
                                                  r"License MIT: .*\n(.+\n)+$")

    def test_files_that_cannot_be_read(self):
        missing = os.path.join(self.directory.name, "missing.pbm")
        self.assert_fails(run([missing]), 1, f"pbmtoyz: {missing}: cannot open: No such file or directory")
        self.assert_fails(run([self.directory.name]), 1, f"pbmtoyz: {self.directory.name}: cannot read: Is a directory")
        if reason := programs.why_no_directory_on_standard_input():
            self.skipTest(reason)
        directory = os.open(self.directory.name, os.O_RDONLY)
        self.addCleanup(os.close, directory)
        result = subprocess.run(programs.command(PROGRAM), stdin=directory, capture_output=True, timeout=30)
        self.assert_fails(result, 1, "pbmtoyz: standard input: read error in the header: Is a directory")

    def test_bad_input_is_reported_with_the_file_and_the_row(self):
        cases = [
            (b"P5 1 1 255\n\0", "not a PBM image (it is a PGM graymap, magic P5)"),
            (b"P1 5000 1\n", "width 5000 exceeds 4095, the largest a YZ bitmap can hold"),
            (b"P4 1 100000000000000000000\n", "height is too large: more than 2147483647"),
        ]
        for data, message in cases:
            with self.subTest(message=message):
                path = self.file("scan.pbm", data)
                self.assert_fails(run([path]), 1, f"pbmtoyz: {path}: {message}")

        # A raster that ends early: the header and every complete row before
        # the failure have gone out; the status still says it failed.
        path = self.file("short.pbm", b"P4\n16 40\n" + b"\xff" * 23)
        result = run([path])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), f"pbmtoyz: {path}: premature end of file in row 12 of 40\n")
        self.assertEqual(result.stdout, b"yz 0 H! " + b"\xff" * 22)

    def test_wrong_kinds_of_file_are_named(self):
        cases = [
            ("bom.pbm", b"\xef\xbb\xbfP1\n1 1\n1\n", "not a PBM image: a UTF-8 byte-order mark precedes the magic number"),
            ("photo.png", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "not a PBM image (it is a PNG image)"),
            ("old.yz", b"yz ! !! \x80", "not a PBM image (it is a YZ bitmap: use yztopbm to read it)"),
            ("notes.txt", b"hello", "not a PBM image: no P1 or P4 magic number at the start (found 'h', 'e')"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                path = self.file(name, data)
                self.assert_fails(run([path]), 1, f"pbmtoyz: {path}: {message}")

    def test_names_that_would_break_the_message_line_are_escaped(self):
        if programs.under_wine():
            self.skipTest("Windows file names cannot hold a line break or a TAB")
        path = self.file("two\nlines\t.pbm", b"P5 1 1 255\n\0")
        escaped = '"' + path.replace("\n", "\\n").replace("\t", "\\t") + '"'
        self.assert_fails(run([path]), 1, f"pbmtoyz: {escaped}: not a PBM image (it is a PGM graymap, magic P5)")

    def test_write_failure_is_reported(self):
        if reason := programs.why_no_full_device():
            self.skipTest(reason)
        # A small image leaves through the output stream's buffer, a large raw
        # one in blocks written straight from the read buffer: the same report.
        raw = b"P4\n4095 300\n" + bytes(512 * 300)
        for name, image in [("plain 1 x 1", b"P1 1 1 1"), ("raw 4095 x 300", raw)]:
            with self.subTest(name), open("/dev/full", "wb") as full:
                result = subprocess.run(programs.command(PROGRAM), input=image, stdout=full, stderr=subprocess.PIPE,
                                        timeout=30)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 "pbmtoyz: error writing standard output: No space left on device\n")


if __name__ == "__main__":
    programs.take_emulator_option()
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    programs.main()
