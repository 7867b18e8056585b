// SPDX-License-Identifier: MIT
#include "yz_decoder.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "platform.hpp"

// Reads up to COUNT bytes; returns how many arrived before the end of the
// input, and keeps the failure of a read that failed.
std::size_t yz_decoder::read_bytes(unsigned char* bytes, std::size_t count) {
    std::size_t got = 0;
    while (got < count && (state_.input.ready() > 0 || state_.input.refill())) {
        const std::size_t piece = state_.input.ready() < count - got ? state_.input.ready() : count - got;
        std::memcpy(bytes + got, state_.input.next(), piece);
        state_.input.take(piece);
        got += piece;
    }
    if (got < count) state_.note_read_error();
    return got;
}

bool yz_decoder::digit_value(int offset, const char* name, int* value) {
    const unsigned char byte = header_[offset];
    if (byte < yz_digit_zero || byte > yz_digit_highest)
        return state_.fail(core_error::bad_yz, "bad %s digit 0x%02X at offset %d (digits run from 0x%02X to 0x%02X)", name,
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
    if (!state_.keep_start(true)) return false;
    if (state_.start_size == 0) return state_.fail(core_error::not_yz, "not a YZ bitmap: the file is empty");
    return state_.fail(core_error::not_yz, "not a YZ bitmap: no \"yz\" magic number at the start (found %s)",
                core_first_two_bytes(state_.start, state_.start_size).c_str());
}

bool yz_decoder::read_header(yz_dimensions* dimensions) {
    if (state_.header_read) return state_.fail(core_error::misuse, "the header read twice");
    state_.header_read = true;
    // The magic number is judged on its own two bytes (one, where the input
    // ends after it), and only an input that is not a YZ bitmap is read
    // further.
    state_.input.read_start(sizeof yz_magic);
    const unsigned char* start = state_.input.next();
    const std::size_t got = state_.input.ready();
    if (got == 0 || start[0] != yz_magic[0] || (got >= 2 && start[1] != yz_magic[1])) return not_a_bitmap();
    // After a failed read, that is the failure fail() keeps.
    if (read_bytes(header_, sizeof header_) < sizeof header_)
        return state_.fail(core_error::truncated, "premature end of file in the header");

    yz_dimensions read = {0, 0};
    int depth = 0;
    if (!dimension_at(2, "width", &read.width) || !dimension_at(4, "height", &read.height) ||
        !digit_value(6, "depth", &depth))
        return false;
    if (depth != yz_depth_one_bit)
        return state_.fail(core_error::bad_yz, "unsupported depth %d: only depth 1, one bit a pixel, is read", depth);
    if (!state_.within_limit("width", read.width, state_.max_width) ||
        !state_.within_limit("height", read.height, state_.max_height))
        return false;
    width_ = read.width;
    state_.height = read.height;
    *dimensions = read;
    return true;
}

bool yz_decoder::read_row(unsigned char* row) {
    if (state_.failure.error != core_error::none) return false;
    if (!state_.header_read || state_.rows_read >= state_.height) return state_.fail(core_error::misuse, "row read outside the image");
    const auto bytes = static_cast<std::size_t>(packed_row_bytes(width_));
    if (read_bytes(row, bytes) < bytes)
        return state_.fail(core_error::truncated, "premature end of file %s", state_.position().c_str());
    ++state_.rows_read;
    return true;
}

bool yz_decoder::read_raw_rows(const unsigned char** rows, int* count, int most) {
    if (state_.failure.error != core_error::none) return false;
    if (!state_.header_read || state_.rows_read >= state_.height || most < 1)
        return state_.fail(core_error::misuse, "row read outside the image");
    const auto row_bytes = static_cast<std::size_t>(packed_row_bytes(width_));
    static_assert(packed_row_bytes(yz_max_dimension) <= read_buffer::whole_capacity,
                  "a row of any YZ width fits the decoder's buffer");
    const auto rows_left = static_cast<std::size_t>(state_.height - state_.rows_read);
    const std::size_t wanted = std::min(rows_left, static_cast<std::size_t>(most));
    std::size_t whole = wanted;
    // Rows taken one at a time go elsewhere, through a buffer beside this
    // one, so only the first read_buffer::capacity bytes of it are filled
    // (read_buffer::whole_capacity says why).
    const std::size_t within = most > 1 ? read_buffer::whole_capacity : read_buffer::capacity;
    if (row_bytes > 0) {
        // Reads until a whole row is ready: each read as large as the rows
        // left in the image and the room behind the bytes not yet taken
        // allow, however few rows are wanted.
        while (state_.input.ready() < row_bytes) {
            const std::size_t room =
                state_.input.room_from_next(within) >= row_bytes ? state_.input.room_from_next(within) : within;
            const std::size_t rows_to_read = std::min(room / row_bytes, rows_left);
            if (!state_.input.fill_to(rows_to_read * row_bytes, within)) {
                // The start of the cut row is taken, as read_row takes it, so
                // that return_read_ahead leaves the input past it.
                state_.input.take(state_.input.ready());
                state_.note_read_error();
                return state_.fail(core_error::truncated, "premature end of file %s", state_.position().c_str());
            }
        }
        whole = std::min(state_.input.ready() / row_bytes, wanted);
    }
    unsigned char* first = state_.input.take_writable(whole * row_bytes);
    if (width_ % 8 != 0)
        for (std::size_t row = 0; row < whole; ++row) clear_pad_bits(first + row * row_bytes, width_);
    state_.rows_read += static_cast<int>(whole);
    *rows = first;
    *count = static_cast<int>(whole);
    return true;
}
