#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How both programs share their streams with other processes:

    PYTHONPATH=tests/support python3 tests/programs/streams_test.py \
        PATH_TO_PBMTOYZ PATH_TO_YZTOPBM [--emulator=WORD;...]

What follows an image in a file stays for the next reader; a non-blocking
pipe is waited on; a write that fails ends the run at once.
"""
import fcntl
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import programs
from pbm_images import plain_pbm, random_image, raw_pbm, yz_bitmap

PBMTOYZ = None
YZTOPBM = None


class Streams(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)

    def file(self, data):
        path = os.path.join(self.directory.name, "input")
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_the_next_reader_of_a_file_starts_right_after_the_image(self):
        # As in `{ pbmtoyz > a.yz; cat > rest; } < two.pbm`: the second
        # command reads the same descriptor from where the first stopped.
        rows = random_image(37, 5, seed=8)
        rest = b"P1 1 1 0\n" + bytes(range(256)) * 300  # more than one read ahead
        cases = [
            ("pbmtoyz, raw", PBMTOYZ, [], raw_pbm(rows, 37)),
            ("pbmtoyz, plain", PBMTOYZ, [], plain_pbm(rows, 37).rstrip(b"\n")),
            ("yztopbm", YZTOPBM, [], yz_bitmap(rows, 37)),
            ("yztopbm --plain", YZTOPBM, ["--plain"], yz_bitmap(rows, 37)),
        ]
        for name, program, args, image in cases:
            with self.subTest(name):
                with open(self.file(image + rest), "rb") as shared:
                    result = subprocess.run(programs.command(program, *args), stdin=shared, capture_output=True, timeout=30)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertEqual(shared.read(), rest)

    def test_after_a_failure_the_next_reader_starts_right_after_what_was_consumed(self):
        # As in `(pbmtoyz; cat) < bad.pbm`: a failed run reads ahead as a
        # good one does, and must return what it read past the fault. The
        # offset is where the fault was found: after its byte, after the
        # YZ header that holds it, or at the start of a file that is not of
        # the program's kind (whose first bytes were only looked at).
        row = b"0 " * 4095 + b"\n"
        far = b"P1 4095 9\n" + row * 5 + b"2"  # the fault past the first read buffers
        cases = [
            ("pbmtoyz, bad digit", PBMTOYZ, b"P1 3 2\n1 0 2", 12),
            ("pbmtoyz, bad digit past the first read", PBMTOYZ, far, len(far)),
            ("pbmtoyz, bad header", PBMTOYZ, b"P4 8 1#c\nX", 10),
            ("pbmtoyz, not a PBM image", PBMTOYZ, b"hello", 0),
            ("yztopbm, bad depth", YZTOPBM, b'yz ! !" \x80', 8),
            ("yztopbm, not a YZ bitmap", YZTOPBM, b"P4\n1 1\n\x80", 0),
        ]
        rest = b"P1 1 1 0\n" + bytes(range(256)) * 300  # more than one read ahead
        for name, program, image, offset in cases:
            with self.subTest(name):
                with open(self.file(image + rest), "rb") as shared:
                    result = subprocess.run(programs.command(program), stdin=shared, capture_output=True, timeout=30)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(os.lseek(shared.fileno(), 0, os.SEEK_CUR), offset)

    def test_a_non_blocking_pipe_that_delivers_slowly_is_waited_on(self):
        if programs.under_wine():
            self.skipTest("Windows pipes have no O_NONBLOCK for a parent to leave on")
        rows = random_image(300, 40, seed=6)
        cases = [(PBMTOYZ, raw_pbm(rows, 300), yz_bitmap(rows, 300)),
                 (YZTOPBM, yz_bitmap(rows, 300), raw_pbm(rows, 300))]
        for program, data, expected in cases:
            with self.subTest(os.path.basename(program)):
                read_end, write_end = os.pipe()
                # The flag belongs to the pipe, shared with the child.
                flags = fcntl.fcntl(read_end, fcntl.F_GETFL)
                fcntl.fcntl(read_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
                process = subprocess.Popen(programs.command(program), stdin=read_end, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE)
                os.close(read_end)
                for start in range(0, len(data), 500):
                    os.write(write_end, data[start : start + 500])
                    time.sleep(0.001)
                os.close(write_end)
                output, errors = process.communicate(timeout=30)
                self.assertEqual((process.returncode, errors), (0, b""))
                self.assertEqual(output, expected)

    def test_a_non_blocking_output_with_a_slow_reader_is_waited_on(self):
        if programs.under_wine():
            self.skipTest("Windows pipes have no O_NONBLOCK for a parent to leave on")
        # The output is many times what the pipe holds, so that writes fail
        # with EAGAIN again and again; no byte may be lost or written twice.
        rows = random_image(4000, 200, seed=9)
        yz = yz_bitmap(rows, 4000)
        cases = [("pbmtoyz", PBMTOYZ, [], raw_pbm(rows, 4000), yz),
                 ("yztopbm", YZTOPBM, [], yz, raw_pbm(rows, 4000)),
                 ("yztopbm --plain", YZTOPBM, ["--plain"], yz, None)]
        for name, program, args, data, expected in cases:
            with self.subTest(name):
                read_end, write_end = os.pipe()
                flags = fcntl.fcntl(write_end, fcntl.F_GETFL)
                fcntl.fcntl(write_end, fcntl.F_SETFL, flags | os.O_NONBLOCK)
                process = subprocess.Popen(programs.command(program, *args), stdin=subprocess.PIPE, stdout=write_end,
                                           stderr=subprocess.PIPE)
                os.close(write_end)
                feeder = threading.Thread(target=self._feed, args=(process.stdin, data))
                feeder.start()
                pieces = []
                while piece := os.read(read_end, 16384):
                    pieces.append(piece)
                    time.sleep(0.002)
                os.close(read_end)
                feeder.join()
                errors = process.stderr.read()
                process.stderr.close()
                self.assertEqual((process.wait(timeout=30), errors), (0, b""))
                output = b"".join(pieces)
                if expected is None:  # the plain image, checked by its way back
                    expected = yz
                    output = subprocess.run(programs.command(PBMTOYZ), input=output, capture_output=True,
                                            timeout=30).stdout
                self.assertEqual(len(output), len(expected))
                self.assertEqual(output, expected)

    @staticmethod
    def _feed(stdin, data):
        try:
            stdin.write(data)
            stdin.close()
        except BrokenPipeError:
            pass  # the program failed; its status says so

    def test_a_complete_image_on_a_pipe_that_stays_open_is_not_waited_past(self):
        # The writer keeps the pipe open after the image: nothing more need
        # be read, and the program must end without waiting for the end.
        cases = [
            ("plain, zero size", PBMTOYZ, b"P1 0 0\n", yz_bitmap([], 0)),
            ("raw, zero height", PBMTOYZ, b"P4 5 0\n", yz_bitmap([], 5)),
            ("raw, zero width", PBMTOYZ, b"P4 0 2\n", yz_bitmap([[], []], 0)),
            ("raw, one pixel", PBMTOYZ, b"P4 1 1\n\x80", yz_bitmap([[1]], 1)),
            ("yztopbm, zero size", YZTOPBM, yz_bitmap([], 0), b"P4\n0 0\n"),
        ]
        for name, program, image, expected in cases:
            with self.subTest(name):
                process = subprocess.Popen(programs.command(program), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE)
                process.stdin.write(image)
                process.stdin.flush()
                try:
                    status = process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    status = "still waiting after 10 s"
                process.stdin.close()
                output, errors = process.stdout.read(), process.stderr.read()
                process.stdout.close()
                process.stderr.close()
                process.wait(timeout=30)
                self.assertEqual((status, errors, output), (0, b"", expected))

    def test_a_failed_write_ends_the_run_before_the_rest_is_read(self):
        if programs.under_wine():
            self.skipTest("Windows has no SIGPIPE, and reports a pipe without a reader by another error")
        # With SIGPIPE ignored, as some parents leave it, a reader that goes
        # away shows as EPIPE on the next write. The run must end there, not
        # after reading and converting the whole input.
        width = height = 4095
        row = (" ".join("01"[(x * 7) % 3 == 0] for x in range(width)) + "\n").encode()
        plain = f"P1\n{width} {height}\n".encode() + row * height
        # Raw rows leave in blocks written straight from the read buffer.
        raw = f"P4\n{width} {height}\n".encode() + bytes(range(256)) * (2 * height)
        for name, image in [("plain", plain), ("raw", raw)]:
            with self.subTest(name), open(self.file(image), "rb") as source:
                read_end, write_end = os.pipe()
                os.close(read_end)  # the reader is gone before the first write
                result = subprocess.run(programs.command(PBMTOYZ), stdin=source, stdout=write_end,
                                        stderr=subprocess.PIPE, timeout=30,
                                        restore_signals=False)  # keeps Python's ignored SIGPIPE
                os.close(write_end)
                consumed = os.lseek(source.fileno(), 0, os.SEEK_CUR)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.decode(), "pbmtoyz: error writing standard output: Broken pipe\n")
                self.assertLess(consumed, len(image) // 10)

    def test_yztopbm_stops_at_the_first_failed_write_too(self):
        if programs.under_wine():
            self.skipTest("Windows has no SIGPIPE, and reports a pipe without a reader by another error")
        rows = random_image(4095, 600, seed=2)
        with open(self.file(yz_bitmap(rows, 4095)), "rb") as source:
            read_end, write_end = os.pipe()
            os.close(read_end)
            result = subprocess.run(programs.command(YZTOPBM, "--plain"), stdin=source, stdout=write_end, stderr=subprocess.PIPE,
                                    timeout=30, restore_signals=False)
            os.close(write_end)
            consumed = os.lseek(source.fileno(), 0, os.SEEK_CUR)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode(), "yztopbm: error writing standard output: Broken pipe\n")
        self.assertLess(consumed, os.path.getsize(source.name) // 10)


if __name__ == "__main__":
    programs.take_emulator_option()
    PBMTOYZ = os.path.abspath(sys.argv.pop(1))
    YZTOPBM = os.path.abspath(sys.argv.pop(1))
    programs.main()
