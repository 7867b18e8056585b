#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Memory that cannot be had, in both programs:

    PYTHONPATH=tests/support python3 tests/programs/out_of_memory_test.py \
        PATH_TO_PBMTOYZ PATH_TO_YZTOPBM PATH_TO_FAIL_MALLOC [--sanitized] [--emulator=WORD;...]

PATH_TO_FAIL_MALLOC is the shared object built from fail_malloc.cpp; preloaded,
it makes malloc refuse one size of request, or the Nth request from main on
(and every one after it), and counts the requests of a run. --sanitized leaves
out the runs under a capped address space, which the sanitizers' shadow memory
cannot live under; so does an emulator.

Whichever allocation fails, a program either still converts the whole image
or exits 1 with a line that names it and says it is out of memory, having
written no more than a beginning of the right output.
"""
import errno
import os
import resource
import signal
import subprocess
import sys
import tempfile
import unittest

import programs
from pbm_images import plain_pbm, random_image, raw_pbm, yz_bitmap

PBMTOYZ = None
YZTOPBM = None
FAIL_MALLOC = None
SANITIZED = False


def run_preloaded(program, args, stdin, **settings):
    """PROGRAM run with fail_malloc preloaded and SETTINGS (PBMTOYZ_...) in its environment."""
    environment = dict(os.environ, LD_PRELOAD=FAIL_MALLOC, **settings)
    # The sanitizers' runtime wants to come first; here it comes second, and
    # serves every request that is not refused.
    environment["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    return subprocess.run(programs.command(program, *args), input=stdin, capture_output=True, timeout=30,
                          env=environment)


def run_refusing(size, program, args, stdin):
    return run_preloaded(program, args, stdin, PBMTOYZ_FAILED_MALLOC=str(size))


def count_requests(test, program, args, stdin, count_file):
    """The requests for memory that PROGRAM makes from main on, converting STDIN, and what it writes then."""
    result = run_preloaded(program, args, stdin, PBMTOYZ_MALLOC_COUNT_FILE=count_file)
    test.assertEqual((result.returncode, result.stderr), (0, b""), "the run that counts")
    with open(count_file) as counted:
        return int(counted.read()), result.stdout


def exit_described(status):
    return f"killed by {signal.Signals(-status).name}" if status < 0 else f"exit {status}"


def out_of_memory_line(program, stderr, *wordings):
    """Whether STDERR has a line that starts with PROGRAM's name and says one of WORDINGS."""
    name = os.path.basename(program) + ": "
    return any(line.startswith(name) and any(wording in line for wording in wordings)
               for line in stderr.decode(errors="replace").splitlines())


def fault(result, program, right, *wordings):
    """What is wrong with RESULT, a run that memory failed, given the RIGHT output; None when nothing is.

    Either the run converted the whole image as it does with memory to
    spare, or it exited 1 with a line that names the program and says
    one of WORDINGS, after a beginning of the right output at most."""
    if (result.returncode, result.stdout, result.stderr) == (0, right, b""):
        return None
    problems = []
    if result.returncode != 1:
        problems.append(exit_described(result.returncode))
    if not right.startswith(result.stdout):
        problems.append(f"{len(result.stdout)} bytes out that do not begin the {len(right)} right ones")
    if result.returncode == 1 and not out_of_memory_line(program, result.stderr, *wordings):
        problems.append("no line naming the program and the lack of memory")
    if result.returncode == 0 and result.stdout == right:
        problems.append("a complete image, but something on standard error")
    if not problems:
        return None
    return ", ".join(problems) + f"; standard error: {result.stderr.decode(errors='replace')!r}"


WIDTH = 75  # past one plain line of 70 pixels
IMAGE = random_image(WIDTH, 3, seed=5)

# A whole conversion of each kind, from standard input.
CONVERSIONS = [
    ("pbmtoyz, raw input", lambda: PBMTOYZ, [], raw_pbm(IMAGE, WIDTH)),
    ("pbmtoyz, plain input", lambda: PBMTOYZ, [], plain_pbm(IMAGE, WIDTH)),
    ("yztopbm", lambda: YZTOPBM, [], yz_bitmap(IMAGE, WIDTH)),
    ("yztopbm --plain", lambda: YZTOPBM, ["--plain"], yz_bitmap(IMAGE, WIDTH)),
]

