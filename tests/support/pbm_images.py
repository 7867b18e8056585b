# SPDX-License-Identifier: MIT
"""Images for the end-to-end tests, built independently of the programs."""
import random


def random_image(width, height, seed):
    rng = random.Random(seed)
    return [[rng.randint(0, 1) for _ in range(width)] for _ in range(height)]


def plain_pbm(rows, width):
    lines = [" ".join(str(p) for p in row) for row in rows]
    return f"P1\n{width} {len(rows)}\n".encode() + "".join(line + "\n" for line in lines).encode()


def packed(rows, width, pad_bit=0):
    body = bytearray()
    for row in rows:
        bits = row + [pad_bit] * (-width % 8)
        for i in range(0, len(bits), 8):
            body.append(int("".join(map(str, bits[i : i + 8])), 2))
    return bytes(body)


def raw_pbm(rows, width, pad_bit=0):
    return f"P4\n{width} {len(rows)}\n".encode() + packed(rows, width, pad_bit)


def yz_bitmap(rows, width):
    height = len(rows)
    digits = bytes([0x20 + (width >> 6), 0x20 + (width & 63), 0x20 + (height >> 6), 0x20 + (height & 63)])
    return b"yz" + digits + b"! " + packed(rows, width)
