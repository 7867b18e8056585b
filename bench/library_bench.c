// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// The library's own path, memory to memory, for bench/run.py to count and
// time beside the programs:
//
//     library_bench [--time N] convert FILE.pbm       PBM to YZ in one call (pbmtoyz_convert)
//     library_bench [--time N] encode FILE.pbm        the same through a PBM reader and an
//                                                     encoder, a packed row at a time
//     library_bench [--time N] decode FILE.yz         YZ to packed rows (pbmtoyz_decode)
//     library_bench [--time N] decode-bytes FILE.yz   YZ to one byte per pixel
//
// and, as the floor of each, the least work in memory that gives the same
// bytes, with no library code: ideal-convert (raw PBM only: the header, then
// one copy of the raster with the pad bits cleared), ideal-decode (one copy
// with the pad bits cleared) and ideal-decode-bytes (eight bytes a byte from
// a 256-entry table).
//
// The file is read into memory first and the output made room for once.
// Without --time the work runs once and its result is written to standard
// output: the YZ bitmap, or the decoded rows as a raw PBM image (the bytes a
// pixel packed back), which run.py holds to the programs' output byte for
// byte. All the work is in library_work(), which run.py has callgrind count
// on its own (--toggle-collect=library_work). With --time N the work runs
// N times after one run to warm up, each timed by CLOCK_MONOTONIC, and the
// median time of one run, in nanoseconds, is the only output.
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "pbmtoyz.h"

static const char* program_name = "library_bench";

static void fail(const char* what, const char* why) {
    fprintf(stderr, "%s: %s: %s\n", program_name, what, why);
    exit(1);
}

static unsigned char* read_file(const char* name, size_t* size) {
    FILE* file = fopen(name, "rb");
    if (file == NULL) fail(name, "cannot open");
    size_t capacity = 1 << 16;
    size_t used = 0;
    unsigned char* bytes = malloc(capacity);
    for (;;) {
        if (bytes == NULL) fail(name, "out of memory");
        used += fread(bytes + used, 1, capacity - used, file);
        if (used < capacity) break;
        capacity *= 2;
        bytes = realloc(bytes, capacity);
    }
    if (ferror(file)) fail(name, "read error");
    fclose(file);
    *size = used;
    return bytes;
}

enum mode {
    mode_convert,
    mode_encode,
    mode_decode,
    mode_decode_bytes,
    mode_ideal_convert,
    mode_ideal_decode,
    mode_ideal_decode_bytes,
};
static const char* const mode_names[] = {"convert",       "encode",        "decode",
                                         "decode-bytes",  "ideal-convert", "ideal-decode",
                                         "ideal-decode-bytes"};
enum { mode_count = sizeof mode_names / sizeof mode_names[0] };

static int is_decoding(enum mode mode) {
    return mode == mode_decode || mode == mode_decode_bytes || mode == mode_ideal_decode ||
           mode == mode_ideal_decode_bytes;
}

static int layout_of(enum mode mode) {
    return mode == mode_decode_bytes || mode == mode_ideal_decode_bytes ? PBMTOYZ_ROW_BYTES : PBMTOYZ_ROW_PACKED;
}

// What library_work made in the output: its size and, for a decoding, the
// dimensions.
struct result {
    size_t size;
    pbmtoyz_dimensions dimensions;
};

// Fails unless CALL returns PBMTOYZ_OK, with the context's MESSAGE, which is
// asked for only then.
#define CHECK(call, what, message)                                                  \
    do {                                                                            \
        const int status_ = (call);                                                 \
        if (status_ != PBMTOYZ_OK) fail(what, *(message) != '\0' ? (message) : pbmtoyz_strerror(status_)); \
    } while (0)

// A YZ bitmap is never more than 8 bytes longer than the PBM image it comes
// from: a raw raster is as long as the YZ body and its header at least 6
// bytes, and a plain raster has a byte or more for each pixel.
static size_t yz_room(size_t pbm_size) { return pbm_size + 8; }

