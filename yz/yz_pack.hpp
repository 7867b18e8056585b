// SPDX-License-Identifier: MIT
// Packing pixels into YZ body bytes. A portable form and, on x86-64, wide
// forms that give the same bytes (yz_testing.hpp lists them for the tests).
#ifndef YZ_YZ_PACK_HPP
#define YZ_YZ_PACK_HPP

#include "yz_testing.hpp"

// Packs 8 * BYTES pixels into BYTES bytes with the widest form this build
// has and this processor runs.
void yz_pack(const unsigned char* pixels, int bytes, unsigned char* packed);

#endif
