// SPDX-License-Identifier: MIT
// The packed row, the layout a raw PBM row and a YZ row share: the pixels
// one bit each, eight to a byte, the first in the most significant bit,
// 1 = black, and the last byte filled out with pad bits, which are not part
// of the image.
#ifndef PBMTOYZ_PACKED_ROW_HPP
#define PBMTOYZ_PACKED_ROW_HPP

// The bytes of a packed row of WIDTH pixels, written so that no width up to
// INT_MAX overflows.
constexpr int packed_row_bytes(int width) { return width / 8 + (width % 8 != 0 ? 1 : 0); }

// The bits of a packed row's last byte that hold pixels; the others are pad
// bits.
constexpr unsigned char packed_row_last_pixels(int width) {
    return static_cast<unsigned char>(width % 8 == 0 ? 0xFFU : 0xFF00U >> (width % 8));
}

// Clears the pad bits of ROW, a packed row of WIDTH pixels.
inline void clear_pad_bits(unsigned char* row, int width) {
    if (width % 8 != 0) row[packed_row_bytes(width) - 1] &= packed_row_last_pixels(width);
}

// Whether any pad bit of ROW is set.
inline bool pad_bits_set(const unsigned char* row, int width) {
    return width % 8 != 0 &&
           (row[packed_row_bytes(width) - 1] & static_cast<unsigned char>(~packed_row_last_pixels(width))) != 0;
}

// Packs WIDTH pixels, one byte each, any value but 0 black, into ROW,
// packed_row_bytes(WIDTH) bytes, pad bits clear.
void pack_pixels(const unsigned char* pixels, int width, unsigned char* row);

// Unpacks the WIDTH pixels of ROW into one byte each, 1 = black, 0 = white.
void unpack_pixels(const unsigned char* row, int width, unsigned char* pixels);

#endif
