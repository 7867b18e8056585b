// SPDX-License-Identifier: MIT
// yztopbm: converts a YZ bitmap back to a PBM image.
#include <cstdio>

#include "package.hpp"
#include "pm.hpp"

namespace {

// Shared through its address: the flag table points here, and convert reads it only when called,
// so the value must be settled before then.
bool plain_output = false;

constexpr pm_flag flags[] = {
    {"--plain", &plain_output, "write a plain PBM, lines of at most 70 characters"},
    {nullptr, nullptr, nullptr},
};

constexpr pm_program_info program = {
    "yztopbm",
    package_name,
    package_version,
    package_notice,
    "[--plain] [yzfile]",
    1,
    "Convert a YZ bitmap to a PBM image on standard output: raw (P4), or plain\n"
    "(P1) with --plain. Reads standard input when no file, or \"-\", is given.\n"
    "For example:\n"
    "  yztopbm --plain scan.yz | less\n",
    flags,
};

// Supplies the second argument, since the function handed to pm_run takes the stream alone.
void convert(FILE* input) { pm_yz_to_pbm(input, plain_output); }

}  // namespace

int main(int argc, char** argv) { pm_run(argc, argv, program, convert); }
