// SPDX-License-Identifier: MIT
#include "yz_to_pbm.hpp"

#include <algorithm>

#include "pbm.hpp"
#include "yz_format.hpp"
#include "yz_reader.hpp"

namespace {

// Plain PBM lines are kept within 70 characters, as the format advises.
constexpr int plain_line_length = 70;

void write_raw_row(const unsigned char* row, unsigned char* out, int width) {
    const int bytes = yz_row_bytes(width);
    std::copy(row, row + bytes, out);
    // The bits past the last pixel are written as zeros, whatever the input held.
    if (width % 8 != 0) out[bytes - 1] = static_cast<unsigned char>(out[bytes - 1] & (0xFF << (8 - width % 8)));
    std::fwrite(out, 1, static_cast<size_t>(bytes), pm_output());
}

void write_plain_row(const unsigned char* row, unsigned char* text, int width) {
    int length = 0;
    for (int x = 0; x < width; ++x) {
        text[length++] = ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? '1' : '0';
        if ((x + 1) % plain_line_length == 0 || x + 1 == width) text[length++] = '\n';
    }
    std::fwrite(text, 1, static_cast<size_t>(length), pm_output());
}

}  // namespace

void yz_to_pbm(FILE* input, bool plain) {
    const yz_dimensions image = yz_read_header(input);
    const pm_row row = pm_allocrow_bytes(yz_row_bytes(image.width));
    // A plain row is its digits and a line break after each 70 of them.
    const pm_row out = pm_allocrow_bytes(plain ? image.width + image.width / plain_line_length + 1
                                               : yz_row_bytes(image.width));

    std::fprintf(pm_output(), "%s\n%d %d\n", plain ? "P1" : "P4", image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        yz_read_row(input, row.get());
        if (plain)
            write_plain_row(row.get(), out.get(), image.width);
        else
            write_raw_row(row.get(), out.get(), image.width);
        pm_check_output();
    }
}
