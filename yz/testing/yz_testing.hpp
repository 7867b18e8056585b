// SPDX-License-Identifier: MIT
// The YZ unit's face for its tests: each form of the packing loop by name.
#ifndef YZ_YZ_TESTING_HPP
#define YZ_YZ_TESTING_HPP

#include <vector>

#include "platform.hpp"

// Packs 8 * BYTES pixels into BYTES bytes, eight to a byte, the first pixel
// in the most significant bit, a 1 bit for the value 1 and a 0 bit for any
// other.
using yz_pack_function = void(const unsigned char* pixels, int bytes, unsigned char* packed);

// The forms this build contains, the portable one first.
std::vector<platform_loop_form<yz_pack_function>> yz_pack_forms();

#endif
