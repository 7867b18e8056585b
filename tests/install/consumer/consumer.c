/* SPDX-License-Identifier: MIT */
/* A program of the library's users: encodes a 10 x 3 image held in memory,
 * one byte per pixel, and writes the YZ bitmap to standard output. Valid C99
 * and C++11, so that the tests compile the installed header as both. */
#include <stdio.h>

#include <pbmtoyz.h>

int main(void) {
    static const unsigned char pixels[3][10] = {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, {0}};
    const pbmtoyz_dimensions dimensions = {10, 3};
    unsigned char yz[64];
    size_t size = 0;
    const int status = pbmtoyz_encode(&dimensions, pixels, PBMTOYZ_ROW_BYTES, yz, sizeof yz, &size);
    if (status != PBMTOYZ_OK) {
        fprintf(stderr, "consumer: %s\n", pbmtoyz_strerror(status));
        return 1;
    }
    return fwrite(yz, 1, size, stdout) == size ? 0 : 1;
}
