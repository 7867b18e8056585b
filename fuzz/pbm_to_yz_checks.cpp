// SPDX-License-Identifier: MIT
#include "pbm_to_yz_checks.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "byte_io.hpp"
#include "pbm_decoder.hpp"
#include "pbm_model.hpp"
#include "pbm_plain_variants.hpp"
#include "yz_encoder.hpp"
#include "yz_format.hpp"

namespace {

// The conversion a pixel at a time: each row unpacked to one byte per pixel
// and packed again, as the library takes rows of that layout. With
// ALTERNATING every second row goes as the decoder handed it over instead.
fuzz_run convert_pixel_by_pixel(std::string_view input, bool alternating) {
    memory_source source(reinterpret_cast<const unsigned char*>(input.data()), input.size());
    pbm_decoder decoder(source);
    memory_sink sink;
    yz_encoder encoder(sink);
    fuzz_run run;
    pbm_header header;
    core_failure failure;
    // Each early return comes before succeeded and output are set, so a refused header or a size
    // YZ can't hold leaves the run as it was constructed.
    if (!decoder.read_header(&header) || !yz_dimensions_fit(header.width, header.height, &failure)) return run;
    const int row_bytes = packed_row_bytes(header.width);
    // The extra byte keeps both buffers non-empty at width 0, where row_bytes is 0 and data() of
    // an empty vector may be null.
    std::vector<unsigned char> packed(static_cast<size_t>(row_bytes) + 1);
    std::vector<unsigned char> pixels(static_cast<size_t>(header.width) + 1);
    // Height goes first here, but width goes first in yz_dimensions_fit; swapping them would
    // transpose the image.
    if (!encoder.write_header(header.height, header.width)) fuzz_fail("a memory sink failed");
    for (int y = 0; y < header.height; ++y) {
        if (!decoder.read_row(packed.data())) return run;
        // With alternating set, rows 0, 2, 4 are unpacked and repacked, while rows 1, 3, 5 stay as
        // read_row left them.
        if (!alternating || y % 2 == 0) {
            unpack_pixels(packed.data(), header.width, pixels.data());
            // Packs over the decoder's row, so the write below takes the same buffer on either
            // path.
            pack_pixels(pixels.data(), header.width, packed.data());
        }
        if (!encoder.write_rows(packed.data(), row_bytes)) fuzz_fail("a memory sink failed");
    }
    run.succeeded = true;
    run.output = sink.bytes();
    return run;
}

}  // namespace

fuzz_run check_pbm_to_yz(std::string_view input, byte_source& source) {
    fuzz_run run = fuzz_pbm_to_yz(source);
    const model::pbm_outcome expected = model::read_pbm(input);
    if (run.succeeded && !expected.reads) {
        std::fprintf(stderr, "fuzz target: the model refuses it: %s\n", expected.reason.c_str());
        fuzz_fail("pbmtoyz converts an image the model refuses");
    }
    if (!run.succeeded && expected.reads) fuzz_fail("pbmtoyz refuses an image the model reads");
    // The verdicts agree by now, so this also judges partial output: an image that breaks off in
    // its third row must leave the header and two rows.
    fuzz_require_equal(run.output, expected.yz,
                       run.succeeded ? "the YZ bytes are not the model's"
                                     : "after a failure the output is not the model's header and complete rows");
    return run;
}

// Pass only the output of a run that succeeded: a bitmap cut short would be reported as a yztopbm
// failure.
void check_round_trip(const std::string& yz, bool plain) {
    const fuzz_run pbm = fuzz_yz_to_pbm(fuzz_bytes(yz), yz.size(), plain);
    if (!pbm.succeeded) fuzz_fail("yztopbm refuses what pbmtoyz wrote");
    const fuzz_run back = fuzz_pbm_to_yz(fuzz_bytes(pbm.output), pbm.output.size());
    if (!back.succeeded)
        fuzz_fail(plain ? "pbmtoyz refuses yztopbm's plain output" : "pbmtoyz refuses yztopbm's raw output");
    // Compares YZ with YZ, since one image can be spelled as PBM in many ways.
    fuzz_require_equal(back.output, yz,
                       plain ? "YZ -> plain PBM -> YZ changes the bytes" : "YZ -> raw PBM -> YZ changes the bytes");
}

void check_pixel_by_pixel(std::string_view input, const fuzz_run& run) {
    for (const bool alternating : {false, true}) {
        const fuzz_run by_pixels = convert_pixel_by_pixel(input, alternating);
        if (by_pixels.succeeded != run.succeeded) fuzz_fail("whole rows and single pixels disagree on the image");
        // After a failure run may hold a header and some rows, while convert_pixel_by_pixel
        // returns without copying its sink, so only the verdicts can be compared.
        if (run.succeeded)
            fuzz_require_equal(by_pixels.output, run.output,
                               alternating ? "rows whole and a pixel at a time in turn give different bytes"
                                           : "rows a pixel at a time give different bytes");
    }
}
