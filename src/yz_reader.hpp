// Reading YZ bitmaps (the format is described in yz_writer.hpp). Bad or
// missing data is reported through the library's fatal reports.
#ifndef PBMTOYZ_YZ_READER_HPP
#define PBMTOYZ_YZ_READER_HPP

#include <cstdio>

// Reads and checks the 8-byte header on FILE: the magic "yz", four dimension
// digits from 0x20 to 0x5F, and depth 1 ("!"). The byte at offset 7 is read
// but not judged.
void yz_read_header(FILE* file, int* width, int* height);

// Reads the next row, (width + 7) / 8 bytes, into ROW. ROW_NUMBER counts from
// 1 and, with HEIGHT, names the row in reports.
void yz_read_row(FILE* file, unsigned char* row, int width, int row_number, int height);

#endif
