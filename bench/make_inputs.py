#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""Writes the benchmark's input images into a directory: make_inputs.py DIR"""
import os
import random
import sys


def rows_of(width, height, rng):
    for _ in range(height):
        yield rng.getrandbits(width) if width else 0


def raw(width, height, rng):
    head = f"P4\n{width} {height}\n".encode()
    row_bytes = (width + 7) // 8
    body = bytearray()
    for bits in rows_of(width, height, rng):
        body += (bits << (row_bytes * 8 - width)).to_bytes(row_bytes, "big")
    return head + bytes(body)


def plain_spaced(width, height, rng):
    lines = [f"P1\n{width} {height}\n"]
    for bits in rows_of(width, height, rng):
        lines.append(" ".join(format(bits, f"0{width}b")) + "\n")
    return "".join(lines).encode()


def plain_wrapped(width, height, rng):
    # No separators, lines of 70 characters regardless of the rows.
    digits = "".join(format(bits, f"0{width}b") for bits in rows_of(width, height, rng))
    lines = [digits[i : i + 70] + "\n" for i in range(0, len(digits), 70)]
    return (f"P1\n{width} {height}\n" + "".join(lines)).encode()


INPUTS = {
    "raw-4095x4095.pbm": (raw, 4095, 4095),
    "raw-4095x1.pbm": (raw, 4095, 1),
    "plain-spaced-4095x1000.pbm": (plain_spaced, 4095, 1000),
    "plain-wrapped-4095x1000.pbm": (plain_wrapped, 4095, 1000),
    "raw-1x1.pbm": (raw, 1, 1),
    "raw-64x64.pbm": (raw, 64, 64),
}


def main():
    directory = sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    for name, (make, width, height) in INPUTS.items():
        path = os.path.join(directory, name)
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.write(make(width, height, random.Random(name)))


if __name__ == "__main__":
    main()
