// SPDX-License-Identifier: MIT
// The library's face for its tests and fuzzers: ways to keep a run inside
// the process, and each form of the inner loops by name.
#ifndef PBM_PBM_TESTING_HPP
#define PBM_PBM_TESTING_HPP

#include <cstdio>
#include <vector>

#include "platform.hpp"

// Where fatal reports go. By default they are written to standard error and
// the process exits with the status. A test or a fuzzer can install a hook
// that takes the message instead and leaves by throwing; the hook must not
// return (if it does, the process exits as usual). Null restores the default.
using pm_fatal_hook = void (*)(int status, const char* message);
void pm_set_fatal_hook(pm_fatal_hook hook);

// Sends what the programs write (pm_output) to STREAM; null restores
// standard output.
void pm_set_output(FILE* stream);

// How many bytes the reader takes from its input at a time.
int pm_read_buffer_size();

// Expands COUNT raw bytes into 8 * COUNT pixels, most significant bit first.
using pbm_unpack_function = void(const unsigned char* bytes, int count, unsigned char* pixels);

// Takes pixels from the plain raster text in [*next, end) into
// row[0 .. room), skipping white space, and advances *next past what it took.
// Returns the number of pixels stored. It stops when the row is full, at a
// byte that is neither a digit nor white space, or when too little text is
// left for its word-sized steps; the caller takes the rest a byte at a time.
using pbm_scan_plain_function = int(const unsigned char** next, const unsigned char* end, unsigned char* row,
                                    int room);

// Packs the pixels of the plain raster text in [*next, end) into PACKED,
// eight to a byte, the first in the most significant bit, from pixel *x up
// to at most pixel WIDTH, skipping white space; advances *next and *x past
// what it took. The bits of PACKED after pixel *x in its byte are left zero,
// so the caller can add pixels one at a time; the bytes after that one may
// have been written. It stops as the scan above does; the bits before the
// starting pixel, in its byte, must be in place.
using pbm_pack_plain_function = void(const unsigned char** next, const unsigned char* end, unsigned char* packed,
                                     int* x, int width);

// The forms this build contains, the portable one first.
std::vector<platform_loop_form<pbm_unpack_function>> pbm_unpack_forms();
std::vector<platform_loop_form<pbm_scan_plain_function>> pbm_scan_plain_forms();
std::vector<platform_loop_form<pbm_pack_plain_function>> pbm_pack_plain_forms();

#endif
