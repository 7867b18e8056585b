// SPDX-License-Identifier: MIT
#ifndef PBMTOYZ_YZ_TO_PBM_HPP
#define PBMTOYZ_YZ_TO_PBM_HPP

#include <cstdio>

// Converts the YZ bitmap on INPUT to a PBM image on the library's output
// stream: raw (P4) with zero pad bits, or plain (P1) when PLAIN. INPUT
// stays open. Bad input, or a failed write, ends the run with a report.
void yz_to_pbm(FILE* input, bool plain);

#endif
