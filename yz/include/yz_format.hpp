// SPDX-License-Identifier: MIT
// The YZ bitmap format: the facts the encoder and the decoder share, each
// named once. The format itself, byte by byte, is described in yz(5)
// (man/yz.5.in): an 8-byte header ("yz", the width and the height as two
// digits each, the depth digit, a space), then the rows, top to bottom,
// each a packed row (packed_row.hpp) of packed_row_bytes(width) bytes.
#ifndef PBMTOYZ_YZ_FORMAT_HPP
#define PBMTOYZ_YZ_FORMAT_HPP

#include <cstddef>

#include "packed_row.hpp"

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

// The bytes of a whole bitmap of WIDTH x HEIGHT pixels, both at most
// yz_max_dimension: its header and its rows.
constexpr std::size_t yz_bitmap_size(int width, int height) {
    return yz_header_size + static_cast<std::size_t>(height) * static_cast<std::size_t>(packed_row_bytes(width));
}

// Named fields, since the writer's header call takes the height first and
// the header holds the width first.
struct yz_dimensions {
    int width;
    int height;
};

#endif
