#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What only the Windows programs have, run under wine: the console, /? and
the manifest.

    PYTHONPATH=tests/support python3 tests/programs/windows_console_and_manifest_test.py \
        PATH_TO_PBMTOYZ PATH_TO_YZTOPBM --emulator=WORD;...

Wine gives a program whose standard input or error is a terminal a console
drawn on it, so the programs meet a console here through a pseudo-terminal.
The console draws with escape sequences, which are taken out before the
text is compared.
"""
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

import programs

PBMTOYZ = None
YZTOPBM = None

# How long a program on the console may take before it counts as hung: a
# first run may start wine's server.
PATIENCE = 30

ESCAPE_SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]")


def on_console(program, args, typed=b"", cwd=None):
    """Runs PROGRAM with standard input and error on a console; TYPED is what
    the keyboard gives, a CR for each Enter. Returns the status, standard
    output, and the text the console showed, its lines ended by LF."""
    terminal, console_side = pty.openpty()
    # Raw, so that the terminal hands every key over as it is, Ctrl-Z
    # included, and wide enough that no message wraps.
    tty.setraw(console_side)
    fcntl.ioctl(console_side, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
    process = subprocess.Popen(programs.command(program, *args), stdin=console_side, stdout=subprocess.PIPE,
                               stderr=console_side, cwd=cwd)
    os.close(console_side)
    os.write(terminal, typed)
    shown = b""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        ready, _, _ = select.select([terminal], [], [], 0.2)
        if ready:
            try:
                shown += os.read(terminal, 4096)
            except OSError:  # every holder of the console side has closed it
                break
        elif process.poll() is not None:
            break
    if process.poll() is None:
        process.kill()
    output = process.stdout.read()
    process.wait()
    process.stdout.close()
    os.close(terminal)
    text = ESCAPE_SEQUENCE.sub(b"", shown).replace(b"\r", b"").decode("utf-8")
    return process.returncode, output, text


class Console(unittest.TestCase):
    def test_names_in_messages_read_right_on_the_console(self):
        with tempfile.TemporaryDirectory() as directory:
            for name in ("漢字.pbm", "😀.pbm", "café.pbm"):
                with self.subTest(name=name):
                    if name == "😀.pbm":
                        # The name reaches the console whole (WriteConsoleW),
                        # but wine's console keeps one UTF-16 unit a cell and
                        # draws each half of the pair as U+FFFD.
                        self.skipTest("wine's console cannot draw a character outside the Basic Multilingual Plane")
                    status, output, shown = on_console(PBMTOYZ, [name], cwd=directory)
                    self.assertEqual((status, output), (1, b""), shown)
                    self.assertIn(f"pbmtoyz: {name}: cannot open: No such file or directory\n", shown)

    def test_ctrl_z_at_the_start_of_a_line_ends_typed_input(self):
        cases = [
            (PBMTOYZ, b"P1 2 2\r1 0\r\x1a\r", "pbmtoyz: standard input: premature end of file in row 2 of 2"),
            (PBMTOYZ, b"\x1a\r", "pbmtoyz: standard input: not a PBM image: the file is empty"),
            # Further along a line Ctrl-Z is a byte of the image.
            (PBMTOYZ, b"P1 2 1\r1\x1a\r\x1a\r", "pbmtoyz: standard input: byte 0x1A in row 1 of 1 where 0 or 1 should be"),
            (YZTOPBM, b"yz\r\x1a\r", "yztopbm: standard input: premature end of file in the header"),
        ]
        for program, typed, message in cases:
            with self.subTest(typed=typed):
                status, _, shown = on_console(program, [], typed)
                self.assertEqual(status, 1, shown)
                self.assertIn(message + "\n", shown)


def run(program, *args):
    return subprocess.run(programs.command(program, *args), capture_output=True, timeout=PATIENCE)


class CommandLine(unittest.TestCase):
    def test_slash_question_mark_asks_for_help(self):
        for program in (PBMTOYZ, YZTOPBM):
            with self.subTest(program=os.path.basename(program)):
                help_, asked = run(program, "--help"), run(program, "/?")
                self.assertEqual((asked.returncode, asked.stderr), (0, b""))
                self.assertEqual(asked.stdout, help_.stdout)
                # After "--" it is an operand, and no file's name.
                self.assertEqual(run(program, "--", "/?").returncode, 1)

    def test_programs_declare_themselves_long_path_aware(self):
        declaration = b'<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>'
        for program in (PBMTOYZ, YZTOPBM):
            with self.subTest(program=os.path.basename(program)), open(program, "rb") as f:
                self.assertIn(declaration, f.read())


if __name__ == "__main__":
    programs.take_emulator_option()
    PBMTOYZ = os.path.abspath(sys.argv.pop(1))
    YZTOPBM = os.path.abspath(sys.argv.pop(1))
    if not programs.under_wine():
        print("these tests are for the Windows programs, run under wine")
        sys.exit(programs.ALL_SKIPPED)
    programs.main()