static struct result convert(const unsigned char* pbm, size_t size, unsigned char* out, size_t room) {
    struct result made = {0, {0, 0}};
    pbmtoyz_pbm_reader* reader = pbmtoyz_pbm_reader_new();
    pbmtoyz_encoder* encoder = pbmtoyz_encoder_new();
    if (reader == NULL || encoder == NULL) fail("convert", "out of memory");
    CHECK(pbmtoyz_pbm_reader_set_buffer(reader, pbm, size), "input", pbmtoyz_pbm_reader_message(reader));
    CHECK(pbmtoyz_encoder_set_buffer(encoder, out, room), "output", pbmtoyz_encoder_message(encoder));
    // The encoder's message is set where the output failed, the reader's
    // where the input did.
    CHECK(pbmtoyz_convert(reader, encoder), "convert",
          *pbmtoyz_encoder_message(encoder) != '\0' ? pbmtoyz_encoder_message(encoder)
                                                    : pbmtoyz_pbm_reader_message(reader));
    made.size = pbmtoyz_encoder_size(encoder);
    pbmtoyz_encoder_free(encoder);
    pbmtoyz_pbm_reader_free(reader);
    return made;
}

static struct result encode(const unsigned char* pbm, size_t size, unsigned char* out, size_t room) {
    struct result made = {0, {0, 0}};
    pbmtoyz_pbm_reader* reader = pbmtoyz_pbm_reader_new();
    pbmtoyz_encoder* encoder = pbmtoyz_encoder_new();
    if (reader == NULL || encoder == NULL) fail("encode", "out of memory");
    CHECK(pbmtoyz_pbm_reader_set_buffer(reader, pbm, size), "input", pbmtoyz_pbm_reader_message(reader));
    pbmtoyz_dimensions dimensions;
    CHECK(pbmtoyz_pbm_reader_read_header(reader, &dimensions), "header", pbmtoyz_pbm_reader_message(reader));
    unsigned char* row = malloc(pbmtoyz_row_size(dimensions.width, PBMTOYZ_ROW_PACKED) + 1);
    if (row == NULL) fail("encode", "out of memory");
    CHECK(pbmtoyz_encoder_set_buffer(encoder, out, room), "output", pbmtoyz_encoder_message(encoder));
    CHECK(pbmtoyz_encoder_write_header(encoder, &dimensions), "header", pbmtoyz_encoder_message(encoder));
    for (int y = 0; y < dimensions.height; ++y) {
        CHECK(pbmtoyz_pbm_reader_read_row(reader, row, PBMTOYZ_ROW_PACKED), "row", pbmtoyz_pbm_reader_message(reader));
        CHECK(pbmtoyz_encoder_write_row(encoder, row, PBMTOYZ_ROW_PACKED), "row", pbmtoyz_encoder_message(encoder));
    }
    CHECK(pbmtoyz_encoder_finish(encoder), "finish", pbmtoyz_encoder_message(encoder));
    made.size = pbmtoyz_encoder_size(encoder);
    free(row);
    pbmtoyz_encoder_free(encoder);
    pbmtoyz_pbm_reader_free(reader);
    return made;
}

static struct result decode(const unsigned char* yz, size_t size, unsigned char* out, size_t room, int layout) {
    struct result made = {0, {0, 0}};
    CHECK(pbmtoyz_decode(yz, size, PBMTOYZ_MAX_DIMENSION, PBMTOYZ_MAX_DIMENSION, &made.dimensions, out, room, layout),
          "decode", "pbmtoyz_decode failed");
    made.size = pbmtoyz_row_size(made.dimensions.width, layout) * (size_t)made.dimensions.height;
    return made;
}

// ---- The floors: no library code ----

