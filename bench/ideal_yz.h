// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// What the two ideal converters of the way back share: the YZ header, read
// through ideal_common.h's input block, and the PBM header they write.
#ifndef BENCH_IDEAL_YZ_H
#define BENCH_IDEAL_YZ_H

#include "ideal_common.h"

// Reads the 8-byte YZ header: "yz", the width's and the height's two digits
// of six bits each from 0x20, depth 1 ("!"), and one byte not judged.
static void read_yz_header(int* width, int* height) {
    int header[yz_header_size];
    for (int i = 0; i < yz_header_size; ++i) {
        header[i] = next_byte();
        if (header[i] == end_of_input) fail("premature end of file in the header");
    }
    if (header[0] != 'y' || header[1] != 'z') fail("not a YZ bitmap");
    for (int i = 2; i < 7; ++i)
        if (header[i] < 0x20 || header[i] > 0x5F) fail("bad YZ header digit");
    if (header[6] != '!') fail("unsupported depth");
    *width = ((header[2] - 0x20) << 6) + header[3] - 0x20;
    *height = ((header[4] - 0x20) << 6) + header[5] - 0x20;
}

// Puts "P<kind>\n<width> <height>\n" at AT, which has room for 16 bytes;
// returns its length.
static size_t put_pbm_header(unsigned char* at, char kind, int width, int height) {
    char text[32];
    const int length = snprintf(text, sizeof text, "P%c\n%d %d\n", kind, width, height);
    memcpy(at, text, (size_t)length);
    return (size_t)length;
}

#endif
