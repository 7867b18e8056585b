// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// The floor for yztopbm's raw (P4) output: a P4 raster is the YZ body with
// its pad bits cleared, so after the header this is a copy that masks the
// last byte of every row where it lies, one large read and one large write a
// block.
//
//     ideal_yz_raw [yzfile]
#include "ideal_yz.h"

// Clears the pad bits of the row ends within bytes[0, count); *column is how
// many bytes of the current row came before.
static void clear_pads(unsigned char* bytes, size_t count, size_t row_bytes, unsigned char keep, size_t* column) {
    for (size_t i = row_bytes - 1 - *column; i < count; i += row_bytes) bytes[i] &= keep;
    *column = (*column + count) % row_bytes;
}

int main(int argc, char** argv) {
    open_input(argc, argv);
    int width, height;
    read_yz_header(&width, &height);

    const size_t row_bytes = ((size_t)width + 7) / 8;
    const unsigned pad_bits = (unsigned)(row_bytes * 8 - (size_t)width);
    const unsigned char keep = (unsigned char)(0xFFu << pad_bits);
    size_t left = row_bytes * (size_t)height;
    size_t column = 0;

    // The PBM header, at most 16 bytes, goes in front of the first rows when
    // the YZ header and the spare bytes before it leave room, so that both
    // leave in one write.
    unsigned char header[16];
    const size_t header_length = put_pbm_header(header, '4', width, height);
    unsigned char* out = input + input_next;
    if (left > 0 && input_next >= header_length) {
        const size_t start = input_next - header_length;
        memcpy(input + start, header, header_length);
        out = input + start;
    } else {
        write_all(header, header_length);
    }
    while (left > 0) {
        if (input_next == input_end) {
            if (!refill()) fail("premature end of file in the raster");
            out = input + input_next;
        }
        unsigned char* body = input + input_next;
        const size_t ready = input_end - input_next;
        const size_t count = ready < left ? ready : left;
        if (pad_bits > 0) clear_pads(body, count, row_bytes, keep, &column);
        write_all(out, (size_t)(body + count - out));
        input_next += count;
        left -= count;
    }
    return 0;
}
