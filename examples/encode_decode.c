/* SPDX-License-Identifier: MIT */
/* libpbmtoyz in a few lines: a 10 x 3 image, one byte per pixel, encoded to a
 * YZ bitmap in memory and decoded back. Build it with
 *     cc encode_decode.c $(pkg-config --cflags --libs pbmtoyz)
 */
#include <pbmtoyz.h>
#include <stdio.h>
#include <string.h>

int main(void) {
    const unsigned char pixels[3][10] = {
        {1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
        {0, 0, 0, 0, 1, 1, 0, 0, 0, 0},
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    };
    const pbmtoyz_dimensions dimensions = {10, 3};
    unsigned char yz[64];
    size_t size = 0;
    int status = pbmtoyz_encode(&dimensions, pixels, PBMTOYZ_ROW_BYTES, yz, sizeof yz, &size);
    if (status != PBMTOYZ_OK) {
        fprintf(stderr, "encode_decode: %s\n", pbmtoyz_strerror(status));
        return 1;
    }
    printf("%zu bytes:", size);
    for (size_t i = 0; i < size; ++i) printf(" %02X", yz[i]);
    printf("\n");

    pbmtoyz_dimensions back_dimensions;
    unsigned char back[3][10];
    status = pbmtoyz_decode(yz, size, PBMTOYZ_MAX_DIMENSION, PBMTOYZ_MAX_DIMENSION, &back_dimensions, back,
                            sizeof back, PBMTOYZ_ROW_BYTES);
    if (status != PBMTOYZ_OK || memcmp(back, pixels, sizeof back) != 0) {
        fprintf(stderr, "encode_decode: the image did not come back: %s\n", pbmtoyz_strerror(status));
        return 1;
    }
    printf("decoded %d x %d, the same pixels\n", back_dimensions.width, back_dimensions.height);
    return 0;
}
