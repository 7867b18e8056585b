// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// What both ideal converters share: the input, the PBM header and the YZ
// header. They are the benchmark's floor, the least work that gives
// pbmtoyz's bytes, so they read and write in large blocks straight through
// read() and write() and keep nothing but the current block.
#ifndef BENCH_IDEAL_COMMON_H
#define BENCH_IDEAL_COMMON_H

#include <errno.h>
#include <fcntl.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum {
    io_block = 128 * 1024,  // the block cat uses: a larger one gains nothing
    yz_header_size = 8,
    yz_max_dimension = 4095,  // what the header's two 6-bit digits can hold
};

static const char* program_name;
static const char* file_name = "standard input";
static int input_fd = STDIN_FILENO;

// The input block. Data is read in behind yz_header_size spare bytes so the
// raw converter can put the YZ header in front of the first rows and send
// both with one write.
static unsigned char input[yz_header_size + io_block];
static size_t input_next, input_end;

static void fail(const char* what) {
    fprintf(stderr, "%s: %s: %s\n", program_name, file_name, what);
    exit(1);
}

static void open_input(int argc, char** argv) {
    program_name = argv[0];
    if (argc > 2) {
        fprintf(stderr, "usage: %s [pbmfile]\n", program_name);
        exit(1);
    }
    if (argc == 2) {
        file_name = argv[1];
        input_fd = open(file_name, O_RDONLY);
        if (input_fd < 0) fail(strerror(errno));
    }
}

// Reads the next block; false at the end of the input.
static bool refill(void) {
    ssize_t count;
    do {
        count = read(input_fd, input + yz_header_size, io_block);
    } while (count < 0 && errno == EINTR);
    if (count < 0) fail(strerror(errno));
    input_next = yz_header_size;
    input_end = yz_header_size + (size_t)count;
    return count > 0;
}

enum { end_of_input = -1 };

static int next_byte(void) {
    if (input_next == input_end && !refill()) return end_of_input;
    return input[input_next++];
}

static void write_all(const unsigned char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t done = write(STDOUT_FILENO, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) fail(strerror(errno));
        bytes += done;
        count -= (size_t)done;
    }
}

// The PBM white-space set, independent of the locale.
static bool is_white(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A comment runs up to and including the next CR or LF.
static void skip_comment(void) {
    int c;
    do {
        c = next_byte();
    } while (c != '\n' && c != '\r' && c != end_of_input);
}

// Reads one header number and the byte that ends it; a comment that ends it
// has been skipped.
static int read_dimension(int* terminator) {
    int c = next_byte();
    while (is_white(c) || c == '#') {
        if (c == '#') skip_comment();
        c = next_byte();
    }
    if (c < '0' || c > '9') fail("bad header: a dimension is missing");
    long value = 0;
    for (; c >= '0' && c <= '9'; c = next_byte()) {
        value = value * 10 + (c - '0');
        if (value > yz_max_dimension) fail("bad header: a dimension exceeds 4095");
    }
    if (c != end_of_input && !is_white(c) && c != '#') fail("bad header: a dimension is not a number");
    if (c == '#') skip_comment();
    *terminator = c;
    return (int)value;
}

// Reads "P<kind>", the width and the height, and leaves the input at the
// first byte of the raster.
static inline void read_pbm_header(char kind, int* width, int* height) {
    if (next_byte() != 'P' || next_byte() != kind) fail("not a PBM image of the kind this program reads");
    const int after_magic = next_byte();
    if (!is_white(after_magic) && after_magic != '#') fail("bad header after the magic number");
    if (after_magic == '#') skip_comment();
    int terminator;
    *width = read_dimension(&terminator);
    if (terminator == end_of_input) fail("premature end of file in the header");
    *height = read_dimension(&terminator);
    if (kind == '4' && terminator == '#') {
        // Comments after the height still need one white-space byte
        // between them and the raster.
        int c = next_byte();
        while (c == '#') {
            skip_comment();
            c = next_byte();
        }
        if (c != end_of_input && !is_white(c)) fail("bad header: no white space before the raster");
    }
}

static inline void put_yz_header(unsigned char* at, int width, int height) {
    const unsigned char header[yz_header_size] = {
        'y', 'z',
        (unsigned char)(0x20 + ((width >> 6) & 63)), (unsigned char)(0x20 + (width & 63)),
        (unsigned char)(0x20 + ((height >> 6) & 63)), (unsigned char)(0x20 + (height & 63)),
        '!', ' ',
    };
    memcpy(at, header, sizeof header);
}

#endif
