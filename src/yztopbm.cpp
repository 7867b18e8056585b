// SPDX-License-Identifier: MIT
// yztopbm: converts a YZ bitmap back to a PBM image.
#include <cstdlib>

#include "package.hpp"
#include "platform.hpp"
#include "pm.hpp"

namespace {

constexpr char synopsis[] = "[--plain] [yzfile]";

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
    synopsis,
    1,
    "Convert a YZ bitmap to a PBM image on standard output: raw (P4), or plain\n"
    "(P1) with --plain. Reads standard input when no file, or \"-\", is given.\n"
    "For example:\n"
    "  yztopbm --plain scan.yz | less\n",
    flags,
};

}  // namespace

int main(int argc, char** argv) {
    platform_utf8_arguments(&argc, &argv);
    pm_set_program(program);
    pbm_init(&argc, argv);
    if (argc > 2) pm_usage(synopsis);
    FILE* input = argc == 2 ? pm_openr(argv[1]) : stdin;
    pm_yz_to_pbm(input, plain_output);
    pm_close(input);
    pm_finish_output();
    std::exit(0);
}
