// SPDX-License-Identifier: MIT
// What the tests reach of the program layer, beside pm.hpp: ways to keep a
// run inside the test's process, and the default contexts that the
// conversions run on, for tests that drive them a row or a pixel at a time.
// The programs themselves call none of the hooks.
#ifndef PBMTOYZ_PM_TESTING_HPP
#define PBMTOYZ_PM_TESTING_HPP

#include <cstdio>

class pbm_decoder;
class yz_encoder;
struct core_failure;

// Where fatal reports go. By default they are written to standard error and
// the process exits with the status. A test can install a hook that takes
// the message instead and leaves by throwing; the hook must not return (if
// it does, the process exits as usual). Null restores the default.
using pm_fatal_hook = void (*)(int status, const char* message);
void pm_set_fatal_hook(pm_fatal_hook hook);

// Sends what the programs write (pm_output) to STREAM; null restores
// standard output.
void pm_set_output(FILE* stream);

// The default PBM decoder, started over on FILE, as pbmtoyz reads its input:
// pm_close returns to FILE what the decoder read ahead.
pbm_decoder& pm_start_pbm_input(FILE* file);

// Reports a failure of that decoder as pbmtoyz does, and ends the run.
[[noreturn]] void pm_report_pbm_failure(const core_failure& failure);

// The default YZ encoder, started over on what the programs write to.
yz_encoder& pm_start_yz_output();

#endif
