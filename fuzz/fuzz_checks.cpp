// SPDX-License-Identifier: MIT
#include "fuzz_checks.hpp"

#include <cstdio>
#include <cstdlib>

void fuzz_fail(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}

void fuzz_require_equal(const std::string& got, const std::string& want, const char* what) {
    if (got == want) return;
    // When one string is a prefix of the other, the loop stops at the shorter one's size: abc
    // against abcd parts at offset 3, and nothing past either end is read.
    std::size_t offset = 0;
    while (offset < got.size() && offset < want.size() && got[offset] == want[offset]) ++offset;
    std::fprintf(stderr, "fuzz target: %zu bytes where %zu are wanted, first different at offset %zu\n", got.size(),
                 want.size(), offset);
    fuzz_fail(what);
}
