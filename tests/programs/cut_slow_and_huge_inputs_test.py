#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every way an input can end, and outputs that fail, against the built binary.

    PYTHONPATH=tests/support python3 tests/programs/cut_slow_and_huge_inputs_test.py \
        PATH_TO_PBMTOYZ [--sanitized] [--emulator=WORD;...]

--sanitized leaves out the checks that cap the address space, which the
sanitizers' shadow memory cannot live under; so does an emulator.
"""
import os
import random
import resource
import subprocess
import sys
import threading
import time
import unittest

import programs
from pbm_images import random_image, raw_pbm, yz_bitmap

PROGRAM = None
SANITIZED = False

# Small valid images that end exactly at their last pixel, so that every
# proper prefix of them is incomplete.
COMPLETE_IMAGES = {
    "plain with comments": b"P1\n# comment\n3 2\n1 0 1\n0 1 0",
    "plain without separators": b"P1 #c\r\n17 1\n01101001011010010",
    "raw with comment": b"P4\n# comment\n9 2\n\xff\x80\x00\x7f",
    "raw with comment after height": b"P4\n8 2#c\n\n\xa5\x5a",
}

# Enough address space for the program's own needs, far too little for an
# image-sized allocation or for holding a whole large input.
ADDRESS_SPACE_LIMIT = 24 * 1024 * 1024


def limit_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT))


def why_no_address_space_cap():
    if SANITIZED:
        return "the address-space cap does not apply under the sanitizers"
    return programs.why_no_address_space_cap()


def start_program(**kwargs):
    return subprocess.Popen(programs.command(PROGRAM), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, **kwargs)


class Robustness(unittest.TestCase):
    def test_every_proper_prefix_fails_cleanly(self):
        for name, image in COMPLETE_IMAGES.items():
            whole = subprocess.run(programs.command(PROGRAM), input=image, capture_output=True, timeout=30)
            self.assertEqual((whole.returncode, whole.stderr), (0, b""), name)
            for length in range(len(image)):
                with self.subTest(image=name, length=length):
                    result = subprocess.run(programs.command(PROGRAM), input=image[:length], capture_output=True,
                                            timeout=30)
                    self.assertEqual(result.returncode, 1, result.stderr)  # a signal would be negative
                    lines = result.stderr.decode().splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].startswith("pbmtoyz: standard input: "), lines)
                    # Whatever went out is a prefix of the right answer.
                    self.assertTrue(whole.stdout.startswith(result.stdout))

    def test_reader_that_closes_the_pipe_early(self):
        image = raw_pbm(random_image(4095, 600, seed=5), 4095)
        process = start_program()
        feeder = threading.Thread(target=self._feed, args=(process, image))
        feeder.start()
        self.assertEqual(len(process.stdout.read(10)), 10)
        process.stdout.close()
        started = time.monotonic()
        status = process.wait(timeout=30)
        feeder.join()
        process.stderr.close()
        self.assertLess(time.monotonic() - started, 10)
        self.assertNotEqual(status, 0)

    @staticmethod
    def _feed(process, data):
        try:
            process.stdin.write(data)
            process.stdin.close()
        except BrokenPipeError:
            pass

    def test_input_that_arrives_in_small_pieces(self):
        rows = random_image(37, 9, seed=3)
        image = raw_pbm(rows, 37)
        rng = random.Random(1)
        process = start_program()
        start = 0
        while start < len(image):
            piece = rng.randint(1, 7)
            process.stdin.write(image[start : start + piece])
            process.stdin.flush()
            start += piece
            time.sleep(0.002)
        process.stdin.close()
        output, errors = process.stdout.read(), process.stderr.read()
        process.stdout.close()
        process.stderr.close()
        self.assertEqual((process.wait(timeout=30), errors), (0, b""))
        self.assertEqual(output, yz_bitmap(rows, 37))

    def test_ends_when_the_image_is_complete_even_if_the_pipe_stays_open(self):
        rows = random_image(20, 4, seed=9)
        process = start_program()
        process.stdin.write(raw_pbm(rows, 20))
        process.stdin.flush()
        try:
            status = process.wait(timeout=10)
        finally:
            process.stdin.close()
            if process.poll() is None:
                process.kill()
        self.assertEqual(status, 0)
        self.assertEqual(process.stdout.read(), yz_bitmap(rows, 20))
        process.stdout.close()
        process.stderr.close()

    def test_huge_dimensions_are_refused_before_anything_is_allocated(self):
        cases = [
            (b"P4 100000000000000000000 1\n", "width is too large: more than 2147483647"),
            (b"P4 1 100000000000000000000\n", "height is too large: more than 2147483647"),
            (b"P1 2147483648 1\n", "width is too large: more than 2147483647"),
            (b"P1 1 2147483648\n", "height is too large: more than 2147483647"),
            (b"P4 2147483647 2147483647\n", "width 2147483647 exceeds 4095, the largest a YZ bitmap can hold"),
            (b"P4 4095 2147483647\n", "height 2147483647 exceeds 4095, the largest a YZ bitmap can hold"),
        ]
        no_cap = why_no_address_space_cap()
        for data, message in cases:
            with self.subTest(data=data):
                result = subprocess.run(programs.command(PROGRAM), input=data, capture_output=True, timeout=30,
                                        preexec_fn=None if no_cap else limit_address_space)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode(), f"pbmtoyz: standard input: {message}\n")
        if no_cap:
            # The messages were checked; that nothing was allocated first was not.
            self.skipTest(f"refusals checked without the address-space cap: {no_cap}")

    def test_memory_does_not_grow_with_the_image(self):
        if no_cap := why_no_address_space_cap():
            self.skipTest(no_cap)
        # The largest plain image (33 MB) through a pipe, in an address space
        # smaller than the input.
        width = height = 4095
        row = (" ".join("01"[(x * 7) % 3 == 0] for x in range(width)) + "\n").encode()
        process = start_program(preexec_fn=limit_address_space)
        collected = []
        reader = threading.Thread(target=lambda: collected.append(process.stdout.read()))
        reader.start()
        process.stdin.write(f"P1\n{width} {height}\n".encode())
        for _ in range(height):
            process.stdin.write(row)
        process.stdin.close()
        status = process.wait(timeout=60)
        reader.join()
        errors = process.stderr.read()
        process.stdout.close()
        process.stderr.close()
        self.assertEqual((status, errors), (0, b""))
        self.assertEqual(len(collected[0]), 8 + height * ((width + 7) // 8))


if __name__ == "__main__":
    programs.take_emulator_option()
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    if "--sanitized" in sys.argv:
        sys.argv.remove("--sanitized")
        SANITIZED = True
    programs.main()
