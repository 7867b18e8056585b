// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// The library's own path, memory to memory, for bench/run.py to count beside
// the programs:
//
//     library_bench convert FILE.pbm       PBM to YZ in one call (pbmtoyz_convert)
//     library_bench encode FILE.pbm        the same through a PBM reader and an
//                                          encoder, a packed row at a time
//     library_bench decode FILE.yz         YZ to packed rows (pbmtoyz_decode)
//     library_bench decode-bytes FILE.yz   YZ to one byte per pixel
//
// The file is read into memory first and the result written to standard
// output after: the YZ bitmap, or the decoded rows as a raw PBM image (the
// bytes a pixel packed back), which run.py holds to the programs' output
// byte for byte. All the work in between is in library_work(), which run.py
// has callgrind count on its own (--toggle-collect=library_work).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

enum mode { mode_convert, mode_encode, mode_decode, mode_decode_bytes };

// What library_work makes: bytes in memory and, for a decoding, the dimensions.
struct result {
    unsigned char* bytes;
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

static struct result convert(const unsigned char* pbm, size_t size) {
    struct result made = {malloc(yz_room(size)), 0, {0, 0}};
    pbmtoyz_pbm_reader* reader = pbmtoyz_pbm_reader_new();
    pbmtoyz_encoder* encoder = pbmtoyz_encoder_new();
    if (made.bytes == NULL || reader == NULL || encoder == NULL) fail("convert", "out of memory");
    CHECK(pbmtoyz_pbm_reader_set_buffer(reader, pbm, size), "input", pbmtoyz_pbm_reader_message(reader));
    CHECK(pbmtoyz_encoder_set_buffer(encoder, made.bytes, yz_room(size)), "output", pbmtoyz_encoder_message(encoder));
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

static struct result encode(const unsigned char* pbm, size_t size) {
    struct result made = {NULL, 0, {0, 0}};
    pbmtoyz_pbm_reader* reader = pbmtoyz_pbm_reader_new();
    pbmtoyz_encoder* encoder = pbmtoyz_encoder_new();
    if (reader == NULL || encoder == NULL) fail("encode", "out of memory");
    CHECK(pbmtoyz_pbm_reader_set_buffer(reader, pbm, size), "input", pbmtoyz_pbm_reader_message(reader));
    pbmtoyz_dimensions dimensions;
    CHECK(pbmtoyz_pbm_reader_read_header(reader, &dimensions), "header", pbmtoyz_pbm_reader_message(reader));
    const size_t yz_size = pbmtoyz_yz_size(&dimensions);
    unsigned char* row = malloc(pbmtoyz_row_size(dimensions.width, PBMTOYZ_ROW_PACKED) + 1);
    made.bytes = malloc(yz_size);
    if (yz_size == 0 || row == NULL || made.bytes == NULL) fail("encode", "too large, or out of memory");
    CHECK(pbmtoyz_encoder_set_buffer(encoder, made.bytes, yz_size), "output", pbmtoyz_encoder_message(encoder));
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

static struct result decode(const unsigned char* yz, size_t size, int layout) {
    struct result made = {NULL, 0, {0, 0}};
    // The dimensions from the header first, for the room: a YZ header is
    // its first 8 bytes.
    pbmtoyz_decoder* decoder = pbmtoyz_decoder_new();
    if (decoder == NULL) fail("decode", "out of memory");
    CHECK(pbmtoyz_decoder_set_buffer(decoder, yz, size < 8 ? size : 8), "input", pbmtoyz_decoder_message(decoder));
    CHECK(pbmtoyz_decoder_read_header(decoder, &made.dimensions), "header", pbmtoyz_decoder_message(decoder));
    pbmtoyz_decoder_free(decoder);
    made.size = pbmtoyz_row_size(made.dimensions.width, layout) * (size_t)made.dimensions.height;
    made.bytes = malloc(made.size + 1);
    if (made.bytes == NULL) fail("decode", "out of memory");
    CHECK(pbmtoyz_decode(yz, size, PBMTOYZ_MAX_DIMENSION, PBMTOYZ_MAX_DIMENSION, &made.dimensions, made.bytes,
                         made.size, layout),
          "decode", "pbmtoyz_decode failed");
    return made;
}

// Not inlined, so that callgrind finds it by its name.
__attribute__((noinline)) struct result library_work(enum mode mode, const unsigned char* input, size_t size) {
    switch (mode) {
        case mode_convert: return convert(input, size);
        case mode_encode: return encode(input, size);
        case mode_decode: return decode(input, size, PBMTOYZ_ROW_PACKED);
        case mode_decode_bytes: return decode(input, size, PBMTOYZ_ROW_BYTES);
    }
    fail("mode", "unknown");
    return (struct result){NULL, 0, {0, 0}};
}

// The decoded rows as a raw PBM image, to compare with yztopbm's.
static void write_pbm(const struct result* made, int layout) {
    const int width = made->dimensions.width;
    const size_t row_bytes = pbmtoyz_row_size(width, PBMTOYZ_ROW_PACKED);
    unsigned char* row = malloc(row_bytes + 1);
    if (row == NULL) fail("output", "out of memory");
    printf("P4\n%d %d\n", width, made->dimensions.height);
    for (int y = 0; y < made->dimensions.height; ++y) {
        const unsigned char* pixels = made->bytes + pbmtoyz_row_size(width, layout) * (size_t)y;
        if (layout == PBMTOYZ_ROW_PACKED) {
            memcpy(row, pixels, row_bytes);
        } else {
            memset(row, 0, row_bytes);
            for (int x = 0; x < width; ++x)
                if (pixels[x] != 0) row[x / 8] = (unsigned char)(row[x / 8] | 0x80u >> x % 8);
        }
        fwrite(row, 1, row_bytes, stdout);
    }
    free(row);
}

int main(int argc, char** argv) {
    static const char* const modes[] = {"convert", "encode", "decode", "decode-bytes"};
    int mode = -1;
    for (int i = 0; argc == 3 && i < 4; ++i)
        if (strcmp(argv[1], modes[i]) == 0) mode = i;
    if (mode < 0) {
        fprintf(stderr, "usage: %s convert|encode|decode|decode-bytes FILE\n", program_name);
        return 2;
    }
    size_t size;
    unsigned char* input = read_file(argv[2], &size);
    const struct result made = library_work((enum mode)mode, input, size);
    if (mode == mode_decode || mode == mode_decode_bytes)
        write_pbm(&made, mode == mode_decode ? PBMTOYZ_ROW_PACKED : PBMTOYZ_ROW_BYTES);
    else
        fwrite(made.bytes, 1, made.size, stdout);
    free(made.bytes);
    free(input);
    return fflush(stdout) == 0 ? 0 : 1;
}
