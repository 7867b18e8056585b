// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// A plain model of yztopbm, for the fuzz harness of the inverse: it checks
// the YZ header as the README states it and writes each pixel on its own,
// sharing no code with the program.
#ifndef PBMTOYZ_FUZZ_YZ_MODEL_HPP
#define PBMTOYZ_FUZZ_YZ_MODEL_HPP

#include <string>
#include <string_view>

namespace model {

// What converting one YZ bitmap to PBM must give.
struct yz_outcome {
    bool reads = false;           // the header and the whole body were read
    int width = 0;                // 0 unless the header was valid
    int height = 0;
    bool header_written = false;  // the YZ header was valid, so the PBM header went out
    int rows_completed = 0;       // rows read whole before a failure; height on success
    std::string pbm;              // the PBM header and the completed rows (empty unless header_written)
    std::string reason;           // short words on the failure; empty on success
};

enum class pbm_kind { raw, plain };

// Reads the YZ bitmap at the start of INPUT; bytes after its body are not looked at.
yz_outcome read_yz(std::string_view input, pbm_kind kind);

}  // namespace model

#endif
