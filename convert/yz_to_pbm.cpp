// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstring>

#include "convert.hpp"
#include "row_buffer.hpp"
#include "yz_format.hpp"

namespace {

// Plain PBM lines are kept within 70 characters, as the format advises.
constexpr int plain_line_length = 70;

// A raw row as the YZ row stands, but for the bits past the last pixel,
// which are written as zeros whatever the input held.
int raw_row(const unsigned char* row, unsigned char* out, int width) {
    const int bytes = packed_row_bytes(width);
    std::memcpy(out, row, static_cast<std::size_t>(bytes));
    clear_pad_bits(out, width);
    return bytes;
}

int plain_row(const unsigned char* row, unsigned char* text, int width) {
    int length = 0;
    for (int x = 0; x < width; ++x) {
        text[length++] = ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? '1' : '0';
        if ((x + 1) % plain_line_length == 0 || x + 1 == width) text[length++] = '\n';
    }
    return length;
}

bool write(byte_sink& sink, const unsigned char* bytes, int count, core_failure* failure) {
    int error = 0;
    if (sink.write(bytes, static_cast<std::size_t>(count), &error)) return true;
    *failure = core_write_failure(error);
    return false;
}

}  // namespace

bool yz_to_pbm(yz_decoder& decoder, byte_sink& sink, bool plain, core_failure* failure) {
    yz_dimensions image = {0, 0};
    if (!decoder.read_header(&image)) {
        *failure = decoder.failure();
        return false;
    }
    const row_buffer row = allocate_row(packed_row_bytes(image.width), image.width, failure);
    if (row == nullptr) return false;
    // A plain row is its digits and a line break after each 70 of them.
    const row_buffer out = allocate_row(
        plain ? image.width + image.width / plain_line_length + 1 : packed_row_bytes(image.width), image.width, failure);
    if (out == nullptr) return false;

    char header[32];
    const int header_length = std::snprintf(header, sizeof header, "%s\n%d %d\n", plain ? "P1" : "P4", image.width,
                                            image.height);
    if (!write(sink, reinterpret_cast<const unsigned char*>(header), header_length, failure)) return false;
    for (int y = 0; y < image.height; ++y) {
        if (!decoder.read_row(row.get())) {
            *failure = decoder.failure();
            return false;
        }
        const int length = plain ? plain_row(row.get(), out.get(), image.width) : raw_row(row.get(), out.get(), image.width);
        if (!write(sink, out.get(), length, failure)) return false;
    }
    return true;
}
