#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the fuzzers' seed corpora from small hand-made images: fuzz/corpus
(PBM, for pbm_to_yz_fuzzer) and fuzz/yz_corpus (YZ, for yz_to_pbm_fuzzer)."""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))

SEEDS = {
    "plain-spaced.pbm": b"P1\n3 2\n1 0 1\n0 1 0\n",
    "plain-packed.pbm": b"P1\n# made by hand\n17 2\n01101001011010010\n10010110100101101",
    "plain-comments.pbm": b"P1#a\n#b\n3#c\n2#d\n# before the raster\n101 010",
    "plain-white-space.pbm": b"P1\t3\v2\f1\r0\n1 \t\v\f\r\n0 1 0",
    "plain-wide.pbm": b"P1\n40 2\n" + b"0 1 " * 20 + b"\n" + b"01" * 20 + b"\n",
    "raw-pad-bits.pbm": b"P4\n9 2\n\xff\xff\x00\x7f",
    "raw-comment-after-height.pbm": b"P4\n8 2#c\n\n\xa5\x5a",
    "raw-wide.pbm": b"P4 130 2\n" + bytes(range(34)),
    "zero-width.pbm": b"P4\n0 3\n",
    "zero-height.pbm": b"P1 5 0",
    "largest-width.pbm": b"P4 4095 1\n" + b"\xaa" * 512,
    "too-wide.pbm": b"P4 4096 1\n",
    "int-overflow.pbm": b"P1 2147483648 1\n",
    "short-raster.pbm": b"P4\n16 40\n" + b"\xff" * 23,
    "pgm.pgm": b"P5 1 1 255\n\x00",
    "two-images.pbm": b"P1 1 1 1 P1 1 1 0",
}


YZ_SEEDS = {
    "one-black-pixel.yz": b"yz ! !! \x80",
    "pad-bits-set.yz": b"yz ) #! " + b"\xff\xff" * 3,
    "wide-rows.yz": b"yz\x22\x22 \x23! " + bytes(range(17)) * 3,
    "seventy-one-columns.yz": b"yz!' \x22! " + b"\xa5" * 18,
    "zero-width.yz": b"yz   #! ",
    "zero-height.yz": b"yz )  ! ",
    "largest-width.yz": b"yz__ !! " + b"\x5a" * 512,
    "short-body.yz": b"yz 0 (! " + b"\xff" * 13,
    "byte-seven-set.yz": b"yz ! !!_\x80",
    "depth-two.yz": b'yz ! !" \x80',
    "bad-digit.yz": b"yz\x1f! !! \x80",
    "not-yz.pbm": b"P4\n1 1\n\x80",
}


def write_corpus(name, seeds):
    corpus = os.path.join(HERE, name)
    shutil.rmtree(corpus, ignore_errors=True)
    os.makedirs(corpus)
    for file_name, data in seeds.items():
        with open(os.path.join(corpus, file_name), "wb") as f:
            f.write(data)
    return corpus


def main():
    corpus = write_corpus("corpus", SEEDS)
    shutil.copy(os.path.join(HERE, "..", "examples", "sample.pbm"), os.path.join(corpus, "sample.pbm"))
    write_corpus("yz_corpus", YZ_SEEDS)


if __name__ == "__main__":
    main()
