// SPDX-License-Identifier: MIT
// The checks of pbmtoyz on one PBM input that both PBM fuzz targets make.
#ifndef PBMTOYZ_FUZZ_PBM_TO_YZ_CHECKS_HPP
#define PBMTOYZ_FUZZ_PBM_TO_YZ_CHECKS_HPP

#include <string>
#include <string_view>

#include "fuzz_support.hpp"

class byte_source;

// Converts the PBM input INPUT, read from SOURCE, which hands out the same
// bytes, and judges the run against the model of the PBM grammar: the
// same images read, and the model's YZ bytes written, after a failure its
// header and complete rows. Returns the run.
fuzz_run check_pbm_to_yz(std::string_view input, byte_source& source);

// For the YZ bytes of an image that converted: yztopbm, raw or plain, and
// pbmtoyz again must give the same bytes.
void check_round_trip(const std::string& yz, bool plain);

// The rows of INPUT taken a pixel at a time (the decoder's rows unpacked
// into the encoder's single bits), alone and in turn with whole packed
// rows, must give what RUN gave.
void check_pixel_by_pixel(std::string_view input, const fuzz_run& run);

#endif
