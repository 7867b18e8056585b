// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// Names the plain-row variants for bench/run.py: each that this build holds,
// whether this processor runs it and whether it is fast here, and last the
// one a decoder chooses, as pbmtoyz chooses it. Under GLIBC_TUNABLES that
// hide processor features it answers as pbmtoyz does under the same.
//
//     plain_variants
//     portable runs fast
//     sse2 runs fast
//     avx2 runs fast
//     avx2-pext runs slow
//     chosen avx2
#include <cstdio>

#include "pbm_plain_variants.hpp"

int main() {
    const auto variants = pbm_pack_plain_variants();
    const pbm_pack_plain_function* chosen = pbm_choose_pack_plain();
    const char* chosen_name = "?";
    for (const auto& variant : variants) {
        std::printf("%s %s %s\n", variant.name, variant.runs() ? "runs" : "does-not-run",
                    variant.fast() ? "fast" : "slow");
        if (variant.function == chosen) chosen_name = variant.name;
    }
    std::printf("chosen %s\n", chosen_name);
    return 0;
}
