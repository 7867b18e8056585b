// SPDX-License-Identifier: MIT
// Fuzz target: the conversion from a YZ bitmap, raw and plain, in memory, on
// arbitrary bytes, judged against the plain model of yztopbm (yz_model.hpp):
// the same inputs read, and the output, after a failure too, is exactly the
// model's.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "fuzz_support.hpp"
#include "yz_model.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const model::pbm_kind kind : {model::pbm_kind::raw, model::pbm_kind::plain}) {
        const bool plain = kind == model::pbm_kind::plain;
        const fuzz_run run = fuzz_yz_to_pbm(data, size, plain);
        const model::yz_outcome expected = model::read_yz(input, kind);
        if (run.succeeded && !expected.reads) {
            std::fprintf(stderr, "fuzz target: the model refuses it: %s\n", expected.reason.c_str());
            fuzz_fail("yztopbm converts a bitmap the model refuses");
        }
        if (!run.succeeded && expected.reads) fuzz_fail("yztopbm refuses a bitmap the model reads");
        fuzz_require_equal(run.output, expected.pbm,
                           plain ? "the plain PBM output is not the model's" : "the raw PBM output is not the model's");
    }
    return 0;
}
