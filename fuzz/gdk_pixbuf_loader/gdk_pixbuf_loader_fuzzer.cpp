// SPDX-License-Identifier: MIT
// Fuzz target: the gdk-pixbuf loader of YZ bitmaps (gdk_pixbuf/io-yz.c) on
// arbitrary bytes, the first of them the size of the pieces it is handed in
// (1 to 256; 0 for the whole input at once), judged against the library's
// pbmtoyz_decode_with_message (loader_check.h): the same image, black and
// white, or a GError with the library's message.
#include <cstdint>
#include <cstdio>

#include "fuzz_checks.hpp"
#include "loader_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t chunk = data[0] == 0 ? size : data[0];
    char why[512];
    if (!yz_loader_check(data + 1, size - 1, chunk, why, sizeof why)) {
        std::fprintf(stderr, "fuzz target: in pieces of %zu bytes: %s\n", chunk, why);
        fuzz_fail("the loader disagrees with the library");
    }
    return 0;
}
