// SPDX-License-Identifier: MIT
#ifndef PBMTOYZ_PBM_TO_YZ_HPP
#define PBMTOYZ_PBM_TO_YZ_HPP

#include <cstdio>

// Converts the PBM image on INPUT to a YZ bitmap through the writer: the
// header and every row. The writer's last byte stays pending until
// yz_finish, and INPUT stays open. Bad input ends the run with a report.
void pbm_to_yz(FILE* input);

#endif
