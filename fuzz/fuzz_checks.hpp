// SPDX-License-Identifier: MIT
// How every fuzz target reports a broken check.
#ifndef PBMTOYZ_FUZZ_FUZZ_CHECKS_HPP
#define PBMTOYZ_FUZZ_FUZZ_CHECKS_HPP

#include <string>

// Reports a broken check and aborts, which the fuzzer records as a finding.
[[noreturn]] void fuzz_fail(const char* what);

// Aborts unless GOT equals WANT, naming WHAT, both sizes and the first
// offset where they part.
void fuzz_require_equal(const std::string& got, const std::string& want, const char* what);

#endif
