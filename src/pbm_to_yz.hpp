#ifndef PBMTOYZ_PBM_TO_YZ_HPP
#define PBMTOYZ_PBM_TO_YZ_HPP

#include <cstdio>

// Converts the PBM image on INPUT to a YZ bitmap on standard output and
// closes INPUT. Bad input ends the run with a report.
void pbm_to_yz(FILE* input);

#endif
