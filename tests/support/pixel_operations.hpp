// SPDX-License-Identifier: MIT
// The image operations a pixel at a time, over the programs' default
// contexts: a PBM header and rows read one byte per pixel, row buffers, and
// a YZ writer that packs one bit at a time. The tests hold the programs'
// conversion, which moves whole rows, to what these make of the same image.
// A failure ends the run as the programs' do, with a fatal report.
#ifndef PBMTOYZ_TESTS_PIXEL_OPERATIONS_HPP
#define PBMTOYZ_TESTS_PIXEL_OPERATIONS_HPP

#include <cstdio>

// The two format codes that pbm_readpbminit yields.
constexpr int pbm_format_plain = ('P' << 8) | '1';
constexpr int pbm_format_raw = ('P' << 8) | '4';

// Reads the header of the PBM image on FILE: its width, its height (both
// non-negative) and its format code, in that order.
void pbm_readpbminit(FILE* file, int* width, int* height, int* format);

// Reads the next row into ROW, one byte per pixel, 1 = black, 0 = white.
void pbm_readpbmrow(FILE* file, unsigned char* row, int width, int format);

// Returns a buffer of COUNT elements of SIZE bytes; release it with pm_freerow.
void* pm_allocrow(int count, int size);
void pm_freerow(void* row);

// Writes the header and resets the bit packer. Note the order: height first,
// then width, although the header holds the width first.
void yz_write_header(int height, int width);

// Adds one bit: 1 for the pixel value 1, 0 for any other value. A byte that
// holds 8 bits stays pending until the next bit arrives or yz_finish.
void yz_put_bit(unsigned char pixel);

// Writes BYTES packed bytes as they are, after a full byte still pending.
// The bits given so far must end at a byte boundary.
void yz_put_row_packed(const unsigned char* packed, int bytes);

// Writes the pending byte and resets the bit packer.
void yz_emit_byte();

// Writes the last pending byte, if any bit is pending.
void yz_finish();

#endif
