// SPDX-License-Identifier: MIT
// Ways for the tests to keep a run of the program layer inside the process.
#ifndef PBMTOYZ_PM_TESTING_HPP
#define PBMTOYZ_PM_TESTING_HPP

#include <cstdio>

// Where fatal reports go. By default they are written to standard error and
// the process exits with the status. A test can install a hook that takes
// the message instead and leaves by throwing; the hook must not return (if
// it does, the process exits as usual). Null restores the default.
using pm_fatal_hook = void (*)(int status, const char* message);
void pm_set_fatal_hook(pm_fatal_hook hook);

// Sends what the programs write (pm_output) to STREAM; null restores
// standard output.
void pm_set_output(FILE* stream);

#endif
