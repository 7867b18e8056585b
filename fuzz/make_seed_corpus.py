#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the fuzzers' seed corpora from small hand-made images, each into
its target's folder: fuzz/pbm_to_yz/corpus (PBM), fuzz/pbm_to_yz_large/corpus
(scripts of large PBM images), fuzz/yz_to_pbm/corpus (YZ),
and for the C interface's targets, whose inputs end in four option bytes,
fuzz/library_pbm_reader/corpus, fuzz/library_yz_decoder/corpus and
fuzz/library_encoder/corpus, and the scripts of descriptor_sink_fuzzer,
fuzz/descriptor_sink/corpus."""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))

# The reader takes its input 32 KiB at a time; larger seeds make it refill.
READ_BUFFER = 32 * 1024
# Raw rows are read where they lie in a buffer twice that size.
RAW_READ_BUFFER = 2 * READ_BUFFER


def pattern(count, seed):
    """COUNT bytes that vary in every bit, the same on every run."""
    out = bytearray()
    state = seed
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(state >> 16 & 0xFF)
    return bytes(out)


def plain_digits(count, seed):
    return bytes(b"01"[byte & 1] for byte in pattern(count, seed))


def lines(text, length):
    return b"\n".join(text[i:i + length] for i in range(0, len(text), length)) + b"\n"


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
    # Header and raster errors, one of each kind the reader names.
    "utf8-byte-order-mark.pbm": b"\xef\xbb\xbfP1 1 1 1",
    "not-an-image.txt": b"hello, world\n",
    "letter-after-magic.pbm": b"P1x 1 1 1",
    "width-not-a-number.pbm": b"P1 3x 2\n101010",
    "raw-comments-after-height.pbm": b"P4\n8 2#a\n#b\n\n\xa5\x5a",
    "raw-no-white-space-after-comment.pbm": b"P4 8 1#c\n\xff",
    "plain-bad-digit.pbm": b"P1 2 2\n10\n2 1",
    "plain-short-raster.pbm": b"P1 3 2\n101 0",
    # Rows whose whole bytes (47 = 32 + 8 + 4 + 2 + 1) reach every step of
    # the SIMD loops and their tails, with a partial byte after them.
    "raw-every-lane.pbm": b"P4\n379 3\n" + pattern(48 * 3, 1),
    # Plain rows longer than the SIMD packer's 32 bytes, in both common layouts
    # and with the layouts broken by other white space and by comments.
    "plain-unspaced-long.pbm": b"P1\n100 3\n" + lines(plain_digits(300, 2), 100),
    "plain-spaced-long.pbm": b"P1\n77 2\n" + lines(b" ".join(bytes([d]) for d in plain_digits(154, 3)) + b" ", 154),
    "plain-mixed-long.pbm": b"P1 64 2\n" + plain_digits(20, 4) + b"\t" + b" ".join(bytes([d]) for d in plain_digits(30, 5))
    + b"#c\n" + plain_digits(78, 6),
    # Larger than the read buffer, so rows straddle its refills.
    "raw-beyond-read-buffer.pbm": b"P4\n4095 66\n" + pattern(512 * 66, 7),
    "plain-beyond-read-buffer.pbm": b"P1\n1000 34\n" + lines(plain_digits(34000, 8), 70),
}
assert len(SEEDS["raw-beyond-read-buffer.pbm"]) > READ_BUFFER
assert len(SEEDS["plain-beyond-read-buffer.pbm"]) > READ_BUFFER

# The sizes of each read of a large image, as pbm_to_yz_large_fuzzer.cpp lists them; 0 is all asked.
LARGE_PIECES = [0, 1, 7, 1000, 4096, READ_BUFFER - 1, READ_BUFFER + 1, RAW_READ_BUFFER - 1]
LARGEST_IMAGE = 3 * RAW_READ_BUFFER


def large_image(header, raster, size, piece=0):
    """A small input of pbm_to_yz_large_fuzzer that stands for an image of
    SIZE bytes: HEADER, then RASTER repeated, read LARGE_PIECES[PIECE] at a time."""
    assert 2 * RAW_READ_BUFFER <= size <= LARGEST_IMAGE and len(header) < 256
    return size.to_bytes(3, "little") + bytes([piece, len(header)]) + header + raster


# Images past twice the raw rows' buffer, so that rows reach its end more
# than once, and move to its start: in rows that do not divide it, in pieces
# of every size, ending at its end, within a row, and with bytes after the image.
LARGE_SEEDS = {
    "raw-largest-width.pbm": large_image(b"P4\n4095 360\n", pattern(515, 21), 12 + 512 * 360 + 100),
    "raw-rows-in-pieces-of-7.pbm": large_image(b"P4 3999 300\n", pattern(333, 22), 12 + 500 * 300, piece=2),
    "raw-ends-at-buffer-end.pbm": large_image(b"P4\n4000 400\n", pattern(64, 23), 2 * RAW_READ_BUFFER, piece=6),
    "raw-bytes-one-at-a-time.pbm": large_image(b"P4\n2047 600\n", pattern(97, 24), 12 + 256 * 600, piece=1),
    "raw-ends-in-a-row.pbm": large_image(b"P4 4095 300\n", pattern(200, 25), 12 + 512 * 260 + 17, piece=4),
    "plain-long.pbm": large_image(b"P1\n4095 30\n", b"0110100111 01#c\n1\t", LARGEST_IMAGE, piece=5),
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


def read_options(callback=False, piece=0, retries=False, fail_at=None, row_bytes=False, own2=0,
                 width_limit=None, height_limit=None, own3=0):
    """The four option bytes of the reading targets (fuzz_read_setup in
    library_fuzz.hpp). PIECE: 0 all asked, 1 one byte, 2 seven, 3 a hundred.
    A limit is how near the image's dimension: 0 is 2 below, 3 is 1 above."""
    option0 = int(callback) | piece << 1 | int(retries) << 3 | int(fail_at is not None) << 4
    fail_at = fail_at or 0
    option2 = (fail_at >> 8 & 15) | int(row_bytes) << 4 | own2 << 5
    option3 = own3 << 6
    if width_limit is not None:
        option3 |= 1 | width_limit << 1
    if height_limit is not None:
        option3 |= 8 | height_limit << 4
    return bytes([option0, fail_at & 255, option2, option3])


