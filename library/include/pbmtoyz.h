/* SPDX-License-Identifier: MIT */
/*
 * libpbmtoyz: write and read YZ bitmaps, and read PBM images, from C or C++.
 *
 * A YZ bitmap is an 8-byte header of printable characters ("yz", the width
 * and the height as two digits each, "!" for one bit a pixel, " ") and then
 * the rows, top to bottom, each (width + 7) / 8 bytes: the pixels left to
 * right, most significant bit first, 1 = black, padded with zero bits to a
 * whole byte. yz(5) describes it byte by byte.
 *
 * The library has three kinds of context: an encoder writes a YZ bitmap, a
 * decoder reads one, and a PBM reader reads a PBM image (plain P1 or raw
 * P4). The caller makes each one, gives it its input or output (memory that
 * the caller owns, a callback, a FILE* or a file descriptor), reads or writes
 * the header and then the rows one at a time, and frees it. Rows come in
 * two layouts: packed, as a YZ row is laid out, or one byte per pixel.
 *
 * Every call returns PBMTOYZ_OK or one of the error codes below, and
 * nothing in the library prints, exits or keeps state outside its
 * contexts: threads may work at once, each with contexts of its own. A
 * context that has failed keeps its failure: every later call on it
 * returns the same code, and its message says what went wrong and where
 * ("premature end of file in row 12 of 40").
 *
 * No call lets an exception or a signal out: memory that cannot be had is
 * PBMTOYZ_ERROR_MEMORY, and the context stays safe to free. A call on a
 * context from inside one of its own calls (from a callback) fails the
 * context with PBMTOYZ_ERROR_ARGUMENT, and the call that runs returns that
 * failure too; freeing a context from inside one of its calls does nothing.
 * Every _free function takes a null pointer and does nothing.
 *
 * ABI: functions are only added, in minor versions; the error codes and
 * the structures below never change within a major version, whose number
 * is the shared library's SONAME (libpbmtoyz.so.1).
 */
#ifndef PBMTOYZ_H
#define PBMTOYZ_H

#include <stddef.h>
#include <stdio.h>

/* Where a shared library marks what it exports. The static library and the
 * programs linking it define PBMTOYZ_STATIC (its CMake target and
 * `pkg-config --static` do), so that Windows does not look for a DLL. */
#if defined(PBMTOYZ_STATIC)
#define PBMTOYZ_API
#elif defined(_WIN32)
#if defined(PBMTOYZ_BUILDING)
#define PBMTOYZ_API __declspec(dllexport)
#else
#define PBMTOYZ_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define PBMTOYZ_API __attribute__((visibility("default")))
#else
#define PBMTOYZ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define PBMTOYZ_VERSION_MAJOR 1
#define PBMTOYZ_VERSION_MINOR 1
#define PBMTOYZ_VERSION_PATCH 0

/* The version of the library the program runs with, as "1.1.0". */
PBMTOYZ_API const char* pbmtoyz_version(void);

/* The largest width or height that a YZ header can hold: two digits of six
 * bits each. */
#define PBMTOYZ_MAX_DIMENSION 4095

/* What a call returns. The numbers never change; new codes are added at the
 * end. */
enum pbmtoyz_status {
    PBMTOYZ_OK = 0,
    PBMTOYZ_ERROR_ARGUMENT = 1,      /* a null pointer, an unknown layout, a call out of order */
    PBMTOYZ_ERROR_MEMORY = 2,        /* out of memory */
    PBMTOYZ_ERROR_READ = 3,          /* the input failed */
    PBMTOYZ_ERROR_WRITE = 4,         /* the output failed */
    PBMTOYZ_ERROR_TRUNCATED = 5,     /* the input ended before the image did */
    PBMTOYZ_ERROR_NOT_PBM = 6,       /* the input is not a PBM image */
    PBMTOYZ_ERROR_BAD_PBM = 7,       /* a PBM header or raster that breaks the format */
    PBMTOYZ_ERROR_NOT_YZ = 8,        /* the input is not a YZ bitmap */
    PBMTOYZ_ERROR_BAD_YZ = 9,        /* a YZ header that breaks the format */
    PBMTOYZ_ERROR_TOO_LARGE = 10,    /* wider or taller than PBMTOYZ_MAX_DIMENSION */
    PBMTOYZ_ERROR_LIMIT = 11,        /* wider or taller than the limits the caller set */
    PBMTOYZ_ERROR_ROWS_MISSING = 12, /* finished before every row was written */
    PBMTOYZ_ERROR_BUFFER_FULL = 13   /* the caller's output buffer is too small */
};

