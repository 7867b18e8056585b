// SPDX-License-Identifier: MIT
// Other kinds of file in the programs' messages, with the command that makes
// a PBM of one where Pillow reads it.
#include <string>

#include "file_kind.hpp"
#include "pm.hpp"
#include "pm_internal.hpp"

std::string pm_pillow_hint(const char* introduction, const char* after_image) {
    // IMAGE stands for the file: a name from outside is never made part of
    // a command line for the user to run.
    return std::string(introduction) +
           "\n  python3 -c 'import sys, PIL.Image; PIL.Image.open(sys.argv[1]).convert(\"1\")"
           ".save(sys.stdout.buffer, \"PPM\")' IMAGE" +
           after_image;
}

int pm_input_descriptor(FILE* file) {
    const int descriptor = fileno(file);
    if (descriptor < 0) pm_fail(pm_exit_failure, "internal error: input stream has no descriptor");
    return descriptor;
}

void pm_report_input_failure(const core_failure& failure, const unsigned char* start, std::size_t length,
                             const char* hint_introduction, const char* hint_after_image) {
    const core_failure named = name_file_kind(failure, start, length);
    const file_kind* kind = failed_file_kind(failure, start, length);
    if (kind != nullptr && kind->pillow_makes_pbm)
        pm_error("%s\n%s", named.message.c_str(), pm_pillow_hint(hint_introduction, hint_after_image).c_str());
    pm_report(named);
}