LIBRARY_PBM_SEEDS = {
    "plain-memory.pbm": b"P1\n3 2\n1 0 1\n0 1 0\n" + read_options(),
    "raw-bytes-one-at-a-time.pbm": b"P4\n9 2\n\xff\xff\x00\x7f" + read_options(True, 1, True, row_bytes=True),
    "raw-read-fails-in-row.pbm": b"P4\n16 3\n" + pattern(6, 9) + read_options(True, 2, fail_at=13),
    "plain-read-fails-after-height.pbm": b"P1 0 12" + read_options(True, fail_at=7),
    "plain-width-limit.pbm": b"P1\n# wide\n17 2\n" + plain_digits(34, 10) + read_options(width_limit=1),
    "raw-height-limit.pbm": b"P4 8 3\n\x01\x02\x03" + read_options(True, 3, height_limit=2, own2=1),
    "too-wide.pbm": b"P4 5000 1\n" + read_options(),
    "plain-bad-digit.pbm": b"P1 2 2\n10\n2 1" + read_options(True, 2, True, row_bytes=True),
    "not-an-image.txt": b"hello, world\n" + read_options(True, 1),
    "raw-wide-pieces.pbm": b"P4 300 20\n" + pattern(38 * 20, 11) + read_options(True, 3, True, row_bytes=True),
}

LIBRARY_YZ_SEEDS = {
    "one-black-pixel.yz": b"yz ! !! \x80" + read_options(),
    "pad-bits-set-bytes.yz": b"yz ) #! " + b"\xff\xff" * 3 + read_options(True, 1, True, row_bytes=True),
    "read-fails-in-row.yz": b"yz\x22\x22 \x23! " + bytes(range(17)) * 3 + read_options(True, 2, fail_at=30),
    "read-fails-in-header.yz": b"yz ! !! \x80" + read_options(True, fail_at=5),
    "width-limit.yz": b"yz!' \x22! " + b"\xa5" * 18 + read_options(width_limit=1, own2=1),
    "height-limit.yz": b"yz ) #! " + b"\x0f\xf0" * 3 + read_options(True, 3, height_limit=2),
    "short-body.yz": b"yz 0 (! " + b"\xff" * 13 + read_options(True, 2, True),
    "depth-two.yz": b'yz ! !" \x80' + read_options(),
    "zero-width.yz": b"yz   #! " + read_options(True, 1, own2=1),
    "wide-pieces.yz": b"yz$, 4! " + pattern(38 * 20, 12) + read_options(True, 3, True, row_bytes=True),
}


def encoder_image(width, height, rows, callback=False, room=0, room_bytes=0, retries=False, row_bytes=False,
                  read_bytes=False, decode_whole=False, read_callback=False, width_limit=None, height_limit=None,
                  piece=0):
    """An input of library_encoder_fuzzer: the dimensions, the rows, the options."""
    head = (width & 0xFFFF).to_bytes(2, "little") + (height & 0xFFFF).to_bytes(2, "little")
    option0 = int(callback) | room << 1 | int(retries) << 3
    option2 = (room_bytes >> 8 & 15) | int(row_bytes) << 4 | int(read_bytes) << 5 | int(decode_whole) << 6
    option2 |= int(read_callback) << 7
    option3 = piece << 6
    if width_limit is not None:
        option3 |= 1 | width_limit << 1
    if height_limit is not None:
        option3 |= 8 | height_limit << 4
    return head + rows + bytes([option0, room_bytes & 255, option2, option3])


