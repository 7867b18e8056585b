// SPDX-License-Identifier: MIT
// The YZ bitmap format.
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
// bits up to a byte boundary: yz_row_bytes(width) bytes. A file is therefore
// 8 + height * yz_row_bytes(width) bytes long.
#ifndef PBMTOYZ_YZ_FORMAT_HPP
#define PBMTOYZ_YZ_FORMAT_HPP

constexpr int yz_header_size = 8;

constexpr unsigned char yz_magic[2] = {'y', 'z'};

// A header digit is a 6-bit value plus yz_digit_zero, so every header byte
// lies from yz_digit_zero to yz_digit_highest.
constexpr unsigned char yz_digit_zero = 0x20;
constexpr int yz_digit_bits = 6;
constexpr int yz_digit_mask = (1 << yz_digit_bits) - 1;
constexpr unsigned char yz_digit_highest = yz_digit_zero + yz_digit_mask;

// Two header digits hold a dimension of at most 2^12 - 1.
constexpr int yz_max_dimension = (1 << (2 * yz_digit_bits)) - 1;

// The depth digit (offset 6): one bit per pixel, the only depth there is.
constexpr int yz_depth_one_bit = 1;

// The header byte for the low 6 bits of VALUE.
constexpr unsigned char yz_digit(int value) {
    return static_cast<unsigned char>(yz_digit_zero + (value & yz_digit_mask));
}

// The bytes of one row: its pixels, one bit each, padded to a whole byte.
// Written so that no width up to INT_MAX overflows.
constexpr int yz_row_bytes(int width) { return width / 8 + (width % 8 != 0 ? 1 : 0); }

// Named fields, since the writer's header call takes the height first and
// the header holds the width first.
struct yz_dimensions {
    int width;
    int height;
};

#endif
