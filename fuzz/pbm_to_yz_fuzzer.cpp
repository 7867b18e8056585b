// SPDX-License-Identifier: MIT
// Fuzz target: the whole conversion from PBM, in-process, on arbitrary bytes,
// judged against the plain model of the PBM grammar (pbm_model.hpp). The
// converter must read exactly the images the model reads and write exactly
// the model's YZ bytes; when it refuses an image, what it wrote must be the
// model's header and complete rows. Then, for an image that converts, both
// ways back through yztopbm must give the same YZ bytes again.
//
// The two readings differ nowhere: no input is excused.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "pbm_model.hpp"
#include "pbm_to_yz.hpp"
#include "yz_to_pbm.hpp"
#include "yz_writer.hpp"

namespace {

fuzz_run convert_pbm(const std::uint8_t* data, size_t size) {
    return fuzz_convert(data, size, "pbmtoyz", [](FILE* input) {
        pbm_to_yz(input);
        yz_finish();
    });
}

// YZ bytes through yztopbm, raw or plain, and back through pbmtoyz.
void check_round_trip(const std::string& yz, bool plain) {
    const fuzz_run pbm = fuzz_convert(yz, "yztopbm", [plain](FILE* input) { yz_to_pbm(input, plain); });
    if (!pbm.succeeded) fuzz_fail("yztopbm refuses what pbmtoyz wrote");
    const fuzz_run back = convert_pbm(reinterpret_cast<const std::uint8_t*>(pbm.output.data()), pbm.output.size());
    if (!back.succeeded) fuzz_fail(plain ? "pbmtoyz refuses yztopbm's plain output" : "pbmtoyz refuses yztopbm's raw output");
    fuzz_require_equal(back.output, yz,
                       plain ? "YZ -> plain PBM -> YZ changes the bytes" : "YZ -> raw PBM -> YZ changes the bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const fuzz_run run = convert_pbm(data, size);
    const model::pbm_outcome expected = model::read_pbm(std::string_view(reinterpret_cast<const char*>(data), size));
    if (run.succeeded && !expected.reads) {
        std::fprintf(stderr, "fuzz target: the model refuses it: %s\n", expected.reason.c_str());
        fuzz_fail("pbmtoyz converts an image the model refuses");
    }
    if (!run.succeeded && expected.reads) fuzz_fail("pbmtoyz refuses an image the model reads");
    fuzz_require_equal(run.output, expected.yz,
                       run.succeeded ? "the YZ bytes are not the model's"
                                     : "after a failure the output is not the model's header and complete rows");
    if (run.succeeded) {
        check_round_trip(run.output, false);
        check_round_trip(run.output, true);
    }
    return 0;
}
