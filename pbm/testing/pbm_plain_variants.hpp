// SPDX-License-Identifier: MIT
// The variants of the plain-row packer: a portable one and, on x86-64, SIMD
// variants that pack the same bits. A variant packs the pixels of the plain
// raster text in [*next, end) into PACKED, eight to a byte, the first in the
// most significant bit, from pixel *x up to at most pixel WIDTH, skipping
// white space, and advances *next and *x past what it took. The bits of
// PACKED after pixel *x in its byte are left zero, so the caller can add
// pixels one at a time; the bytes after that one may have been written. It
// stops when the row is full, at a byte that is neither a digit nor white
// space, or when too little text is left for its steps; the caller takes the
// rest a byte at a time. The bits before the starting pixel, in its byte,
// must be in place.
#ifndef PBMTOYZ_PBM_PLAIN_VARIANTS_HPP
#define PBMTOYZ_PBM_PLAIN_VARIANTS_HPP

#include <vector>

#include "pbm_decoder.hpp"
#include "platform.hpp"

// The widest variant that this processor runs.
pbm_pack_plain_function* pbm_choose_pack_plain();

// Every variant this build holds, the portable one first, for the tests, the
// fuzzers and the benchmark, which hold each to the same results.
std::vector<platform_variant<pbm_pack_plain_function>> pbm_pack_plain_variants();

#endif
