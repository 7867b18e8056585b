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
// The two readings differ nowhere: no input is excused. The checks are in
// pbm_to_yz_checks.cpp, which pbm_to_yz_large_fuzzer shares.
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
#include "pbm_plain_variants.hpp"
#include "pbm_to_yz_checks.hpp"
#include "yz_format.hpp"

namespace {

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
    std::vector<unsigned char> packed(static_cast<size_t>(packed_row_bytes(width)));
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
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    memory_source source(data, size);
    const fuzz_run run = check_pbm_to_yz(input, source);
    if (run.succeeded) {
        check_round_trip(run.output, false);
        check_round_trip(run.output, true);
    }
    check_pixel_by_pixel(input, run);
    check_pack_plain(data, size);
    return 0;
}
