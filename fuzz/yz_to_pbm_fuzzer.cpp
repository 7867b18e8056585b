// SPDX-License-Identifier: MIT
// Fuzz target: the conversion from a YZ bitmap, raw and plain, in-process, on
// arbitrary bytes. After a conversion that succeeded, the raw output must be
// the PBM header for the input's dimensions and the body of the size they
// call for, and the plain output must hold one digit for every pixel.
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "yz_format.hpp"
#include "yz_to_pbm.hpp"

namespace {

int dimension(const std::uint8_t* header) {
    return ((header[0] - yz_digit_zero) << yz_digit_bits) + (header[1] - yz_digit_zero);
}

void check_outputs(const std::uint8_t* data, const std::string& raw, const std::string& plain) {
    const int width = dimension(data + 2);
    const int height = dimension(data + 4);
    const std::string header = std::to_string(width) + " " + std::to_string(height) + "\n";
    const size_t body = static_cast<size_t>(height) * static_cast<size_t>(yz_row_bytes(width));
    if (raw.compare(0, 3 + header.size(), "P4\n" + header) != 0)
        fuzz_fail("raw output does not start with the PBM header for the dimensions");
    if (raw.size() != 3 + header.size() + body) fuzz_fail("raw body size is not height * ((width + 7) / 8)");
    if (plain.compare(0, 3 + header.size(), "P1\n" + header) != 0)
        fuzz_fail("plain output does not start with the PBM header for the dimensions");
    size_t digits = 0;
    for (size_t i = 3 + header.size(); i < plain.size(); ++i) {
        if (plain[i] == '0' || plain[i] == '1')
            ++digits;
        else if (plain[i] != '\n')
            fuzz_fail("plain output holds a byte other than a digit or a line break");
    }
    if (digits != static_cast<size_t>(width) * static_cast<size_t>(height))
        fuzz_fail("plain output does not hold one digit a pixel");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const fuzz_run raw = fuzz_convert(data, size, "yztopbm", [](FILE* input) { yz_to_pbm(input, false); });
    const fuzz_run plain = fuzz_convert(data, size, "yztopbm", [](FILE* input) { yz_to_pbm(input, true); });
    if (raw.succeeded != plain.succeeded) fuzz_fail("raw and plain output disagree on whether the input reads");
    if (raw.succeeded) check_outputs(data, raw.output, plain.output);
    return 0;
}