static int is_pbm_white(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// White space and comments from *AT on, then a decimal number.
static int pbm_number(const unsigned char* pbm, size_t size, size_t* at) {
    while (*at < size && (is_pbm_white(pbm[*at]) || pbm[*at] == '#')) {
        if (pbm[*at] == '#')
            while (*at < size && pbm[*at] != '\n' && pbm[*at] != '\r') ++*at;
        else
            ++*at;
    }
    int value = 0;
    if (*at == size || pbm[*at] < '0' || pbm[*at] > '9') fail("ideal-convert", "bad header");
    while (*at < size && pbm[*at] >= '0' && pbm[*at] <= '9' && value <= PBMTOYZ_MAX_DIMENSION)
        value = value * 10 + (pbm[(*at)++] - '0');
    if (value > PBMTOYZ_MAX_DIMENSION) fail("ideal-convert", "too large for a YZ bitmap");
    return value;
}

// Clears the pad bits at the end of each of HEIGHT rows of ROW_BYTES at ROWS.
static void clear_pads(unsigned char* rows, int width, int height) {
    const size_t row_bytes = ((size_t)width + 7) / 8;
    const unsigned pad_bits = (unsigned)(row_bytes * 8 - (size_t)width);
    if (pad_bits == 0) return;
    const unsigned char keep = (unsigned char)(0xFFu << pad_bits);
    for (size_t i = row_bytes - 1; i < row_bytes * (size_t)height; i += row_bytes) rows[i] &= keep;
}

static struct result ideal_convert(const unsigned char* pbm, size_t size, unsigned char* out, size_t room) {
    struct result made = {0, {0, 0}};
    if (size < 2 || pbm[0] != 'P' || pbm[1] != '4') fail("ideal-convert", "not a raw PBM image");
    size_t at = 2;
    const int width = pbm_number(pbm, size, &at);
    const int height = pbm_number(pbm, size, &at);
    if (at == size || !is_pbm_white(pbm[at])) fail("ideal-convert", "bad header");
    ++at;
    const size_t body = ((size_t)width + 7) / 8 * (size_t)height;
    if (size - at < body) fail("ideal-convert", "premature end of file in the raster");
    if (room < 8 + body) fail("ideal-convert", "no room");
    const unsigned char header[8] = {
        'y', 'z',
        (unsigned char)(0x20 + ((width >> 6) & 63)), (unsigned char)(0x20 + (width & 63)),
        (unsigned char)(0x20 + ((height >> 6) & 63)), (unsigned char)(0x20 + (height & 63)),
        '!', ' ',
    };
    memcpy(out, header, sizeof header);
    memcpy(out + 8, pbm + at, body);
    clear_pads(out + 8, width, height);
    made.size = 8 + body;
    return made;
}

static pbmtoyz_dimensions ideal_yz_header(const unsigned char* yz, size_t size) {
    if (size < 8 || yz[0] != 'y' || yz[1] != 'z' || yz[6] != '!') fail("ideal-decode", "not a YZ bitmap");
    for (int i = 2; i < 6; ++i)
        if (yz[i] < 0x20 || yz[i] > 0x5F) fail("ideal-decode", "bad YZ header digit");
    const pbmtoyz_dimensions dimensions = {((yz[2] - 0x20) << 6) + yz[3] - 0x20, ((yz[4] - 0x20) << 6) + yz[5] - 0x20};
    if (size - 8 < ((size_t)dimensions.width + 7) / 8 * (size_t)dimensions.height)
        fail("ideal-decode", "premature end of file in the raster");
    return dimensions;
}

static struct result ideal_decode(const unsigned char* yz, size_t size, unsigned char* out, size_t room) {
    struct result made = {0, ideal_yz_header(yz, size)};
    made.size = ((size_t)made.dimensions.width + 7) / 8 * (size_t)made.dimensions.height;
    if (room < made.size) fail("ideal-decode", "no room");
    memcpy(out, yz + 8, made.size);
    clear_pads(out, made.dimensions.width, made.dimensions.height);
    return made;
}

// Each byte's eight pixels, a byte each (1 for black), in memory order.
static uint64_t pixel_bytes[256];

static void make_pixel_bytes(void) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned char pixels[8];
        for (unsigned i = 0; i < 8; ++i) pixels[i] = (unsigned char)(byte >> (7 - i) & 1u);
        memcpy(&pixel_bytes[byte], pixels, 8);
    }
}

static struct result ideal_decode_bytes(const unsigned char* yz, size_t size, unsigned char* out, size_t room) {
    struct result made = {0, ideal_yz_header(yz, size)};
    const size_t width = (size_t)made.dimensions.width;
    const size_t whole = width / 8;
    const size_t rest = width % 8;
    made.size = width * (size_t)made.dimensions.height;
    if (room < made.size) fail("ideal-decode-bytes", "no room");
    const unsigned char* in = yz + 8;
    for (int y = 0; y < made.dimensions.height; ++y) {
        for (size_t i = 0; i < whole; ++i, out += 8) memcpy(out, &pixel_bytes[*in++], 8);
        if (rest > 0) {
            memcpy(out, &pixel_bytes[*in++], rest);
            out += rest;
        }
    }
    return made;
}

