// SPDX-License-Identifier: MIT
#include "yz_decoder.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "platform.hpp"

bool yz_decoder::fail(core_error error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    core_keep_first(&failure_, error, format, args);
    va_end(args);
    return false;
}

// Reads up to COUNT bytes; returns how many arrived before the end of the
// input. A failed read is reported at WHERE.
// Where the decoder is, for messages: "in the header", "in row 12 of 40".
// Made only for a message: formatting it for every row would cost more than
// reading the row.
std::string yz_decoder::position() const {
    if (!header_read_ || dimensions_.height == 0 || rows_read_ >= dimensions_.height) return "in the header";
    return "in row " + std::to_string(rows_read_ + 1) + " of " + std::to_string(dimensions_.height);
}

std::size_t yz_decoder::read_bytes(unsigned char* bytes, std::size_t count) {
    std::size_t got = 0;
    while (got < count && (input_.ready() > 0 || input_.refill())) {
        const std::size_t piece = input_.ready() < count - got ? input_.ready() : count - got;
        std::memcpy(bytes + got, input_.next(), piece);
        input_.take(piece);
        got += piece;
    }
    if (got < count && input_.read_error() != 0 && failure_.error == core_error::none)
        failure_ = core_fail(core_error::read_failed, input_.read_error(), "read error %s: %s", position().c_str(),
                             platform_error_text(input_.read_error()).c_str());
    return got;
}

bool yz_decoder::digit_value(int offset, const char* name, int* value) {
    const unsigned char byte = header_[offset];
    if (byte < yz_digit_zero || byte > yz_digit_highest)
        return fail(core_error::bad_yz, "bad %s digit 0x%02X at offset %d (digits run from 0x%02X to 0x%02X)", name,
                    byte, offset, yz_digit_zero, yz_digit_highest);
    *value = byte - yz_digit_zero;
    return true;
}

// The high digit at OFFSET, the low one after it; a bad high digit is the
// one reported.
bool yz_decoder::dimension_at(int offset, const char* name, int* value) {
    int high = 0;
    int low = 0;
    if (!digit_value(offset, name, &high) || !digit_value(offset + 1, name, &low)) return false;
    *value = (high << yz_digit_bits) + low;
    return true;
}

// Keeps the start of an input that is not a YZ bitmap, for the caller to tell
// its kind, and fails.
bool yz_decoder::not_a_bitmap() {
    input_.read_start(read_buffer::start_length);
    start_size_ = std::min(input_.ready(), read_buffer::start_length);
    std::memcpy(start_, input_.next(), start_size_);
    if (input_.read_error() != 0) {
        failure_ = core_fail(core_error::read_failed, input_.read_error(), "read error in the header: %s",
                             std::strerror(input_.read_error()));
        return false;
    }
    if (start_size_ == 0) return fail(core_error::not_yz, "not a YZ bitmap: the file is empty");
    return fail(core_error::not_yz, "not a YZ bitmap: no \"yz\" magic number at the start (found %s)",
                core_first_two_bytes(start_, start_size_).c_str());
}

bool yz_decoder::read_header(yz_dimensions* dimensions) {
    if (header_read_) return fail(core_error::misuse, "the header read twice");
    header_read_ = true;
    // The magic number is judged on its own two bytes (one, where the input
    // ends after it), and only an input that is not a YZ bitmap is read
    // further.
    input_.read_start(sizeof yz_magic);
    const unsigned char* start = input_.next();
    const std::size_t got = input_.ready();
    if (got == 0 || start[0] != yz_magic[0] || (got >= 2 && start[1] != yz_magic[1])) return not_a_bitmap();
    // After a failed read, that is the failure fail() keeps.
    if (read_bytes(header_, sizeof header_) < sizeof header_)
        return fail(core_error::truncated, "premature end of file in the header");

    yz_dimensions read = {0, 0};
    int depth = 0;
    if (!dimension_at(2, "width", &read.width) || !dimension_at(4, "height", &read.height) ||
        !digit_value(6, "depth", &depth))
        return false;
    if (depth != yz_depth_one_bit)
        return fail(core_error::bad_yz, "unsupported depth %d: only depth 1, one bit a pixel, is read", depth);
    if (read.width > max_width_)
        return fail(core_error::over_limit, "width %d exceeds the limit of %d set for this input", read.width,
                    max_width_);
    if (read.height > max_height_)
        return fail(core_error::over_limit, "height %d exceeds the limit of %d set for this input", read.height,
                    max_height_);
    dimensions_ = read;
    *dimensions = read;
    return true;
}

bool yz_decoder::read_row(unsigned char* row) {
    if (failure_.error != core_error::none) return false;
    if (!header_read_ || rows_read_ >= dimensions_.height) return fail(core_error::misuse, "row read outside the image");
    const auto bytes = static_cast<std::size_t>(yz_row_bytes(dimensions_.width));
    if (read_bytes(row, bytes) < bytes)
        return fail(core_error::truncated, "premature end of file %s", position().c_str());
    ++rows_read_;
    return true;
}
