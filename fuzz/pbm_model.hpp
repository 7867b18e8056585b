// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// A second, deliberately plain reading of the PBM grammar, for the fuzz
// harness to hold the converter to. It shares no code with the library: it
// looks at one byte at a time and keeps every pixel, so a fault in the fast
// reader cannot hide by being repeated here.
#ifndef PBMTOYZ_FUZZ_PBM_MODEL_HPP
#define PBMTOYZ_FUZZ_PBM_MODEL_HPP

#include <string>
#include <string_view>

namespace model {

// What converting one PBM image to a YZ bitmap must give.
struct pbm_outcome {
    bool reads = false;           // the whole image was read
    int width = 0;                // as read; 0 where the header did not get that far
    int height = 0;
    bool header_written = false;  // the header parsed and both dimensions fit a YZ header
    int rows_completed = 0;       // rows read whole before a failure; height on success
    std::string yz;               // the YZ header and the completed rows (empty unless header_written)
    std::string reason;           // short words on the failure; empty on success
};

// Reads the first image in INPUT; whatever follows it is not looked at.
pbm_outcome read_pbm(std::string_view input);

// The 8-byte YZ header for these dimensions (each at most 4095).
std::string yz_header(int width, int height);

}  // namespace model

#endif