// Not inlined, so that callgrind finds it by its name.
__attribute__((noinline)) struct result library_work(enum mode mode, const unsigned char* input, size_t size,
                                                     unsigned char* out, size_t room) {
    switch (mode) {
        case mode_convert: return convert(input, size, out, room);
        case mode_encode: return encode(input, size, out, room);
        case mode_decode: return decode(input, size, out, room, PBMTOYZ_ROW_PACKED);
        case mode_decode_bytes: return decode(input, size, out, room, PBMTOYZ_ROW_BYTES);
        case mode_ideal_convert: return ideal_convert(input, size, out, room);
        case mode_ideal_decode: return ideal_decode(input, size, out, room);
        case mode_ideal_decode_bytes: return ideal_decode_bytes(input, size, out, room);
    }
    fail("mode", "unknown");
    return (struct result){0, {0, 0}};
}

// The decoded rows as a raw PBM image, to compare with yztopbm's.
static void write_pbm(const unsigned char* pixels, const struct result* made, int layout) {
    const int width = made->dimensions.width;
    const size_t row_bytes = pbmtoyz_row_size(width, PBMTOYZ_ROW_PACKED);
    unsigned char* row = malloc(row_bytes + 1);
    if (row == NULL) fail("output", "out of memory");
    printf("P4\n%d %d\n", width, made->dimensions.height);
    for (int y = 0; y < made->dimensions.height; ++y) {
        const unsigned char* at = pixels + pbmtoyz_row_size(width, layout) * (size_t)y;
        if (layout == PBMTOYZ_ROW_PACKED) {
            memcpy(row, at, row_bytes);
        } else {
            memset(row, 0, row_bytes);
            for (int x = 0; x < width; ++x)
                if (at[x] != 0) row[x / 8] = (unsigned char)(row[x / 8] | 0x80u >> x % 8);
        }
        fwrite(row, 1, row_bytes, stdout);
    }
    free(row);
}

static double now_ns(void) {
    struct timespec at;
    clock_gettime(CLOCK_MONOTONIC, &at);
    return (double)at.tv_sec * 1e9 + (double)at.tv_nsec;
}

static int by_value(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    long runs = 0;
    if (argc == 5 && strcmp(argv[1], "--time") == 0) {
        runs = strtol(argv[2], NULL, 10);
        argc -= 2;
        argv += 2;
    }
    int mode = -1;
    for (int i = 0; argc == 3 && i < mode_count; ++i)
        if (strcmp(argv[1], mode_names[i]) == 0) mode = i;
    if (mode < 0 || runs < 0 || runs > 10000000) {
        fprintf(stderr, "usage: %s [--time N] convert|encode|decode|decode-bytes|ideal-convert|ideal-decode|"
                        "ideal-decode-bytes FILE\n", program_name);
        return 2;
    }
    size_t size;
    unsigned char* input = read_file(argv[2], &size);
    // Room for the output, made once: from the YZ header for a decoding.
    size_t room = yz_room(size);
    if (is_decoding((enum mode)mode)) {
        pbmtoyz_dimensions dimensions;
        if (pbmtoyz_yz_dimensions(input, size, &dimensions) != PBMTOYZ_OK) fail(argv[2], "not a YZ bitmap");
        room = pbmtoyz_row_size(dimensions.width, layout_of((enum mode)mode)) * (size_t)dimensions.height;
    }
    unsigned char* out = malloc(room + 1);
    if (out == NULL) fail("output", "out of memory");
    make_pixel_bytes();

    if (runs > 0) {
        double* times = malloc((size_t)runs * sizeof *times);
        if (times == NULL) fail("times", "out of memory");
        (void)library_work((enum mode)mode, input, size, out, room);  // the output's pages touched once
        for (long run = 0; run < runs; ++run) {
            const double start = now_ns();
            (void)library_work((enum mode)mode, input, size, out, room);
            times[run] = now_ns() - start;
        }
        qsort(times, (size_t)runs, sizeof *times, by_value);
        printf("%.1f\n", times[runs / 2]);
        free(times);
    } else {
        const struct result made = library_work((enum mode)mode, input, size, out, room);
        if (is_decoding((enum mode)mode))
            write_pbm(out, &made, layout_of((enum mode)mode));
        else
            fwrite(out, 1, made.size, stdout);
    }
    free(out);
    free(input);
    return fflush(stdout) == 0 ? 0 : 1;
}
