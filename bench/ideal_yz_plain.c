// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// The floor for yztopbm --plain: each byte of a row becomes its eight digits
// by one copy from a 256-entry table, and the row's digits go into the
// output block in lines of 70 with a line break after each and after the
// row's last, the output written one large block at a time.
//
//     ideal_yz_plain [yzfile]
#include "ideal_yz.h"

enum { line_length = 70 };

static char digits_of[256][8];
static unsigned char output[io_block];
static size_t output_used;

int main(int argc, char** argv) {
    open_input(argc, argv);
    int width, height;
    read_yz_header(&width, &height);
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit) digits_of[byte][bit] = ((byte >> (7 - bit)) & 1) ? '1' : '0';

    const size_t row_bytes = ((size_t)width + 7) / 8;
    output_used = put_pbm_header(output, '1', width, height);

    // One row's packed bytes, gathered across the input blocks, and its
    // digits, eight a byte, rounded up to whole bytes.
    static unsigned char row[(yz_max_dimension + 7) / 8];
    static char digits[(yz_max_dimension + 7) / 8 * 8];
    for (int y = 0; y < height; ++y) {
        size_t got = 0;
        while (got < row_bytes) {
            if (input_next == input_end && !refill()) fail("premature end of file in the raster");
            const size_t ready = input_end - input_next;
            const size_t count = ready < row_bytes - got ? ready : row_bytes - got;
            memcpy(row + got, input + input_next, count);
            input_next += count;
            got += count;
        }
        for (size_t i = 0; i < row_bytes; ++i) memcpy(digits + 8 * i, digits_of[row[i]], 8);
        for (int x = 0; x < width; x += line_length) {
            const int count = width - x < line_length ? width - x : line_length;
            if (io_block - output_used < (size_t)count + 1) {
                write_all(output, output_used);
                output_used = 0;
            }
            memcpy(output + output_used, digits + x, (size_t)count);
            output_used += (size_t)count;
            output[output_used++] = '\n';
        }
    }
    write_all(output, output_used);
    return 0;
}
