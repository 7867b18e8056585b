// SPDX-License-Identifier: MIT
// pbmtoyz: converts a PBM image to a YZ bitmap.
#include <cstdlib>

#include "package.hpp"
#include "platform.hpp"
#include "pm.hpp"
#include "yz_writer.hpp"

namespace {

constexpr char synopsis[] = "[pbmfile]";

constexpr pm_flag no_flags[] = {{nullptr, nullptr, nullptr}};

constexpr pm_program_info program = {
    "pbmtoyz",
    package_name,
    package_version,
    package_notice,
    synopsis,
    1,
    "Convert a PBM image (plain P1 or raw P4) to a YZ bitmap on standard output.\n"
    "Reads standard input when no file, or \"-\", is given. For example:\n"
    "  pbmtoyz scan.pbm > scan.yz\n",
    no_flags,
};

}  // namespace

int main(int argc, char** argv) {
    platform_utf8_arguments(&argc, &argv);
    pm_set_program(program);
    pbm_init(&argc, argv);
    if (argc > 2) pm_usage(synopsis);
    FILE* input = argc == 2 ? pm_openr(argv[1]) : stdin;
    pm_pbm_to_yz(input);
    pm_close(input);
    yz_finish();
    pm_finish_output();
    std::exit(0);
}
