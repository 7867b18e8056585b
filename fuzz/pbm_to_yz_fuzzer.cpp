// SPDX-License-Identifier: MIT
// Fuzz target: the whole conversion from PBM, in-process, on arbitrary bytes.
// After a conversion that succeeded, the output must be exactly the header
// for the image's dimensions and one body of the size they call for, and
// the same bytes as the byte-per-pixel road (pbm_readpbmrow into the
// writer's pixel calls) gives; where one road fails, the other must too.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.hpp"
#include "pbm.hpp"
#include "pbm_to_yz.hpp"
#include "yz_format.hpp"
#include "yz_writer.hpp"

namespace {

void check_output(const std::uint8_t* data, size_t size, const std::string& output) {
    // Read the dimensions again, with nothing else running.
    int width = 0;
    int height = 0;
    const fuzz_run header = fuzz_convert(data, size, "pbmtoyz", [&](FILE* input) {
        int format = 0;
        pbm_readpbminit(input, &width, &height, &format);
    });
    if (!header.succeeded) fuzz_fail("the header reads only once");

    const size_t expected_length =
        yz_header_size + static_cast<size_t>(height) * static_cast<size_t>(yz_row_bytes(width));
    if (output.size() != expected_length) fuzz_fail("output size is not 8 + height * ((width + 7) / 8)");
    const char expected_header[yz_header_size] = {
        'y', 'z', static_cast<char>(' ' + (width >> 6)), static_cast<char>(' ' + (width & 63)),
        static_cast<char>(' ' + (height >> 6)), static_cast<char>(' ' + (height & 63)), '!', ' ',
    };
    if (std::memcmp(output.data(), expected_header, sizeof expected_header) != 0)
        fuzz_fail("header does not match the dimensions");
}

// The conversion by the definition: one byte per pixel, pad bits one by one.
void convert_pixel_by_pixel(FILE* input) {
    int width = 0;
    int height = 0;
    int format = 0;
    pbm_readpbminit(input, &width, &height, &format);
    if (width > yz_max_dimension || height > yz_max_dimension) pm_error("too large");
    std::vector<unsigned char> row(static_cast<size_t>(width) + 1);
    yz_write_header(height, width);
    for (int y = 0; y < height; ++y) {
        pbm_readpbmrow(input, row.data(), width, format);
        yz_put_pixels(row.data(), width);
        for (int bit = width; bit < 8 * yz_row_bytes(width); ++bit) yz_put_bit(0);
    }
    yz_finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const fuzz_run run = fuzz_convert(data, size, "pbmtoyz", [](FILE* input) {
        pbm_to_yz(input);
        yz_finish();
    });
    if (run.succeeded) check_output(data, size, run.output);
    const fuzz_run definition = fuzz_convert(data, size, "pbmtoyz", convert_pixel_by_pixel);
    if (definition.succeeded != run.succeeded) fuzz_fail("the two roads disagree on whether the image is good");
    if (run.succeeded && definition.output != run.output) fuzz_fail("the two roads give different bytes");
    return 0;
}
