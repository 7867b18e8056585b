// SPDX-License-Identifier: MIT
// The WebAssembly module's entry points, over the C interface alone, for
// the npm package's loader (npm/index.js). Each whole-image call takes its
// input in memory the caller allocated with malloc, returns a status, and
// leaves its output in memory it allocated itself: the caller reads the
// pointer and the size from pbmtoyz_wasm_output and pbmtoyz_wasm_output_size,
// then frees the output. The message of the last failure is
// pbmtoyz_wasm_message, "" after a success.
#include <stdlib.h>
#include <string.h>

#include "pbmtoyz.h"

static char message[256];
static unsigned char* output;
static size_t output_size;

unsigned char* pbmtoyz_wasm_output(void) { return output; }
size_t pbmtoyz_wasm_output_size(void) { return output_size; }
const char* pbmtoyz_wasm_message(void) { return message; }

static void set_message(const char* text) {
    if (text == message) return;
    strncpy(message, text, sizeof message - 1);
    message[sizeof message - 1] = '\0';
}

// Starts a call: no output, no message.
static void start(void) {
    output = NULL;
    output_size = 0;
    message[0] = '\0';
}

static int fail(int status, const char* text) {
    set_message(text);
    free(output);
    output = NULL;
    output_size = 0;
    return status;
}

// The encoder's output: a buffer that doubles as the bitmap grows.
struct growing_buffer {
    unsigned char* bytes;
    size_t size;
    size_t capacity;
};

static int grow_and_write(void* user, const void* bytes, size_t size) {
    struct growing_buffer* buffer = user;
    if (size > buffer->capacity - buffer->size) {
        size_t capacity = buffer->capacity < 64 ? 64 : buffer->capacity;
        while (size > capacity - buffer->size) capacity *= 2;
        unsigned char* grown = realloc(buffer->bytes, capacity);
        if (grown == NULL) return 12;  // ENOMEM
        buffer->bytes = grown;
        buffer->capacity = capacity;
    }
    memcpy(buffer->bytes + buffer->size, bytes, size);
    buffer->size += size;
    return 0;
}

// The YZ bitmap that pbmtoyz writes for the PBM image of SIZE bytes at PBM.
int pbmtoyz_wasm_pbm_to_yz(const void* pbm, size_t size) {
    start();
    struct growing_buffer buffer = {NULL, 0, 0};
    pbmtoyz_pbm_reader* reader = pbmtoyz_pbm_reader_new();
    pbmtoyz_encoder* encoder = pbmtoyz_encoder_new();
    int status = PBMTOYZ_ERROR_MEMORY;
    if (reader != NULL && encoder != NULL) {
        status = pbmtoyz_pbm_reader_set_buffer(reader, pbm, size);
        if (status == PBMTOYZ_OK) status = pbmtoyz_encoder_set_callback(encoder, grow_and_write, &buffer);
        if (status == PBMTOYZ_OK) status = pbmtoyz_convert(reader, encoder);
        if (status != PBMTOYZ_OK) set_message(pbmtoyz_convert_message(reader, encoder));
    } else {
        set_message("out of memory");
    }
    pbmtoyz_pbm_reader_free(reader);
    pbmtoyz_encoder_free(encoder);
    output = buffer.bytes;
    output_size = buffer.size;
    if (status != PBMTOYZ_OK) {
        free(output);
        output = NULL;
        output_size = 0;
    }
    return status;
}

// Plain PBM lines are kept within 70 characters, as yztopbm keeps them.
enum { plain_line_length = 70 };

