// SPDX-License-Identifier: MIT
#ifndef PBMTOYZ_PBM_TO_YZ_HPP
#define PBMTOYZ_PBM_TO_YZ_HPP

#include <cstdio>

// Converts the PBM image on INPUT to a YZ bitmap through the writer: the
// header and every row, each handed to the output as soon as it is read.
// INPUT stays open, and yz_finish is left to the caller. Bad input, or a
// failed write, ends the run with a report.
void pbm_to_yz(FILE* input);

#endif
