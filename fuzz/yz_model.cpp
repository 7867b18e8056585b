// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// The YZ bitmap, as this model reads it:
//
//   offset 0, 1   "yz"
//   offset 2..5   digits 0x20..0x5F (value = byte - 0x20): width high, width
//                 low, height high, height low; dimension = high * 64 + low
//   offset 6      the depth digit, which must be '!' (depth 1)
//   offset 7      read, not judged
//   offset 8      height rows of (width + 7) / 8 bytes, MSB first, 1 = black
//
// Output: "P4\n<w> <h>\n" and the rows with their pad bits cleared, or
// "P1\n<w> <h>\n" and one digit a pixel with a line break after every 70
// digits of a row and at the end of each row (one break where both fall).
#include "yz_model.hpp"

namespace model {
namespace {

constexpr size_t yz_header_size = 8;
constexpr unsigned char lowest_digit = 0x20;   // keeps the header printable
constexpr unsigned char highest_digit = 0x5F;  // 0x20 + 63: six bits a digit
constexpr char depth_one = '!';                // 0x20 + 1
// Plain PBM lines stay within 70 characters, as the format advises.
constexpr int plain_line_length = 70;

bool is_digit(unsigned char byte) { return byte >= lowest_digit && byte <= highest_digit; }

std::string pbm_header(pbm_kind kind, int width, int height) {
    return std::string(kind == pbm_kind::plain ? "P1" : "P4") + "\n" + std::to_string(width) + " " +
           std::to_string(height) + "\n";
}

bool pixel(std::string_view row, int x) {
    const auto byte = static_cast<unsigned char>(row[static_cast<size_t>(x / 8)]);
    return ((byte >> (7 - x % 8)) & 1) != 0;
}

void append_raw_row(std::string& out, std::string_view row, int width) {
    for (int x = 0; x < width; x += 8) {
        unsigned char byte = 0;  // pad bits are written as 0 whatever the input held
        for (int bit = 0; bit < 8 && x + bit < width; ++bit)
            if (pixel(row, x + bit)) byte = static_cast<unsigned char>(byte | (0x80 >> bit));
        out.push_back(static_cast<char>(byte));
    }
}

void append_plain_row(std::string& out, std::string_view row, int width) {
    for (int x = 0; x < width; ++x) {
        out.push_back(pixel(row, x) ? '1' : '0');
        const bool line_full = (x + 1) % plain_line_length == 0;
        const bool row_done = x + 1 == width;
        if (line_full || row_done) out.push_back('\n');
    }
}

// Checks the header; on success sets the dimensions.
bool read_header(std::string_view input, yz_outcome& outcome) {
    if (input.empty()) {
        outcome.reason = "empty input";
        return false;
    }
    if (input[0] != 'y' || (input.size() >= 2 && input[1] != 'z')) {
        outcome.reason = "no yz magic";
        return false;
    }
    if (input.size() < yz_header_size) {
        outcome.reason = "premature end of input in the header";
        return false;
    }
    for (size_t offset = 2; offset <= 5; ++offset) {
        if (!is_digit(static_cast<unsigned char>(input[offset]))) {
            outcome.reason = "bad digit at offset " + std::to_string(offset);
            return false;
        }
    }
    if (input[6] != depth_one) {
        outcome.reason = "depth is not 1";
        return false;
    }
    const auto value = [&](size_t offset) { return static_cast<unsigned char>(input[offset]) - lowest_digit; };
    outcome.width = value(2) * 64 + value(3);
    outcome.height = value(4) * 64 + value(5);
    return true;
}

}  // namespace

yz_outcome read_yz(std::string_view input, pbm_kind kind) {
    yz_outcome outcome;
    if (!read_header(input, outcome)) return outcome;
    outcome.header_written = true;
    outcome.pbm = pbm_header(kind, outcome.width, outcome.height);

    const size_t row_bytes = static_cast<size_t>((outcome.width + 7) / 8);
    size_t next = yz_header_size;
    for (int y = 0; y < outcome.height; ++y) {
        if (input.size() - next < row_bytes) {
            outcome.reason = "premature end of input in row " + std::to_string(y + 1) + " of " +
                             std::to_string(outcome.height);
            return outcome;
        }
        const std::string_view row = input.substr(next, row_bytes);
        next += row_bytes;
        if (kind == pbm_kind::plain)
            append_plain_row(outcome.pbm, row, outcome.width);
        else
            append_raw_row(outcome.pbm, row, outcome.width);
        ++outcome.rows_completed;
    }
    outcome.reads = true;
    return outcome;
}

}  // namespace model
