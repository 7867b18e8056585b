// SPDX-License-Identifier: MIT
// Fuzz target: the whole conversion from PBM, in-process, on arbitrary bytes,
// judged against the plain model of the PBM grammar (pbm_model.hpp). The
// converter must read exactly the images the model reads and write exactly
// the model's YZ bytes; when it refuses an image, what it wrote must be the
// model's header and complete rows. Then, for an image that converts, both
// ways back through yztopbm must give the same YZ bytes again, and so must
// the byte-per-pixel road (pbm_readpbmrow into the writer's pixel calls),
// which the conversion no longer takes.
//
// The two readings differ nowhere: no input is excused.
//
// The conversion runs only the widest form of each inner loop that the
// processor runs, so the input's bytes also go through every form of each
// (pbm_testing.hpp, yz_testing.hpp), which must do what a byte at a time does.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "pbm.hpp"
#include "pbm_model.hpp"
#include "pbm_testing.hpp"
#include "pbm_to_yz.hpp"
#include "yz_format.hpp"
#include "yz_testing.hpp"
#include "yz_to_pbm.hpp"
#include "yz_writer.hpp"

namespace {

fuzz_run convert_pbm(const std::uint8_t* data, size_t size) {
    return fuzz_convert(data, size, "pbmtoyz", [](FILE* input) {
        pbm_to_yz(input);
        yz_finish();
    });
}

// The conversion by the definition: one byte per pixel, pad bits one by one.
// With ALTERNATING every second row takes the packed road instead, so that a
// packed row follows a row whose last byte still waits in the writer.
void convert_pixel_by_pixel(FILE* input, bool alternating) {
    int width = 0;
    int height = 0;
    int format = 0;
    pbm_readpbminit(input, &width, &height, &format);
    if (width > yz_max_dimension || height > yz_max_dimension) pm_error("too large");
    std::vector<unsigned char> row(static_cast<size_t>(width) + 1);
    yz_write_header(height, width);
    for (int y = 0; y < height; ++y) {
        if (alternating && y % 2 == 1) {
            pbm_readpbmrow_packed(input, row.data(), width, format);
            yz_put_row_packed(row.data(), yz_row_bytes(width));
            continue;
        }
        pbm_readpbmrow(input, row.data(), width, format);
        yz_put_pixels(row.data(), width);
        for (int bit = width; bit < 8 * yz_row_bytes(width); ++bit) yz_put_bit(0);
    }
    yz_finish();
}

void check_round_trip(const std::string& yz, bool plain) {
    const fuzz_run pbm = fuzz_convert(yz, "yztopbm", [plain](FILE* input) { yz_to_pbm(input, plain); });
    if (!pbm.succeeded) fuzz_fail("yztopbm refuses what pbmtoyz wrote");
    const fuzz_run back = convert_pbm(reinterpret_cast<const std::uint8_t*>(pbm.output.data()), pbm.output.size());
    if (!back.succeeded)
        fuzz_fail(plain ? "pbmtoyz refuses yztopbm's plain output" : "pbmtoyz refuses yztopbm's raw output");
    fuzz_require_equal(back.output, yz,
                       plain ? "YZ -> plain PBM -> YZ changes the bytes" : "YZ -> raw PBM -> YZ changes the bytes");
}

[[noreturn]] void form_fails(const char* form, const char* what) {
    std::fprintf(stderr, "fuzz target: the %s form\n", form);
    fuzz_fail(what);
}

bool is_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool bit_of(const std::uint8_t* bytes, size_t pixel) { return ((bytes[pixel / 8] >> (7 - pixel % 8)) & 1) != 0; }

// The loops take at most 16 raw bytes (128 pixels) a step, so this much
// input reaches every step and tail, with each lane free to hold any bit;
// more would only slow the fuzzer.
constexpr size_t unpack_check_bytes = 64;
constexpr size_t pack_check_pixels = 1024;

// The input's first bytes as a raw raster: each form unpacks them to the
// pixels their bits hold, and packs the input, read as pixels, to a 1 bit
// where a byte is 1.
void check_unpack_and_pack(const std::uint8_t* data, size_t size) {
    static const auto unpack_forms = pbm_unpack_forms();
    static const auto pack_forms = yz_pack_forms();

    const size_t raw_bytes = size < unpack_check_bytes ? size : unpack_check_bytes;
    std::vector<unsigned char> pixels(8 * raw_bytes);
    for (size_t pixel = 0; pixel < pixels.size(); ++pixel) pixels[pixel] = bit_of(data, pixel) ? 1 : 0;
    std::vector<unsigned char> unpacked(pixels.size());
    for (const auto& form : unpack_forms) {
        if (!form.runs) continue;
        form.function(data, static_cast<int>(raw_bytes), unpacked.data());
        if (unpacked != pixels) form_fails(form.name, "unpack gives pixels other than the bits");
    }

    std::vector<unsigned char> bytes((size < pack_check_pixels ? size : pack_check_pixels) / 8);
    for (size_t pixel = 0; pixel < 8 * bytes.size(); ++pixel)
        if (data[pixel] == 1) bytes[pixel / 8] = static_cast<unsigned char>(bytes[pixel / 8] | (0x80 >> pixel % 8));
    std::vector<unsigned char> packed(bytes.size());
    for (const auto& form : pack_forms) {
        if (!form.runs) continue;
        form.function(data, static_cast<int>(bytes.size()), packed.data());
        if (packed != bytes) form_fails(form.name, "pack gives bits other than the pixels");
    }
}

// The input's bytes after the first as plain raster text, the first byte as
// the room left in the row: each form must take only digits and white space,
// store the digits it took in order, and stop when the row is full.
void check_scan_plain(const std::uint8_t* data, size_t size) {
    if (size == 0) return;
    const int room = data[0];
    const unsigned char* const text = data + 1;
    const unsigned char* const end = data + size;
    static const auto scan_forms = pbm_scan_plain_forms();
    std::vector<unsigned char> row(static_cast<size_t>(room));
    for (const auto& form : scan_forms) {
        if (!form.runs) continue;
        const unsigned char* next = text;
        const int stored = form.function(&next, end, row.data(), room);
        if (next < text || next > end || stored < 0 || stored > room)
            form_fails(form.name, "plain scan: out of bounds");
        int digits = 0;
        for (const unsigned char* c = text; c < next; ++c) {
            if (*c == '0' || *c == '1') {
                if (digits >= stored || row[static_cast<size_t>(digits)] != *c - '0')
                    form_fails(form.name, "plain scan: a digit taken is not the pixel stored");
                ++digits;
            } else if (!is_white_space(*c)) {
                form_fails(form.name, "plain scan: took a byte other than a digit or white space");
            }
        }
        if (digits != stored) form_fails(form.name, "plain scan: stored more pixels than it took digits");
    }
}

// As the plain scan, for the forms that pack the digits straight into a
// row: from pixel 0 of a row ROOM pixels wide, each must take only digits
// and white space, pack the digits it took in order, and leave the bits
// after them in their byte zero.
void check_pack_plain(const std::uint8_t* data, size_t size) {
    if (size == 0) return;
    static const auto pack_plain_forms = pbm_pack_plain_forms();
    const int width = data[0];
    const unsigned char* const text = data + 1;
    const unsigned char* const end = data + size;
    std::vector<unsigned char> packed(static_cast<size_t>(yz_row_bytes(width)));
    for (const auto& form : pack_plain_forms) {
        if (!form.runs) continue;
        std::fill(packed.begin(), packed.end(), 0);
        const unsigned char* next = text;
        int x = 0;
        form.function(&next, end, packed.data(), &x, width);
        if (next < text || next > end || x < 0 || x > width) form_fails(form.name, "plain pack: out of bounds");
        int digits = 0;
        for (const unsigned char* c = text; c < next; ++c) {
            if (*c == '0' || *c == '1') {
                if (digits >= x || bit_of(packed.data(), static_cast<size_t>(digits)) != (*c == '1'))
                    form_fails(form.name, "plain pack: a digit taken is not the bit packed");
                ++digits;
            } else if (!is_white_space(*c)) {
                form_fails(form.name, "plain pack: took a byte other than a digit or white space");
            }
        }
        if (digits != x) form_fails(form.name, "plain pack: packed more pixels than it took digits");
        for (int bit = x; bit % 8 != 0; ++bit)
            if (bit_of(packed.data(), static_cast<size_t>(bit)))
                form_fails(form.name, "plain pack: a bit after the last pixel is set");
    }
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
    for (const bool alternating : {false, true}) {
        const fuzz_run definition = fuzz_convert(data, size, "pbmtoyz",
                                                 [alternating](FILE* input) { convert_pixel_by_pixel(input, alternating); });
        if (definition.succeeded != run.succeeded) fuzz_fail("the two roads disagree on whether the image is good");
        if (run.succeeded)
            fuzz_require_equal(definition.output, run.output,
                               alternating ? "rows by both roads in turn give different bytes"
                                           : "the two roads give different bytes");
    }
    check_unpack_and_pack(data, size);
    check_scan_plain(data, size);
    check_pack_plain(data, size);
    return 0;
}
