// SPDX-License-Identifier: MIT
#include <cstring>

#include "pm_internal.hpp"

const char* pm_file_kind(const unsigned char* start, std::size_t length) {
    // The signatures that files of the kinds people mix up begin with: the
    // two directions of this package, the other portable anymaps, and the
    // common image formats.
    static const struct {
        const char* signature;
        std::size_t length;
        const char* kind;
    } kinds[] = {
        {"P1", 2, "a PBM image: use pbmtoyz to read it"},
        {"P4", 2, "a PBM image: use pbmtoyz to read it"},
        {"P2", 2, "a PGM graymap, magic P2"},
        {"P5", 2, "a PGM graymap, magic P5"},
        {"P3", 2, "a PPM pixmap, magic P3"},
        {"P6", 2, "a PPM pixmap, magic P6"},
        {"P7", 2, "a PAM image, magic P7"},
        {"\x89PNG\r\n\x1A\n", 8, "a PNG image"},
        {"GIF87a", 6, "a GIF image"},
        {"GIF89a", 6, "a GIF image"},
        {"\xFF\xD8\xFF", 3, "a JPEG image"},
        {"II*\0", 4, "a TIFF image"},
        {"MM\0*", 4, "a TIFF image"},
        {"BM", 2, "a BMP image"},
        {"yz", 2, "a YZ bitmap: use yztopbm to read it"},
    };
    for (const auto& k : kinds)
        if (length >= k.length && std::memcmp(start, k.signature, k.length) == 0) return k.kind;
    return nullptr;
}
