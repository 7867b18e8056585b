// SPDX-License-Identifier: MIT
#include <array>
#include <cstdio>
#include <cstring>

#include "convert.hpp"
#include "row_buffer.hpp"
#include "yz_format.hpp"

namespace {

// Plain PBM lines are kept within 70 characters, as the format advises.
constexpr int plain_line_length = 70;

// Each byte's eight pixels as the digits '0' and '1': a copy of eight bytes
// writes a byte's digits, where a shift and a test a pixel cost many times
// as many instructions.
using byte_digits = std::array<char, 8>;

constexpr std::array<byte_digits, 256> make_digits() {
    std::array<byte_digits, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned bit = 0; bit < 8; ++bit) table[byte][bit] = ((byte >> (7 - bit)) & 1) != 0 ? '1' : '0';
    return table;
}

constexpr std::array<byte_digits, 256> digits_of = make_digits();

// The bytes of a plain row of WIDTH pixels: its digits and a line break
// after each 70 of them and after the last. The row's buffer is allocated
// one byte larger where the width is a multiple of 70, as it always was, so
// that the size asked of malloc stays what it was.
int plain_row_lines(int width) { return (width + plain_line_length - 1) / plain_line_length; }
int plain_row_buffer_size(int width) { return width + width / plain_line_length + 1; }

// Writes ROW's WIDTH pixels into TEXT as a plain row; returns its length.
// The digits are written first all together, behind room for the line
// breaks, then each line is moved forward to its place, its line break
// after it; a line never moves past the start of the digits still to move.
int plain_row(const unsigned char* row, unsigned char* text, int width) {
    unsigned char* digits = text + plain_row_lines(width);
    const int whole_bytes = width / 8;
    for (int i = 0; i < whole_bytes; ++i) std::memcpy(digits + 8 * i, digits_of[row[i]].data(), 8);
    if (width % 8 != 0)
        std::memcpy(digits + 8 * whole_bytes, digits_of[row[whole_bytes]].data(), static_cast<std::size_t>(width % 8));
    int length = 0;
    for (int x = 0; x < width; x += plain_line_length) {
        const int count = width - x < plain_line_length ? width - x : plain_line_length;
        std::memmove(text + length, digits + x, static_cast<std::size_t>(count));
        length += count;
        text[length++] = '\n';
    }
    return length;
}

bool write(byte_sink& sink, const unsigned char* bytes, std::size_t count, core_failure* failure) {
    int error = 0;
    if (sink.write(bytes, count, &error)) return true;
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
    // A raw PBM row is the YZ row with its pad bits cleared, which the
    // decoder does where the rows lie in its read buffer: raw rows are
    // written from there, as many as it holds in one write, and need no
    // buffer of their own. A plain row is made in a buffer, taken before
    // anything is written, so that a failure to get one leaves the output
    // empty.
    row_buffer text;
    if (plain) {
        text = allocate_row(plain_row_buffer_size(image.width), image.width, failure);
        if (text == nullptr) return false;
    }

    char header[32];
    const int header_length = std::snprintf(header, sizeof header, "%s\n%d %d\n", plain ? "P1" : "P4", image.width,
                                            image.height);
    if (!write(sink, reinterpret_cast<const unsigned char*>(header), static_cast<std::size_t>(header_length), failure))
        return false;
    const auto row_bytes = static_cast<std::size_t>(packed_row_bytes(image.width));
    // Until the output has had more than a buffer of a descriptor_sink, the
    // rows go out one at a time, as they always did: a write that fails
    // (a full disk, a reader gone) then fails at the row it always failed
    // at, and leaves a shared input after that row. Past it, raw rows go out
    // as many at a time as the read buffer holds.
    std::size_t written = static_cast<std::size_t>(header_length);
    for (int y = 0; y < image.height;) {
        const bool one_at_a_time = plain || written <= descriptor_sink::capacity;
        const unsigned char* rows = nullptr;
        int count = 0;
        if (!decoder.read_raw_rows(&rows, &count, one_at_a_time ? 1 : image.height)) {
            *failure = decoder.failure();
            return false;
        }
        const unsigned char* bytes = rows;
        std::size_t length = static_cast<std::size_t>(count) * row_bytes;
        if (plain) {
            length = static_cast<std::size_t>(plain_row(rows, text.get(), image.width));
            bytes = text.get();
        }
        if (!write(sink, bytes, length, failure)) return false;
        written += length;
        y += count;
    }
    return true;
}
