// SPDX-License-Identifier: MIT
// The PBM format, as the reader takes it:
//
//   magic     "P1" (plain) or "P4" (raw)
//   header    magic, width, height: ASCII decimal tokens separated by white
//             space; a comment runs from '#' to the next CR or LF and may
//             stand anywhere before the raster
//   raw       one white-space byte after the height, then each row as
//             (width + 7) / 8 bytes, most significant bit first, 1 = black;
//             the pad bits at the end of a row are ignored
//   plain     the characters '0' and '1', any white space between them, and
//             comments anywhere
#ifndef PBM_PBM_FORMAT_HPP
#define PBM_PBM_FORMAT_HPP

// PBM white space: space, TAB, LF, CR, VT, FF, whatever the locale.
inline bool pbm_is_white_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The bytes of one raw row: its pixels, one bit each, padded to a whole byte.
constexpr int pbm_raw_row_bytes(int width) { return (width + 7) / 8; }

#endif
