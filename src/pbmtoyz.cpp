// SPDX-License-Identifier: MIT
// pbmtoyz: converts a PBM image to a YZ bitmap.
#include "package.hpp"
#include "pm.hpp"

namespace {

constexpr pm_flag no_flags[] = {{nullptr, nullptr, nullptr}};

constexpr pm_program_info program = {
    "pbmtoyz",
    package_name,
    package_version,
    package_notice,
    "[pbmfile]",
    1,
    "Convert a PBM image (plain P1 or raw P4) to a YZ bitmap on standard output.\n"
    "Reads standard input when no file, or \"-\", is given. For example:\n"
    "  pbmtoyz scan.pbm > scan.yz\n",
    no_flags,
};

}  // namespace

int main(int argc, char** argv) { pm_run(argc, argv, program, pm_pbm_to_yz); }
