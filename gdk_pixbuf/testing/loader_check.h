// SPDX-License-Identifier: MIT
// The loader held to the library: what the tests and the fuzz target ask of
// it on any bytes.
#ifndef PBMTOYZ_LOADER_CHECK_H
#define PBMTOYZ_LOADER_CHECK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Loads BYTES through the loader's begin_load, load_increment (pieces of
// CHUNK bytes, the last one shorter) and stop_load, as GdkPixbufLoader
// calls them, and compares with pbmtoyz_decode_with_message on the same
// bytes: where it decodes an image of pixels, the loader gives one pixbuf of
// its size, black 0 and white 255 in each of R, G and B; where it fails, the
// loader fails with a GError whose message is the library's. Returns 1 when
// they agree, else 0 with the difference in WHY.
int yz_loader_check(const unsigned char* bytes, size_t size, size_t chunk, char* why, size_t why_size);

#ifdef __cplusplus
}
#endif

#endif
