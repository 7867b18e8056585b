// SPDX-License-Identifier: MIT
// Reading the header and the rows of a PBM image.
#include "pbm_decoder.hpp"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "packed_row.hpp"
#include "pbm_format.hpp"
#include "platform.hpp"
#include "pbm_plain_variants.hpp"

namespace {

constexpr int end_of_file = read_buffer::end_of_input;
static_assert(end_of_file == core_end_of_file, "messages show the end of the input as the reader marks it");

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Whether the LENGTH bytes at BYTES begin with "P1" or "P4".
bool is_magic(const unsigned char* bytes, std::size_t length) {
    return length >= 2 && bytes[0] == 'P' && (bytes[1] == '1' || bytes[1] == '4');
}

// Pixel X of a packed row, given that the bits after it in its byte are
// zero, as the packing loops leave them.
void put_packed_pixel(unsigned char* packed, int x, int pixel) {
    const auto bit = static_cast<unsigned char>(pixel << (7 - x % 8));
    packed[x / 8] = x % 8 == 0 ? bit : static_cast<unsigned char>(packed[x / 8] | bit);
}

}  // namespace

pbm_decoder::pbm_decoder(byte_source& source) : state_(source, INT_MAX) {}

bool pbm_decoder::premature_end() {
    return state_.fail(core_error::truncated, "premature end of file %s", state_.position().c_str());
}

bool pbm_decoder::refill() { return state_.input.refill(read_size_) || state_.note_read_error(); }

int pbm_decoder::next_byte() {
    if (state_.input.ready() == 0 && !refill()) return end_of_file;
    return state_.input.next_byte();
}

// A comment runs up to and including the next CR or LF.
void pbm_decoder::skip_comment() {
    int c;
    do {
        c = next_byte();
    } while (c != '\n' && c != '\r' && c != end_of_file);
}

int pbm_decoder::next_token_byte() {
    int c = next_byte();
    while (pbm_is_white_space(c) || c == '#') {
        if (c == '#') skip_comment();
        c = next_byte();
    }
    return c;
}

// Reads one dimension of the header into *VALUE, and the byte that ended the
// number into *TERMINATOR; a comment that ends it has been skipped.
bool pbm_decoder::read_dimension(const char* name, int limit, int* value, int* terminator) {
    int c = next_token_byte();
    if (c == end_of_file) return state_.fail(core_error::truncated, "premature end of file in the header: no %s", name);
    if (!is_digit(c))
        return state_.fail(core_error::bad_pbm, "%s is missing: found %s where a decimal number should be", name,
                    core_shown_byte(c).c_str());
    long long number = 0;
    for (; is_digit(c); c = next_byte()) {
        number = number * 10 + (c - '0');
        if (number > INT_MAX) return state_.fail(core_error::bad_pbm, "%s is too large: more than %d", name, INT_MAX);
    }
    if (c != end_of_file && !pbm_is_white_space(c) && c != '#')
        return state_.fail(core_error::bad_pbm, "%s is not a decimal number: found %s after %lld", name,
                    core_shown_byte(c).c_str(), number);
    if (!state_.within_limit(name, number, limit)) return false;
    if (c == '#') skip_comment();
    *value = static_cast<int>(number);
    *terminator = c;
    return true;
}

bool pbm_decoder::read_magic() {
    // The magic number is judged on its own two bytes, so that a complete
    // image on a pipe that stays open is read without waiting for more; only
    // an input that is not PBM is read further, for the caller to tell its
    // kind from its first bytes.
    state_.input.read_start(magic_length);
    const bool magic = is_magic(state_.input.next(), state_.input.ready());
    if (!state_.keep_start(!magic)) return false;
    const unsigned char* start = state_.start;
    const std::size_t length = state_.start_size;
    static const unsigned char utf8_byte_order_mark[] = {0xEF, 0xBB, 0xBF};
    if (length == 0) return state_.fail(core_error::not_pbm, "not a PBM image: the file is empty");
    if (magic) {
        header_.raw = start[1] == '4';
        state_.input.take(magic_length);
    } else if (length > 3 && std::memcmp(start, utf8_byte_order_mark, 3) == 0 && is_magic(start + 3, length - 3)) {
        return state_.fail(core_error::not_pbm, "not a PBM image: a UTF-8 byte-order mark precedes the magic number");
    } else {
        return state_.fail(core_error::not_pbm, "not a PBM image: no P1 or P4 magic number at the start (found %s)",
                    core_first_two_bytes(start, length).c_str());
    }
    const int after = next_byte();
    if (after == end_of_file) return state_.fail(core_error::truncated, "premature end of file in the header: no width");
    if (!pbm_is_white_space(after) && after != '#')
        return state_.fail(core_error::bad_pbm, "not a PBM image: %s follows the magic number", core_shown_byte(after).c_str());
    if (after == '#') skip_comment();
    return true;
}

// After the height: one white-space byte ends a raw header, after any
// comments that ended the height. Where the input ends instead, the header
// holds all it needs; the raster is what is missing, and the first row read
// says so, after the caller has judged the dimensions and written its own
// header.
bool pbm_decoder::end_header(int terminator) {
    if (!header_.raw || terminator == end_of_file || pbm_is_white_space(terminator)) return true;
    int c = next_byte();
    while (c == '#') {
        skip_comment();
        c = next_byte();
    }
    if (c != end_of_file && !pbm_is_white_space(c))
        return state_.fail(core_error::bad_pbm, "found %s where white space should end the header", core_shown_byte(c).c_str());
    return true;
}