LIBRARY_ENCODER_SEEDS = {
    "packed-memory.bin": encoder_image(10, 3, pattern(6, 13)),
    "bytes-callback.bin": encoder_image(5, 2, bytes([0, 1, 2, 0, 255, 1, 0, 0, 9, 0]), callback=True,
                                        row_bytes=True, read_bytes=True, read_callback=True, retries=True, piece=1),
    "buffer-full-in-row.bin": encoder_image(16, 4, pattern(8, 14), room=2, room_bytes=13),
    "write-fails-in-header.bin": encoder_image(8, 1, b"\x81", callback=True, room=2, room_bytes=5),
    "rows-missing.bin": encoder_image(12, 5, pattern(5, 15)),
    "too-wide.bin": encoder_image(4096, 1, b""),
    "negative-height.bin": encoder_image(3, -1, b""),
    "zero-width.bin": encoder_image(0, 7, b"", decode_whole=True),
    "read-back-limits.bin": encoder_image(20, 3, pattern(9, 16), width_limit=1, height_limit=3, decode_whole=True),
    "wide-read-back-in-pieces.bin": encoder_image(300, 9, pattern(38 * 9, 17), room=1, read_callback=True, piece=3,
                                                  read_bytes=True),
}


def sink_input(pipe_size, reader_steps, writer_steps):
    """An input of descriptor_sink_fuzzer: the pipe's size (an index of
    pipe_sizes[]), the reader's steps and the writer's."""
    return bytes([pipe_size, len(reader_steps)]) + bytes(reader_steps) + b"".join(writer_steps)


# Indexes of read_sizes[] in descriptor_sink_fuzzer.cpp, by size.
READ = {1: 0, 3: 1, 100: 2, 1000: 3, 4095: 4, 4097: 5, 16384: 6, 65536: 7}
NO_WAIT, YIELD, WAIT_20_US, WAIT_200_US = range(4)
CLOSE = 0xFF
DIRECT_SIZE = 16 * 1024
SINK_CAPACITY = 32 * 1024


def read_step(size, wait=NO_WAIT):
    return READ[size] | wait << 3


def write(count):
    """A write of COUNT bytes, in the writer step that takes it."""
    if count < DIRECT_SIZE:
        return bytes([count >> 8, count & 255])
    if count - DIRECT_SIZE < DIRECT_SIZE:
        return bytes([64 | (count - DIRECT_SIZE) >> 8, (count - DIRECT_SIZE) & 255])
    assert count % 8 == 0 and count // 8 < DIRECT_SIZE
    return bytes([128 | count // 8 >> 8, count // 8 & 255])


FLUSH = bytes([192, 0])

SINK_SEEDS = {
    "small-writes-slow-reader.bin": sink_input(0, [read_step(100, WAIT_20_US), read_step(4097, YIELD)],
                                               [write(1000)] * 30 + [FLUSH] + [write(3000)] * 20),
    "buffer-edges.bin": sink_input(2, [read_step(4095), read_step(1000, WAIT_200_US)],
                                   [write(DIRECT_SIZE - 1), write(DIRECT_SIZE - 1), write(1), write(1), write(1),
                                    write(DIRECT_SIZE), write(0), FLUSH, FLUSH, write(SINK_CAPACITY)]),
    "large-blocks-short-reads.bin": sink_input(0, [read_step(1), read_step(4097), read_step(3, WAIT_20_US)],
                                               [write(20000), write(40000), write(5), write(DIRECT_SIZE)]),
    "default-pipe.bin": sink_input(3, [], [write(12000), write(24000), write(16000), write(16000), write(1), FLUSH,
                                           write(SINK_CAPACITY + 8)]),
    "reader-closes-in-a-large-write.bin": sink_input(0, [read_step(1000), CLOSE], [write(60000)]),
    "reader-closes-during-a-flush.bin": sink_input(1, [read_step(65536, WAIT_200_US), CLOSE],
                                                   [write(10000)] * 3 + [FLUSH, write(10)]),
}


def write_corpus(target, seeds):
    corpus = os.path.join(HERE, target, "corpus")
    shutil.rmtree(corpus, ignore_errors=True)
    os.makedirs(corpus)
    for file_name, data in seeds.items():
        with open(os.path.join(corpus, file_name), "wb") as f:
            f.write(data)
    return corpus


def main():
    corpus = write_corpus("pbm_to_yz", SEEDS)
    shutil.copy(os.path.join(HERE, "..", "examples", "sample.pbm"), os.path.join(corpus, "sample.pbm"))
    write_corpus("pbm_to_yz_large", LARGE_SEEDS)
    write_corpus("yz_to_pbm", YZ_SEEDS)
    write_corpus("library_pbm_reader", LIBRARY_PBM_SEEDS)
    write_corpus("library_yz_decoder", LIBRARY_YZ_SEEDS)
    write_corpus("library_encoder", LIBRARY_ENCODER_SEEDS)
    write_corpus("descriptor_sink", SINK_SEEDS)


if __name__ == "__main__":
    main()
