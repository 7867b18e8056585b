#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end runs of the built pbmtoyz binary:

    PYTHONPATH=tests/support python3 tests/programs/pbmtoyz_command_line_test.py \
        PATH_TO_PBMTOYZ [--emulator=WORD;...]
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

import programs
from pbm_images import plain_pbm, random_image, raw_pbm, yz_bitmap

PROGRAM = None

# What every usage error ends with.
USAGE = "usage: pbmtoyz [pbmfile]\nTry 'pbmtoyz --help' for more information."

# What follows a message that names a kind of image Pillow makes a PBM of.
PILLOW_HINT = ("\nTo convert it, make a PBM of it first, for instance with Pillow:\n"
               "  python3 -c 'import sys, PIL.Image; PIL.Image.open(sys.argv[1]).convert(\"1\")"
               ".save(sys.stdout.buffer, \"PPM\")' IMAGE | pbmtoyz")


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
                self.assertEqual((plain.returncode, raw.returncode), (0, 0), plain.stderr + raw.stderr)
                self.assertEqual(plain.stdout, raw.stdout)
                self.assertEqual(plain.stdout, yz_bitmap(rows, width))
                self.assertEqual(len(plain.stdout), 8 + height * ((width + 7) // 8))

    def test_file_whose_name_looks_like_an_option(self):
        self.file("-x.pbm", b"P1 1 1 1")
        for args in (["--", "-x.pbm"], ["./-x.pbm"]):
            with self.subTest(args=args):
                result = run(args, cwd=self.directory.name)
                self.assertEqual((result.returncode, result.stdout), (0, b"yz ! !! \x80"))
        # Named as it stands, it is an unknown option; the message says how
        # to name the file instead.
        self.assert_fails(run(["-x.pbm"], cwd=self.directory.name), 2,
                          "pbmtoyz: unknown option '-x.pbm'\n"
                          "pbmtoyz: to read the file of that name, write './-x.pbm' or put -- before it\n" + USAGE)

    def test_a_lone_dash_is_standard_input_after_the_end_of_options_too(self):
        # As for other filters: "--" ends the options, and "-" still means
        # standard input; a file named "-" is ./-.
        self.file("-", b"P1 1 1 1")
        for args, output in ((["--", "-"], b"yz ! !! \x00"), (["./-"], b"yz ! !! \x80")):
            with self.subTest(args=args):
                result = run(args, b"P1 1 1 0", cwd=self.directory.name)
                self.assertEqual((result.returncode, result.stderr, result.stdout), (0, b"", output))

    def test_usage(self):
        cases = [
            (["a.pbm", "b.pbm"], f"pbmtoyz: extra operand 'b.pbm'\n{USAGE}"),
            (["-", "-"], f"pbmtoyz: extra operand '-'\n{USAGE}"),
            (["-x"], f"pbmtoyz: unknown option '-x'\n{USAGE}"),
            (["--plain"], f"pbmtoyz: unknown option '--plain'\n{USAGE}"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_fails(run(args, b"P1 1 1 1"), 2, message)

    def test_help_and_version(self):
        # --help is enough on its own: the usage, an example, the options,
        # the limit, the exit statuses and the manual page.
        for option in ("--help", "-h"):
            with self.subTest(option):
                help_ = run([option])
                self.assertEqual((help_.returncode, help_.stderr), (0, b""))
                text = help_.stdout.decode()
                self.assertTrue(text.startswith("usage: pbmtoyz [pbmfile]\n"), text)
                for words in ("  pbmtoyz scan.pbm > scan.yz\n", "-h, --help", "--version", "a lone \"-\" still means standard input",
                              "at most 4095 pixels", "Exit status", "pbmtoyz(1)"):
                    self.assertIn(words, text)
                self.assertLessEqual(max(len(line) for line in text.splitlines()), 79)
        version = run(["--version"])
        self.assertEqual((version.returncode, version.stderr), (0, b""))
        self.assertRegex(version.stdout.decode(), rf"^pbmtoyz {re.escape(programs.project_version())}\n"
                                                  r"Copyright \(C\) \d{4} the pbmtoyz developers\n"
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
            (b"P5 1 1 255\n\0", "not a PBM image (it is a PGM graymap, magic P5)" + PILLOW_HINT),
            (b"P1 5000 1\n", "width 5000 exceeds 4095, the largest a YZ bitmap can hold"),
            (b"P4 1 100000000000000000000\n", "height is too large: more than 2147483647"),
        ]
        for data, message in cases:
            with self.subTest(message=message):
                path = self.file("scan.pbm", data)
                self.assert_fails(run([path]), 1, f"pbmtoyz: {path}: {message}")

        # The dimensions are judged once the header holds them, before what
        # follows; an input that ends right after them has a header and no
        # raster, and the message names the first row once the header has
        # gone out.
        cases = [
            (b"P4 5000 2", b"", "width 5000 exceeds 4095, the largest a YZ bitmap can hold"),
            (b"P1 5 4096", b"", "height 4096 exceeds 4095, the largest a YZ bitmap can hold"),
            (b"P4 5 2", yz_bitmap([[0] * 5] * 2, 5)[:8], "premature end of file in row 1 of 2"),
            (b"P1 5 2", yz_bitmap([[0] * 5] * 2, 5)[:8], "premature end of file in row 1 of 2"),
            (b"P4 5 2#c", yz_bitmap([[0] * 5] * 2, 5)[:8], "premature end of file in row 1 of 2"),
        ]
        for data, output, message in cases:
            with self.subTest(data=data):
                result = run([], data)
                self.assertEqual((result.returncode, result.stdout), (1, output))
                self.assertEqual(result.stderr.decode(), f"pbmtoyz: standard input: {message}\n")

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
            ("photo.png", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "not a PBM image (it is a PNG image)" + PILLOW_HINT),
            ("scan.pam", b"P7\nWIDTH 1\n", "not a PBM image (it is a PAM image, magic P7)"),  # Pillow reads no PAM
            ("old.yz", b"yz ! !! \x80", "not a PBM image (it is a YZ bitmap: use yztopbm to read it)"),
            ("notes.txt", b"hello", "not a PBM image: no P1 or P4 magic number at the start (found 'h', 'e')"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                path = self.file(name, data)
                self.assert_fails(run([path]), 1, f"pbmtoyz: {path}: {message}")

    def test_the_command_line_a_message_shows_for_another_image_converts_it(self):
        try:
            import PIL.Image
        except ImportError:
            self.skipTest("Pillow is not installed for this Python")
        rows = random_image(13, 3, seed=4)
        image = PIL.Image.new("1", (13, 3))
        image.putdata([255 * (1 - pixel) for row in rows for pixel in row])  # PBM's 1 is black
        path = os.path.join(self.directory.name, "photo.png")
        image.save(path)
        hint = run([path]).stderr.decode().splitlines()[-1]
        words = shlex.split(hint)
        self.assertEqual((words[:2], words[3:]), (["python3", "-c"], ["IMAGE", "|", "pbmtoyz"]))
        made = subprocess.run([sys.executable, "-c", words[2], path], capture_output=True, timeout=30)
        self.assertEqual((made.returncode, made.stderr), (0, b""))
        result = run([], made.stdout)
        self.assertEqual((result.returncode, result.stderr, result.stdout), (0, b"", yz_bitmap(rows, 13)))

    def test_names_that_would_break_the_line_or_act_on_the_terminal_are_escaped(self):
        if programs.under_wine():
            self.skipTest("Windows file names cannot hold control characters")
        cases = [
            (b"two\nlines\t.pbm", r'"two\nlines\t.pbm"'),
            (b"a\rb\x07\x08\x0b\x0c", r'"a\rb\a\b\v\f"'),
            (b"a\x1b[31mb\x7f", r'"a\x1B[31mb\x7F"'),
            (b"a\xc2\x9b31mb", r'"a\xC2\x9B31mb"'),  # U+009B, the C1 control sequence introducer
            (b"a\x9b31mb\x80", r'"a\x9B31mb\x80"'),  # the same as one byte, outside UTF-8
            (b'say "\\"\n', r'"say \"\\\"\n"'),
            # Printable characters stay as they are, in UTF-8 or not.
            ("café \u201b.pbm".encode(), "café \u201b.pbm"),  # U+201B holds the bytes 0x80 and 0x9B
            (b"caf\xe9 \xc2.pbm", "caf\udce9 \udcc2.pbm"),
        ]
        for name, shown in cases:
            with self.subTest(name=name):
                result = run([os.fsdecode(name)], cwd=self.directory.name)
                self.assertEqual((result.returncode, result.stdout), (1, b""))
                self.assertEqual(os.fsdecode(result.stderr), f"pbmtoyz: {shown}: cannot open: No such file or directory\n")
        self.assert_fails(run(["-x\ny"]), 2, 'pbmtoyz: unknown option "-x\\ny"\n' + USAGE)
        self.assert_fails(run(["a", "b\x9b"]), 2, 'pbmtoyz: extra operand "b\\xC2\\x9B"\n' + USAGE)

    def test_messages_name_the_program_and_the_file_however_long_the_name(self):
        # A name just under the length a path may have (PATH_MAX, 4096 with
        # its NUL) still opens; with the program's name in front the message
        # is longer than that.
        self.file("bad.pbm", b"P1 x")
        prefix = os.path.join(self.directory.name, "")
        long_path = prefix + "./" * ((4090 - len(prefix) - len("bad.pbm")) // 2) + "bad.pbm"
        self.assert_fails(run([long_path]), 1, f"pbmtoyz: {long_path}: width is missing: found 'x' where a decimal number should be")
        missing = "m" * 5000
        # The reason is the system's: a long-path-aware Windows program has
        # no limit of its own to pass, and finds no such file.
        reason = "No such file or directory" if programs.under_wine() else "File name too long"
        self.assert_fails(run([missing]), 1, f"pbmtoyz: {missing}: cannot open: {reason}")
        self.assert_fails(run(["a.pbm", missing]), 2, f"pbmtoyz: extra operand '{missing}'\n{USAGE}")
        self.assert_fails(run(["-" + missing]), 2, f"pbmtoyz: unknown option '-{missing}'\n{USAGE}")

    def test_write_failure_is_reported(self):
        if reason := programs.why_no_full_device():
            self.skipTest(reason)
        # A small image leaves through the output stream's buffer, a large raw
        # one in blocks written straight from the read buffer, and the answers
        # to --help and --version through stdio: the same report.
        raw = b"P4\n4095 300\n" + bytes(512 * 300)
        cases = [("plain 1 x 1", [], b"P1 1 1 1"), ("raw 4095 x 300", [], raw),
                 ("--help", ["--help"], b""), ("-h", ["-h"], b""), ("--version", ["--version"], b"")]
        for name, args, image in cases:
            with self.subTest(name), open("/dev/full", "wb") as full:
                result = subprocess.run(programs.command(PROGRAM, *args), input=image, stdout=full,
                                        stderr=subprocess.PIPE, timeout=30)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(),
                                 "pbmtoyz: error writing standard output: No space left on device\n")


if __name__ == "__main__":
    programs.take_emulator_option()
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    programs.main()