# How the Nth request fails: alone, as a large request that cannot be had
# while smaller ones still can; or with every one after it, as when memory
# has run out for good and even the message must be made without any.
REFUSALS = [("the Nth request alone", ""), ("the Nth request and every one after", "+")]


class OutOfMemory(unittest.TestCase):
    def setUp(self):
        if programs.EMULATOR:
            self.skipTest(f"the shared object is not preloaded into a program under {programs.emulator_name()}")
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        self.directory = directory.name
        self.count_file = os.path.join(self.directory, "count")

    def test_the_message_counts_the_pixels_of_the_row(self):
        wide = random_image(4095, 1, seed=3)
        narrow = random_image(7, 2, seed=4)
        cases = [
            # The size refused is that of the row buffer the program asks for:
            # a plain image's (a raw one is written from the read buffer), and
            # yztopbm's for plain output (raw output is written from the
            # read buffer too).
            ("pbmtoyz", PBMTOYZ, [], plain_pbm(wide, 4095), 512, 4095),
            ("pbmtoyz, narrow", PBMTOYZ, [], plain_pbm(narrow, 7), 1, 7),
            ("yztopbm --plain", YZTOPBM, ["--plain"], yz_bitmap(wide, 4095), 4095 + 4095 // 70 + 1, 4095),
        ]
        for name, program, args, data, size, pixels in cases:
            with self.subTest(name):
                result = run_refusing(size, program, args, data)
                self.assertEqual((result.returncode, result.stdout), (1, b""), result.stderr)
                self.assertEqual(result.stderr.decode(), f"{os.path.basename(program)}: standard input: "
                                                         f"out of memory for a row of {pixels} pixels\n")

    def test_every_request_of_a_conversion_refused(self):
        for name, program_of, args, data in CONVERSIONS:
            program = program_of()
            count, right = count_requests(self, program, args, data, self.count_file)
            clean = subprocess.run(programs.command(program, *args), input=data, capture_output=True, timeout=30)
            self.assertEqual((clean.returncode, clean.stdout), (0, right), f"{name}: the preloaded run differs")
            for refusal, suffix in REFUSALS:
                with self.subTest(f"{name}, {refusal}"):
                    faults = []
                    for n in range(1, count + 1):
                        result = run_preloaded(program, args, data, PBMTOYZ_FAIL_MALLOC_AT=f"{n}{suffix}")
                        found = fault(result, program, right, "out of memory")
                        if found:
                            faults.append(f"N={n}: {found}")
                    if faults:
                        self.fail(f"{len(faults)} of {count} requests:\n" + "\n".join(faults))

    def test_the_count_finds_the_row_buffer(self):
        # The harness's own check: refusing the Nth request reaches the same
        # row buffer as refusing its size, and the judge passes the failure
        # the programs already handle there. Refusing past the count refuses
        # nothing.
        wide = random_image(4095, 1, seed=3)
        data = plain_pbm(wide, 4095)
        count, right = count_requests(self, PBMTOYZ, [], data, self.count_file)
        handled = run_refusing(512, PBMTOYZ, [], data)
        self.assertIsNone(fault(handled, PBMTOYZ, right, "out of memory"))
        outcomes = [run_preloaded(PBMTOYZ, [], data, PBMTOYZ_FAIL_MALLOC_AT=str(n)) for n in range(1, count + 2)]
        self.assertIn((handled.returncode, handled.stdout, handled.stderr),
                      [(o.returncode, o.stdout, o.stderr) for o in outcomes[:-1]])
        self.assertEqual((outcomes[-1].returncode, outcomes[-1].stdout, outcomes[-1].stderr), (0, right, b""))

    def test_a_small_address_space(self):
        # Under a cap on the address space, every request for memory fails
        # once the little the program finds free is gone, from the first one
        # on at the tightest caps: the caps from that at which the program
        # converts down to those at which it cannot even be loaded are tried
        # a page apart. At the tightest, the C++ runtime had no memory for its
        # reserve of exceptions either, and a std::bad_alloc thrown there
        # ends the program in std::terminate whoever would catch it: a
        # program that passes reports the lack of memory without throwing.
        if SANITIZED:
            self.skipTest("the sanitizers' shadow memory does not live under an address-space cap")
        if no_cap := programs.why_no_address_space_cap():
            self.skipTest(no_cap)
        image = random_image(8, 1, seed=6)
        cases = [("pbmtoyz", PBMTOYZ, raw_pbm(image, 8), yz_bitmap(image, 8)),
                 ("yztopbm", YZTOPBM, yz_bitmap(image, 8), raw_pbm(image, 8))]
        for name, program, data, right in cases:
            with self.subTest(name):
                path = os.path.join(self.directory, f"small-{name}")
                with open(path, "wb") as file:
                    file.write(data)
                self._check_under_caps(program, path, right)

    def _check_under_caps(self, program, path, right):
        page = resource.getpagesize() // 1024  # in KiB, as the caps are

        def run(kib):
            def cap():
                resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))
            try:
                return subprocess.run(programs.command(program, path), capture_output=True, timeout=30,
                                      preexec_fn=cap)
            except OSError:
                return None  # the system could not start it

        def started(result):
            # The loader reports a library it cannot map, or a thread it cannot
            # set up, with 127 and a line of its own.
            name = os.path.basename(program) + ": "
            return result is not None and not (result.returncode == 127 and not any(
                line.startswith(name) for line in result.stderr.decode(errors="replace").splitlines()))

        def converts(result):
            return result is not None and (result.returncode, result.stdout, result.stderr) == (0, right, b"")

        low, high = 64, 256 * 1024
        if not converts(run(high)):
            self.skipTest(f"the program does not convert an 8x1 image in {high} KiB of address space")
        if converts(run(low)):
            self.skipTest(f"the program converts an 8x1 image in {low} KiB of address space")
        while high - low > page:  # the lowest cap at which it converts, a page apart
            middle = (low + high) // 2 // page * page
            if converts(run(middle)):
                high = middle
            else:
                low = middle
        faults = []
        tried = 0
        not_started = 0
        kib = high - page
        while kib > 0 and not_started < 16:
            result = run(kib)
            if not started(result):
                not_started += 1
            else:
                not_started = 0
                tried += 1
                found = fault(result, program, right, "out of memory", os.strerror(errno.ENOMEM))
                if found:
                    faults.append((kib, found))
            kib -= page
        if tried == 0:
            self.skipTest(f"no cap lets the program start and not convert (it converts in {high} KiB)")
        if faults:
            # Neighbouring caps mostly fail alike: one line for each run of them.
            lines = []  # [lowest cap, highest cap, fault]
            for kib, found in faults:
                if lines and lines[-1][2] == found and lines[-1][0] - page == kib:
                    lines[-1][0] = kib
                else:
                    lines.append([kib, kib, found])
            self.fail(f"{len(faults)} of the {tried} caps under {high} KiB at which the program starts and does not "
                      "convert:\n" + "\n".join(f"{lowest} to {highest} KiB: {found}" for lowest, highest, found in lines))

    def test_raw_output_asks_for_no_row_buffer(self):
        if programs.EMULATOR:
            self.skipTest(f"the shared object is not preloaded into a program under {programs.emulator_name()}")
        wide = random_image(4095, 3, seed=5)
        # 512 bytes: what a row buffer for this width would be.
        result = run_refusing(512, YZTOPBM, [], yz_bitmap(wide, 4095))
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout[:len(b"P4\n4095 3\n")], b"P4\n4095 3\n")
        self.assertEqual(len(result.stdout), len(b"P4\n4095 3\n") + 3 * 512)


if __name__ == "__main__":
    programs.take_emulator_option()
    if "--sanitized" in sys.argv:
        sys.argv.remove("--sanitized")
        SANITIZED = True
    PBMTOYZ = os.path.abspath(sys.argv.pop(1))
    YZTOPBM = os.path.abspath(sys.argv.pop(1))
    FAIL_MALLOC = os.path.abspath(sys.argv.pop(1))
    programs.main()
