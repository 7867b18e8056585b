// The YZ bitmap writer.
//
// A YZ bitmap is an 8-byte header followed at once by the body; there is no
// row separator, trailer or checksum.
//
//   offset  content
//   0       'y' (0x79)
//   1       'z' (0x7A)
//   2       width, high digit:  0x20 + ((width >> 6) & 0x3F)
//   3       width, low digit:   0x20 + (width & 0x3F)
//   4       height, high digit: 0x20 + ((height >> 6) & 0x3F)
//   5       height, low digit:  0x20 + (height & 0x3F)
//   6       '!' (0x21): depth 1, one bit per pixel, as a digit
//   7       ' ' (0x20): the digit 0
//
// Each header digit holds 6 bits offset by 0x20, so the header is printable
// text from ' ' to '_' and a dimension runs from 0 to 4095 ("__").
//
// The body holds height rows, top to bottom. A row is its width pixels, left
// to right, one bit each (1 = black), most significant bit first, then zero
// bits up to a byte boundary: (width + 7) / 8 bytes. A file is therefore
// 8 + height * ((width + 7) / 8) bytes long.
//
// The writer packs the bits it is given and knows nothing of rows: the
// caller supplies each row's pad bits. Output goes to standard output.
#ifndef PBMTOYZ_YZ_WRITER_HPP
#define PBMTOYZ_YZ_WRITER_HPP

#include <cstdio>

// A header digit is a 6-bit value plus yz_digit_zero, so every header byte
// lies from yz_digit_zero to yz_digit_highest.
constexpr unsigned char yz_digit_zero = 0x20;
constexpr unsigned char yz_digit_highest = yz_digit_zero + 0x3F;

// Two 6-bit header digits hold a dimension of at most 2^12 - 1.
constexpr int yz_max_dimension = 4095;

constexpr int yz_header_size = 8;

// Writes the header (note: height first) and resets the bit packer.
void yz_write_header(int height, int width);

// Adds one bit: 1 for the pixel value 1, 0 for any other value.
void yz_put_bit(unsigned char pixel);

// Adds COUNT bits, exactly as COUNT calls of yz_put_bit would, but packs
// whole bytes many at a time and writes them in one call.
void yz_put_pixels(const unsigned char* pixels, int count);

// Writes the pending byte and resets the bit packer.
void yz_emit_byte();

// Writes the last pending byte, if any bit is pending.
void yz_finish();

// Sends the writer's bytes to STREAM instead of standard output; for tests.
void yz_set_output(FILE* stream);

#endif