bool pbm_decoder::read_header(pbm_header* header) {
    if (state_.header_read) return state_.fail(core_error::misuse, "the header read twice");
    state_.header_read = true;
    int terminator = 0;
    if (!read_magic() || !read_dimension("width", state_.max_width, &header_.width, &terminator)) return false;
    if (terminator == end_of_file) return state_.fail(core_error::truncated, "premature end of file in the header: no height");
    int height = 0;
    if (!read_dimension("height", state_.max_height, &height, &terminator)) return false;
    if (!end_header(terminator) || state_.failure.error != core_error::none) return false;
    // From here on, messages name the first row.
    header_.height = height;
    state_.height = height;
    // Chosen for plain images alone: a raw image needs no plain-row variant,
    // and asking CPUID, a few microseconds under a hypervisor, is a share
    // of what a small one costs.
    if (!header_.raw) {
        pack_plain_ = pbm_choose_pack_plain();
        // A plain raster takes at least a byte for each pixel: one of
        // text_capacity pixels or more is read in reads that large.
        const bool large = static_cast<long long>(header_.width) * height >=
                           static_cast<long long>(read_buffer::text_capacity);
        if (large && state_.input.grow_for_text()) read_size_ = read_buffer::text_capacity;
    }
    *header = header_;
    return true;
}

// A raw row is already packed as the caller wants it: it is copied whole
// from the read buffer and only its pad bits are cleared.
bool pbm_decoder::read_raw_row(unsigned char* packed) {
    const int row_bytes = packed_row_bytes(header_.width);
    for (int done = 0; done < row_bytes;) {
        if (state_.input.ready() == 0 && !refill()) return premature_end();
        const std::size_t left = static_cast<std::size_t>(row_bytes - done);
        const std::size_t count = state_.input.ready() < left ? state_.input.ready() : left;
        std::memcpy(packed + done, state_.input.next(), count);
        state_.input.take(count);
        done += static_cast<int>(count);
    }
    clear_pad_bits(packed, header_.width);
    return true;
}

// The rows lie whole in the buffer and leave from there. When less than a
// row is ready, reads fill the buffer up to the end of a row: behind the
// part of a row ready, or, where there is no room for a whole row behind
// it, after it has moved to the start. Whatever the source has ready is
// taken, as refill takes it, and never more than the image holds.
bool pbm_decoder::read_raw_rows(const unsigned char** rows, int* count) {
    if (state_.failure.error != core_error::none) return false;
    const auto row_bytes = static_cast<std::size_t>(packed_row_bytes(header_.width));
    if (!state_.header_read || !header_.raw || state_.rows_read >= header_.height || row_bytes > read_buffer::whole_capacity)
        return state_.fail(core_error::misuse, "raw rows read outside the image");
    const auto rows_left = static_cast<std::size_t>(header_.height - state_.rows_read);
    std::size_t whole = rows_left;
    if (row_bytes > 0) {
        while (state_.input.ready() < row_bytes) {
            const std::size_t room = state_.input.room_from_next() >= row_bytes ? state_.input.room_from_next()
                                                                           : read_buffer::whole_capacity;
            const std::size_t rows_to_read = room / row_bytes < rows_left ? room / row_bytes : rows_left;
            if (!state_.input.fill_to(rows_to_read * row_bytes)) {
                state_.note_read_error();
                return premature_end();
            }
        }
        whole = state_.input.ready() / row_bytes < rows_left ? state_.input.ready() / row_bytes : rows_left;
    }
    unsigned char* first = state_.input.take_writable(whole * row_bytes);
    // The pad bits are not part of the image: each row's last byte keeps
    // its pixels alone.
    if (header_.width % 8 != 0) {
        const unsigned char keep = packed_row_last_pixels(header_.width);
        for (std::size_t end = row_bytes; end <= whole * row_bytes; end += row_bytes) first[end - 1] &= keep;
    }
    state_.rows_read += static_cast<int>(whole);
    *rows = first;
    *count = static_cast<int>(whole);
    return true;
}

// Takes one byte of a plain raster: a pixel into PACKED at *X, white space,
// or a comment, which counts as white space wherever white space may stand.
bool pbm_decoder::plain_byte_at_a_time(unsigned char* packed, int* x) {
    const int c = next_byte();
    if (c == '0' || c == '1') {
        put_packed_pixel(packed, (*x)++, c - '0');
        return true;
    }
    if (pbm_is_white_space(c)) return true;
    if (c == '#') {
        skip_comment();
        return state_.failure.error == core_error::none;
    }
    if (c == end_of_file) return premature_end();
    return state_.fail(core_error::bad_pbm, "%s %s where 0 or 1 should be", core_shown_byte(c).c_str(),
                       state_.position().c_str());
}

// A plain row is packed as it is scanned, its digits going straight to bits.
bool pbm_decoder::read_plain_row(unsigned char* packed) {
    const int width = header_.width;
    for (int x = 0; x < width;) {
        const unsigned char* next = state_.input.next();
        pack_plain_(&next, state_.input.end(), packed, &x, width);
        state_.input.take_up_to(next);
        // What the packer leaves: the end of the buffer, a comment, a bad byte.
        if (x < width && !plain_byte_at_a_time(packed, &x)) return false;
    }
    return true;
}

bool pbm_decoder::read_row(unsigned char* packed) {
    if (state_.failure.error != core_error::none) return false;
    if (!state_.header_read || state_.rows_read >= header_.height) return state_.fail(core_error::misuse, "row read outside the image");
    if (!(header_.raw ? read_raw_row(packed) : read_plain_row(packed))) return false;
    ++state_.rows_read;
    return true;
}
