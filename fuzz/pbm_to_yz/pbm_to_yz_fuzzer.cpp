// SPDX-License-Identifier: MIT
// Fuzz target: the whole conversion from PBM, in memory, on arbitrary bytes,
// judged against the plain model of the PBM grammar (pbm_model.hpp). The
// converter must read exactly the images the model reads and write exactly
// the model's YZ bytes; when it refuses an image, what it wrote must be the
// model's header and complete rows. Then, for an image that converts, both
// ways back through yztopbm must give the same YZ bytes again, and so must
// the rows taken a pixel at a time (the decoder's rows unpacked into the
// encoder's single bits), alone and in turn with whole packed rows.
//
// The two readings differ nowhere: no input is excused.
//
// The conversion runs only the widest variant of the plain-row packer that
// the processor runs, so the input's bytes also go through every variant,
// which must do what a byte at a time does.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "byte_io.hpp"
#include "fuzz_support.hpp"
#include "pbm_decoder.hpp"
#include "pbm_model.hpp"
#include "pbm_plain_variants.hpp"
#include "yz_encoder.hpp"
#include "yz_format.hpp"

namespace {

// The conversion a pixel at a time: one byte per pixel, pad bits one by one.
// With ALTERNATING every second row goes whole instead, so that a packed row
// follows a row whose last byte still waits in the encoder.
fuzz_run convert_pixel_by_pixel(const std::uint8_t* data, size_t size, bool alternating) {
    memory_source source(data, size);
    pbm_decoder decoder(source);
    memory_sink sink;
    yz_encoder encoder(sink);
    fuzz_run run;
    pbm_header header;
    core_failure failure;
    if (!decoder.read_header(&header) || !yz_dimensions_fit(header.width, header.height, &failure)) return run;
    const int row_bytes = yz_row_bytes(header.width);
    std::vector<unsigned char> packed(static_cast<size_t>(row_bytes) + 1);
    std::vector<unsigned char> pixels(static_cast<size_t>(header.width) + 1);
    if (!encoder.write_header(header.height, header.width)) fuzz_fail("a memory sink failed");
    for (int y = 0; y < header.height; ++y) {
        if (!decoder.read_row(packed.data())) return run;
        if (alternating && y % 2 == 1) {
            if (!encoder.put_row_packed(packed.data(), row_bytes)) fuzz_fail("a packed row refused");
            continue;
        }
        pbm_unpack_row(packed.data(), header.width, pixels.data());
        for (int x = 0; x < header.width; ++x) (void)encoder.put_bit(pixels[static_cast<size_t>(x)]);
        for (int bit = header.width; bit < 8 * row_bytes; ++bit) (void)encoder.put_bit(0);
    }
    if (!encoder.finish()) fuzz_fail("a memory sink failed");
    run.succeeded = true;
    run.output = sink.bytes();
    return run;
}

void check_round_trip(const std::string& yz, bool plain) {
    const fuzz_run pbm = fuzz_yz_to_pbm(fuzz_bytes(yz), yz.size(), plain);
    if (!pbm.succeeded) fuzz_fail("yztopbm refuses what pbmtoyz wrote");
    const fuzz_run back = fuzz_pbm_to_yz(fuzz_bytes(pbm.output), pbm.output.size());
    if (!back.succeeded)
        fuzz_fail(plain ? "pbmtoyz refuses yztopbm's plain output" : "pbmtoyz refuses yztopbm's raw output");
    fuzz_require_equal(back.output, yz,
                       plain ? "YZ -> plain PBM -> YZ changes the bytes" : "YZ -> raw PBM -> YZ changes the bytes");
}

[[noreturn]] void variant_fails(const char* variant, const char* what) {
    std::fprintf(stderr, "fuzz target: the %s variant\n", variant);
    fuzz_fail(what);
}

bool is_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool bit_of(const std::uint8_t* bytes, size_t pixel) { return ((bytes[pixel / 8] >> (7 - pixel % 8)) & 1) != 0; }

// The input's bytes after the first as plain raster text, the first byte as
// the width of the row: from pixel 0, each variant must take only digits and
// white space, pack the digits it took in order, and leave the bits after
// them in their byte zero.
void check_pack_plain(const std::uint8_t* data, size_t size) {
    if (size == 0) return;
    static const auto variants = pbm_pack_plain_variants();
    const int width = data[0];
    const unsigned char* const text = data + 1;
    const unsigned char* const end = data + size;
    std::vector<unsigned char> packed(static_cast<size_t>(yz_row_bytes(width)));
    for (const auto& variant : variants) {
        if (!variant.runs()) continue;
        std::fill(packed.begin(), packed.end(), 0);
        const unsigned char* next = text;
        int x = 0;
        variant.function(&next, end, packed.data(), &x, width);
        if (next < text || next > end || x < 0 || x > width) variant_fails(variant.name, "plain pack: out of bounds");
        int digits = 0;
        for (const unsigned char* c = text; c < next; ++c) {
            if (*c == '0' || *c == '1') {
                if (digits >= x || bit_of(packed.data(), static_cast<size_t>(digits)) != (*c == '1'))
                    variant_fails(variant.name, "plain pack: a digit taken is not the bit packed");
                ++digits;
            } else if (!is_white_space(*c)) {
                variant_fails(variant.name, "plain pack: took a byte other than a digit or white space");
            }
        }
        if (digits != x) variant_fails(variant.name, "plain pack: packed more pixels than it took digits");
        for (int bit = x; bit % 8 != 0; ++bit)
            if (bit_of(packed.data(), static_cast<size_t>(bit)))
                variant_fails(variant.name, "plain pack: a bit after the last pixel is set");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const fuzz_run run = fuzz_pbm_to_yz(data, size);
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
    for (const bool alternating : {false, true}) {
        const fuzz_run by_pixels = convert_pixel_by_pixel(data, size, alternating);
        if (by_pixels.succeeded != run.succeeded) fuzz_fail("whole rows and single pixels disagree on the image");
        if (run.succeeded)
            fuzz_require_equal(by_pixels.output, run.output,
                               alternating ? "rows whole and a pixel at a time in turn give different bytes"
                                           : "rows a pixel at a time give different bytes");
    }
    check_pack_plain(data, size);
    return 0;
}