static size_t format_header(char* text, const char* magic, int width, int height) {
    // "P4\n" and two numbers of at most four digits each.
    char* at = text;
    memcpy(at, magic, 3);
    at += 3;
    const int numbers[2] = {width, height};
    for (int i = 0; i < 2; ++i) {
        char digits[12];
        int count = 0;
        int value = numbers[i];
        do {
            digits[count++] = (char)('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) *at++ = digits[--count];
        *at++ = i == 0 ? ' ' : '\n';
    }
    return (size_t)(at - text);
}

// The PBM image that yztopbm (with --plain when PLAIN is not 0) writes for
// the YZ bitmap of SIZE bytes at YZ.
int pbmtoyz_wasm_yz_to_pbm(const void* yz, size_t size, int plain) {
    start();
    pbmtoyz_decoder* decoder = pbmtoyz_decoder_new();
    if (decoder == NULL) return fail(PBMTOYZ_ERROR_MEMORY, "out of memory");
    pbmtoyz_dimensions image = {0, 0};
    int status = pbmtoyz_decoder_set_buffer(decoder, yz, size);
    if (status == PBMTOYZ_OK) status = pbmtoyz_decoder_read_header(decoder, &image);
    if (status != PBMTOYZ_OK) {
        set_message(pbmtoyz_decoder_message(decoder));
        pbmtoyz_decoder_free(decoder);
        return status;
    }
    const size_t width = (size_t)image.width;
    const size_t row_bytes = pbmtoyz_row_size(image.width, PBMTOYZ_ROW_PACKED);
    // A plain row is its digits and a line break after each 70 of them.
    const size_t line_breaks = width == 0 ? 0 : (width + plain_line_length - 1) / plain_line_length;
    const size_t out_row = plain ? width + line_breaks : row_bytes;
    output = malloc(16 + out_row * (size_t)image.height);
    unsigned char* row = malloc(row_bytes + 1);
    if (output == NULL || row == NULL) {
        free(row);
        pbmtoyz_decoder_free(decoder);
        return fail(PBMTOYZ_ERROR_MEMORY, "out of memory");
    }
    unsigned char* at = output + format_header((char*)output, plain ? "P1\n" : "P4\n", image.width, image.height);
    for (int y = 0; y < image.height && status == PBMTOYZ_OK; ++y) {
        status = pbmtoyz_decoder_read_row(decoder, row, PBMTOYZ_ROW_PACKED);
        if (status != PBMTOYZ_OK) break;
        if (!plain) {
            memcpy(at, row, row_bytes);
            at += row_bytes;
            continue;
        }
        for (size_t x = 0; x < width; ++x) {
            *at++ = ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? '1' : '0';
            if ((x + 1) % plain_line_length == 0 || x + 1 == width) *at++ = '\n';
        }
    }
    free(row);
    if (status != PBMTOYZ_OK) {
        set_message(pbmtoyz_decoder_message(decoder));
        pbmtoyz_decoder_free(decoder);
        return fail(status, message);
    }
    pbmtoyz_decoder_free(decoder);
    output_size = (size_t)(at - output);
    return PBMTOYZ_OK;
}

// The pixels of the YZ bitmap of SIZE bytes at YZ, its rows one after
// another in LAYOUT; its dimensions go to DIMENSIONS (two ints).
int pbmtoyz_wasm_decode(const void* yz, size_t size, int max_width, int max_height, int layout,
                        pbmtoyz_dimensions* dimensions) {
    start();
    pbmtoyz_decoder* decoder = pbmtoyz_decoder_new();
    if (decoder == NULL) return fail(PBMTOYZ_ERROR_MEMORY, "out of memory");
    int status = pbmtoyz_decoder_set_buffer(decoder, yz, size);
    if (status == PBMTOYZ_OK) status = pbmtoyz_decoder_set_limits(decoder, max_width, max_height);
    if (status == PBMTOYZ_OK) status = pbmtoyz_decoder_read_header(decoder, dimensions);
    if (status == PBMTOYZ_OK) {
        const size_t row_bytes = pbmtoyz_row_size(dimensions->width, layout);
        output_size = row_bytes * (size_t)dimensions->height;
        // One byte more, so that an image of no pixels has memory too.
        output = malloc(output_size + 1);
        if (output == NULL) status = PBMTOYZ_ERROR_MEMORY;
        for (int y = 0; y < dimensions->height && status == PBMTOYZ_OK; ++y)
            status = pbmtoyz_decoder_read_row(decoder, output + row_bytes * (size_t)y, layout);
    }
    if (status != PBMTOYZ_OK) {
        set_message(output == NULL && status == PBMTOYZ_ERROR_MEMORY ? "out of memory"
                                                                     : pbmtoyz_decoder_message(decoder));
        pbmtoyz_decoder_free(decoder);
        return fail(status, message);
    }
    pbmtoyz_decoder_free(decoder);
    return PBMTOYZ_OK;
}

// The YZ bitmap of the image of WIDTH x HEIGHT pixels at PIXELS, its rows
// one after another in LAYOUT.
int pbmtoyz_wasm_encode(int width, int height, const void* pixels, int layout) {
    start();
    const pbmtoyz_dimensions dimensions = {width, height};
    const size_t capacity = pbmtoyz_yz_size(&dimensions);
    // A bitmap too large or of a negative dimension is left for the encoder
    // to refuse in its own words, into no buffer.
    output = malloc(capacity + 1);
    if (output == NULL) return fail(PBMTOYZ_ERROR_MEMORY, "out of memory");
    const int status = pbmtoyz_encode_with_message(&dimensions, pixels, layout, output, capacity, &output_size,
                                                   message, sizeof message);
    if (status != PBMTOYZ_OK) return fail(status, message);
    return PBMTOYZ_OK;
}
