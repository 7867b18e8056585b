// SPDX-License-Identifier: MIT
// Reading YZ bitmaps (the format is described in yz_format.hpp). Bad or
// missing data is reported through the library's fatal reports.
#ifndef YZ_YZ_READER_HPP
#define YZ_YZ_READER_HPP

#include <cstdio>

// Named fields, since the writer takes height first and the header holds
// the width first.
struct yz_dimensions {
    int width;
    int height;
};

// Reads and checks the 8-byte header on FILE: the magic "yz", four dimension
// digits from 0x20 to 0x5F, and depth 1 ("!"). The byte at offset 7 is read
// but not judged.
yz_dimensions yz_read_header(FILE* file);

// Reads the next row of the image whose header was read last,
// yz_row_bytes(width) bytes, into ROW.
void yz_read_row(FILE* file, unsigned char* row);

#endif