/* A short text for STATUS, "premature end of file"; for an unknown code,
 * "unknown error". The text is static: never freed, the same for all threads. */
PBMTOYZ_API const char* pbmtoyz_strerror(int status);

/* The size of an image in pixels. */
typedef struct pbmtoyz_dimensions {
    int width;
    int height;
} pbmtoyz_dimensions;

/* How a row is given or taken. */
enum pbmtoyz_layout {
    /* (width + 7) / 8 bytes, the first pixel in the most significant bit of
     * the first byte, 1 = black. Rows that the library hands over have their
     * pad bits clear; in rows it is given, the pad bits are ignored. */
    PBMTOYZ_ROW_PACKED = 0,
    /* width bytes, one a pixel: the library hands over 1 for black and 0 for
     * white, and takes any byte other than 0 as black. */
    PBMTOYZ_ROW_BYTES = 1
};

/* The bytes of one row of WIDTH pixels in LAYOUT; 0 for a negative width or
 * an unknown layout. */
PBMTOYZ_API size_t pbmtoyz_row_size(int width, int layout);

/* The bytes of a whole YZ bitmap of these dimensions, header included; 0
 * when a dimension is negative or larger than PBMTOYZ_MAX_DIMENSION. */
PBMTOYZ_API size_t pbmtoyz_yz_size(const pbmtoyz_dimensions* dimensions);

/* A caller's input: reads up to SIZE bytes into BUFFER and stores how many
 * in *GOT, 0 only at the end of the input. Returns 0, or an error number
 * (errno) when the read failed, and then nothing was read, whatever *GOT
 * says. EINTR has the read tried again at once; EAGAIN too, a few times,
 * then after a pause of a millisecond each time. */
typedef int (*pbmtoyz_read_function)(void* user, void* buffer, size_t size, size_t* got);

/* A caller's output: writes all SIZE bytes. Returns 0, or an error number
 * (errno) when the write failed, which fails the encoder. */
typedef int (*pbmtoyz_write_function)(void* user, const void* bytes, size_t size);

/* ---- Writing YZ bitmaps ---------------------------------------------- */

typedef struct pbmtoyz_encoder pbmtoyz_encoder;

/* A new encoder, or null when there is no memory for one. */
PBMTOYZ_API pbmtoyz_encoder* pbmtoyz_encoder_new(void);
PBMTOYZ_API void pbmtoyz_encoder_free(pbmtoyz_encoder* encoder);

/* Where the bitmap goes; exactly one of these, before the header. A buffer
 * stays the caller's and must outlive the encoder; a bitmap that does not
 * fit fails with PBMTOYZ_ERROR_BUFFER_FULL. FILE and FD stay open. */
PBMTOYZ_API int pbmtoyz_encoder_set_buffer(pbmtoyz_encoder* encoder, void* buffer, size_t capacity);
PBMTOYZ_API int pbmtoyz_encoder_set_callback(pbmtoyz_encoder* encoder, pbmtoyz_write_function write, void* user);
PBMTOYZ_API int pbmtoyz_encoder_set_file(pbmtoyz_encoder* encoder, FILE* file);
PBMTOYZ_API int pbmtoyz_encoder_set_fd(pbmtoyz_encoder* encoder, int fd);

/* Writes the header. Each dimension from 0 to PBMTOYZ_MAX_DIMENSION. */
PBMTOYZ_API int pbmtoyz_encoder_write_header(pbmtoyz_encoder* encoder, const pbmtoyz_dimensions* dimensions);

/* Writes the next row, pbmtoyz_row_size(width, LAYOUT) bytes at ROW. */
PBMTOYZ_API int pbmtoyz_encoder_write_row(pbmtoyz_encoder* encoder, const void* row, int layout);

