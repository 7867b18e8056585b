#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright the pbmtoyz developers
"""Holds the ideal converters to pbmtoyz's bytes on many small random images.

    bench/check_ideal.py PBMTOYZ [--ideal-raw PATH] [--ideal-plain PATH] [--count N]

Widths around every pad pattern and the SIMD steps' 32-byte blocks, headers
with comments, plain rasters in several layouts, and the plain ideal with
each of its techniques (--pext, --pack); exit status 1 on the first
difference, with the input kept in a file for a look.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile

WHITE = [b" ", b"\t", b"\n", b"\r", b"\v", b"\f"]


def header(rng, magic, width, height):
    def gap():
        parts = [rng.choice(WHITE) for _ in range(rng.randint(1, 3))]
        if rng.random() < 0.3:
            parts.append(b"# a comment\n" if rng.random() < 0.5 else b"#\r")
        return b"".join(parts)

    return magic + gap() + str(width).encode() + gap() + str(height).encode()


def raw_image(rng, width, height):
    row_bytes = (width + 7) // 8
    head = header(rng, b"P4", width, height)
    # The one white-space byte before the raster, or comments and then it.
    head += rng.choice([b"\n", b" ", b"#c\n\n", b"#c\n#d\r\t"])
    return head + rng.randbytes(row_bytes * height) + rng.randbytes(rng.randint(0, 3))


def plain_image(rng, width, height):
    digits = "".join(rng.choice("01") for _ in range(width * height)).encode()
    layout = rng.choice(["spaced", "spaced lines", "wrapped", "rows", "messy"])
    if layout == "spaced":
        body = b" ".join(digits[i:i + 1] for i in range(len(digits)))
    elif layout == "spaced lines":
        # Pairs of a digit and a space, 35 to a line, as many writers break them.
        body = b"\n".join(b" ".join(digits[i + j:i + j + 1] for j in range(min(35, len(digits) - i)))
                          for i in range(0, len(digits), 35))
    elif layout == "wrapped":
        body = b"\n".join(digits[i:i + 70] for i in range(0, len(digits), 70))
    elif layout == "rows":
        body = b"\r\n".join(digits[i:i + width] for i in range(0, len(digits), max(width, 1)))
    else:
        body = b"".join(bytes([d]) + b"".join(rng.choice(WHITE) for _ in range(rng.randint(0, 2))) for d in digits)
    lead = rng.choice([b"\n", b" ", b"\n# before the first pixel\n", b"\t#x\r "])
    return header(rng, b"P1", width, height) + lead + body + rng.choice([b"", b"\n", b"\nrest"])


def output(argv, data):
    result = subprocess.run(argv, input=data, capture_output=True)
    return result.returncode, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--ideal-raw")
    parser.add_argument("--ideal-plain")
    parser.add_argument("--count", type=int, default=300)
    args = parser.parse_args()
    bench_dir = os.path.join(os.path.dirname(os.path.abspath(args.program)), "bench")
    ideal = {"raw": args.ideal_raw or os.path.join(bench_dir, "ideal_raw"),
             "plain": args.ideal_plain or os.path.join(bench_dir, "ideal_plain")}
    rng = random.Random(13)
    widths = list(range(0, 80)) + [127, 128, 129, 255, 256, 257, 4095]
    for n in range(args.count):
        kind = "raw" if n % 2 else "plain"
        width = rng.choice(widths)
        height = rng.choice([0, 1, 2, 3, 7, 40]) if width < 1000 else rng.choice([0, 1, 3])
        data = (raw_image if kind == "raw" else plain_image)(rng, width, height)
        theirs = output([args.program], data)
        ideal_argvs = [[ideal["raw"]]] if kind == "raw" else [[ideal["plain"], "--pext"], [ideal["plain"], "--pack"]]
        for ideal_argv in ideal_argvs:
            ours = output(ideal_argv, data)
            if theirs != ours:
                with tempfile.NamedTemporaryFile(prefix="ideal-diff-", suffix=".pbm", delete=False) as f:
                    f.write(data)
                sys.exit(f"{kind} {width}x{height}: {' '.join(ideal_argv)} differs from pbmtoyz (exit {ours[0]}"
                         f" against {theirs[0]}); input kept in {f.name}")
    print(f"{args.count} images: the ideal converters give pbmtoyz's bytes")


if __name__ == "__main__":
    main()
