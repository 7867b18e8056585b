// SPDX-License-Identifier: MIT
// The inner loops of row reading. Each exists in a portable form and, on
// x86-64, in wide forms that give the same pixels (pbm_testing.hpp lists
// them for the tests, which hold every form to the same results). These are
// the entries the reader calls: each runs the widest form this build has and
// this processor runs.
#ifndef PBM_PBM_KERNELS_HPP
#define PBM_PBM_KERNELS_HPP

#include "pbm_testing.hpp"

void pbm_unpack(const unsigned char* bytes, int count, unsigned char* pixels);
int pbm_scan_plain(const unsigned char** next, const unsigned char* end, unsigned char* row, int room);
void pbm_pack_plain(const unsigned char** next, const unsigned char* end, unsigned char* packed, int* x, int width);

#endif