/* Ends the bitmap: PBMTOYZ_ERROR_ROWS_MISSING unless every row was written.
 * What a FILE or a descriptor still holds is flushed; the encoder writes
 * nothing more.
 *
 * After a failure the output holds the header and the rows written before
 * it, as the programs leave theirs: a descriptor gets them by the time the
 * failure is returned, a FILE holds them in its own buffer, a caller's
 * buffer or callback has had them. */
PBMTOYZ_API int pbmtoyz_encoder_finish(pbmtoyz_encoder* encoder);

/* How many bytes of the bitmap the encoder has accepted so far: those its
 * output has had, and for a descriptor those still in the encoder's buffer,
 * which leave at the finish, a failure or the free. */
PBMTOYZ_API size_t pbmtoyz_encoder_size(const pbmtoyz_encoder* encoder);

/* What went wrong, in a sentence without a capital or a full stop; "" while
 * nothing has. The text lasts as long as the encoder. */
PBMTOYZ_API const char* pbmtoyz_encoder_message(const pbmtoyz_encoder* encoder);

/* ---- Reading YZ bitmaps ---------------------------------------------- */

typedef struct pbmtoyz_decoder pbmtoyz_decoder;

PBMTOYZ_API pbmtoyz_decoder* pbmtoyz_decoder_new(void);
PBMTOYZ_API void pbmtoyz_decoder_free(pbmtoyz_decoder* decoder);

/* Where the bitmap comes from; exactly one of these, before the header. The
 * decoder reads ahead: from a FILE or FD, what it read past the bitmap is
 * put back where the input can seek when the decoder is freed. */
PBMTOYZ_API int pbmtoyz_decoder_set_buffer(pbmtoyz_decoder* decoder, const void* bytes, size_t size);
PBMTOYZ_API int pbmtoyz_decoder_set_callback(pbmtoyz_decoder* decoder, pbmtoyz_read_function read, void* user);
PBMTOYZ_API int pbmtoyz_decoder_set_file(pbmtoyz_decoder* decoder, FILE* file);
PBMTOYZ_API int pbmtoyz_decoder_set_fd(pbmtoyz_decoder* decoder, int fd);

/* The largest width and height the caller accepts, for input it does not
 * trust: a larger header fails with PBMTOYZ_ERROR_LIMIT. Each from 0 to
 * PBMTOYZ_MAX_DIMENSION, which is the default. Before the header. */
PBMTOYZ_API int pbmtoyz_decoder_set_limits(pbmtoyz_decoder* decoder, int max_width, int max_height);

/* Reads and checks the header. */
PBMTOYZ_API int pbmtoyz_decoder_read_header(pbmtoyz_decoder* decoder, pbmtoyz_dimensions* dimensions);

/* Reads the next row into ROW, pbmtoyz_row_size(width, LAYOUT) bytes. */
PBMTOYZ_API int pbmtoyz_decoder_read_row(pbmtoyz_decoder* decoder, void* row, int layout);

PBMTOYZ_API const char* pbmtoyz_decoder_message(const pbmtoyz_decoder* decoder);

/* ---- Reading PBM images ---------------------------------------------- */

typedef struct pbmtoyz_pbm_reader pbmtoyz_pbm_reader;

PBMTOYZ_API pbmtoyz_pbm_reader* pbmtoyz_pbm_reader_new(void);
PBMTOYZ_API void pbmtoyz_pbm_reader_free(pbmtoyz_pbm_reader* reader);

/* As for the decoder. */
PBMTOYZ_API int pbmtoyz_pbm_reader_set_buffer(pbmtoyz_pbm_reader* reader, const void* bytes, size_t size);
PBMTOYZ_API int pbmtoyz_pbm_reader_set_callback(pbmtoyz_pbm_reader* reader, pbmtoyz_read_function read, void* user);
PBMTOYZ_API int pbmtoyz_pbm_reader_set_file(pbmtoyz_pbm_reader* reader, FILE* file);
PBMTOYZ_API int pbmtoyz_pbm_reader_set_fd(pbmtoyz_pbm_reader* reader, int fd);

/* The largest width and height the caller accepts, for input it does not
 * trust: a larger header fails with PBMTOYZ_ERROR_LIMIT as soon as the
 * dimension is read. Each from 0 up; by default there is no limit (a PBM
 * header may give up to INT_MAX), though pbmtoyz_convert refuses more than
 * PBMTOYZ_MAX_DIMENSION. Before the header. */
PBMTOYZ_API int pbmtoyz_pbm_reader_set_limits(pbmtoyz_pbm_reader* reader, int max_width, int max_height);

PBMTOYZ_API int pbmtoyz_pbm_reader_read_header(pbmtoyz_pbm_reader* reader, pbmtoyz_dimensions* dimensions);
PBMTOYZ_API int pbmtoyz_pbm_reader_read_row(pbmtoyz_pbm_reader* reader, void* row, int layout);
PBMTOYZ_API const char* pbmtoyz_pbm_reader_message(const pbmtoyz_pbm_reader* reader);

/* ---- Whole images ---------------------------------------------------- */

/* Converts the PBM image that READER reads to a YZ bitmap that ENCODER
 * writes, header to finish, a row at a time. On failure, the message of the
 * one that failed says why: the reader's for the input, the encoder's for
 * the output and for an image too large. */
PBMTOYZ_API int pbmtoyz_convert(pbmtoyz_pbm_reader* reader, pbmtoyz_encoder* encoder);

/* Encodes an image held in memory, its rows one after another in LAYOUT,
 * into YZ (at most CAPACITY bytes), and stores the bitmap's size in *SIZE.
 * An image of width or height 0 may come with null PIXELS. Note the order:
 * the image comes first here, the bitmap first in pbmtoyz_decode. */
PBMTOYZ_API int pbmtoyz_encode(const pbmtoyz_dimensions* dimensions, const void* pixels, int layout, void* yz,
                               size_t capacity, size_t* size);

/* Decodes the YZ bitmap of SIZE bytes at YZ into PIXELS (at most CAPACITY
 * bytes), its rows one after another in LAYOUT, and stores its dimensions
 * in *DIMENSIONS. MAX_WIDTH and MAX_HEIGHT are limits as for
 * pbmtoyz_decoder_set_limits. */
PBMTOYZ_API int pbmtoyz_decode(const void* yz, size_t size, int max_width, int max_height,
                               pbmtoyz_dimensions* dimensions, void* pixels, size_t capacity, int layout);

/* ---- Added in 1.1 ---------------------------------------------------- */

/* The dimensions in the header of the YZ bitmap of SIZE bytes at YZ, of
 * which the first 8 are enough: for a caller that decodes bytes of unknown
 * dimensions, first this, then pbmtoyz_decode into pixels of the size
 * pbmtoyz_row_size(width, layout) * height. */
PBMTOYZ_API int pbmtoyz_yz_dimensions(const void* yz, size_t size, pbmtoyz_dimensions* dimensions);

/* pbmtoyz_encode and pbmtoyz_decode, which also copy the message of a
 * failure into MESSAGE, MESSAGE_SIZE bytes with the terminating null (cut
 * short where it does not fit); "" when all went well. */
PBMTOYZ_API int pbmtoyz_encode_with_message(const pbmtoyz_dimensions* dimensions, const void* pixels, int layout,
                                            void* yz, size_t capacity, size_t* size, char* message,
                                            size_t message_size);
PBMTOYZ_API int pbmtoyz_decode_with_message(const void* yz, size_t size, int max_width, int max_height,
                                            pbmtoyz_dimensions* dimensions, void* pixels, size_t capacity,
                                            int layout, char* message, size_t message_size);

/* After pbmtoyz_convert, the message of whichever context failed, the
 * reader's or the encoder's; "" when neither has. The text lasts as long as
 * the context it belongs to. */
PBMTOYZ_API const char* pbmtoyz_convert_message(const pbmtoyz_pbm_reader* reader, const pbmtoyz_encoder* encoder);

#ifdef __cplusplus
}
#endif

#endif
