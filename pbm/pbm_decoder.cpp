// SPDX-License-Identifier: MIT
// Reading the header and the rows of a PBM image.
#include "pbm_decoder.hpp"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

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

pbm_decoder::pbm_decoder(byte_source& source) : input_(source) {}

bool pbm_decoder::fail(core_error error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    core_keep_first(&failure_, error, format, args);
    va_end(args);
    return false;
}

// Where the decoder is, for messages: "in the header", "in row 12 of 40".
const char* pbm_decoder::position(char (&text)[64]) const {
    if (header_.height == 0 || rows_read_ >= header_.height) return "in the header";
    std::snprintf(text, sizeof text, "in row %d of %d", rows_read_ + 1, header_.height);
    return text;
}

bool pbm_decoder::premature_end() {
    char where[64];
    return fail(core_error::truncated, "premature end of file %s", position(where));
}

// A failed read ends the input as its end does; it is reported where it
// happened, and what the parser then makes of the end is not.
bool pbm_decoder::note_read_error() {
    if (input_.read_error() != 0 && failure_.error == core_error::none) {
        char where[64];
        failure_ = core_fail(core_error::read_failed, input_.read_error(), "read error %s: %s", position(where),
                             platform_error_text(input_.read_error()).c_str());
    }
    return false;
}

bool pbm_decoder::refill() { return input_.refill() || note_read_error(); }

int pbm_decoder::next_byte() {
    if (input_.ready() == 0 && !refill()) return end_of_file;
    return input_.next_byte();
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
    if (c == end_of_file) return fail(core_error::truncated, "premature end of file in the header: no %s", name);
    if (!is_digit(c))
        return fail(core_error::bad_pbm, "%s is missing: found %s where a decimal number should be", name,
                    core_shown_byte(c).c_str());
    long long number = 0;
    for (; is_digit(c); c = next_byte()) {
        number = number * 10 + (c - '0');
        if (number > INT_MAX) return fail(core_error::bad_pbm, "%s is too large: more than %d", name, INT_MAX);
    }
    if (c != end_of_file && !pbm_is_white_space(c) && c != '#')
        return fail(core_error::bad_pbm, "%s is not a decimal number: found %s after %lld", name,
                    core_shown_byte(c).c_str(), number);
    if (number > limit)
        return fail(core_error::over_limit, "%s %lld exceeds the limit of %d set for this input", name, number, limit);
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
    input_.read_start(magic_length);
    const bool magic = is_magic(input_.next(), input_.ready());
    if (!magic) input_.read_start(read_buffer::start_length);
    start_size_ = std::min(input_.ready(), read_buffer::start_length);
    std::memcpy(start_, input_.next(), start_size_);
    if (input_.read_error() != 0) return note_read_error();
    const unsigned char* start = start_;
    const std::size_t length = start_size_;
    static const unsigned char utf8_byte_order_mark[] = {0xEF, 0xBB, 0xBF};
    if (length == 0) return fail(core_error::not_pbm, "not a PBM image: the file is empty");
    if (magic) {
        header_.raw = start[1] == '4';
        input_.take(magic_length);
    } else if (length > 3 && std::memcmp(start, utf8_byte_order_mark, 3) == 0 && is_magic(start + 3, length - 3)) {
        return fail(core_error::not_pbm, "not a PBM image: a UTF-8 byte-order mark precedes the magic number");
    } else {
        return fail(core_error::not_pbm, "not a PBM image: no P1 or P4 magic number at the start (found %s)",
                    core_first_two_bytes(start, length).c_str());
    }
    const int after = next_byte();
    if (after == end_of_file) return fail(core_error::truncated, "premature end of file in the header: no width");
    if (!pbm_is_white_space(after) && after != '#')
        return fail(core_error::bad_pbm, "not a PBM image: %s follows the magic number", core_shown_byte(after).c_str());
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
        return fail(core_error::bad_pbm, "found %s where white space should end the header", core_shown_byte(c).c_str());
    return true;
}

bool pbm_decoder::read_header(pbm_header* header) {
    if (header_read_) return fail(core_error::misuse, "the header read twice");
    header_read_ = true;
    int terminator = 0;
    if (!read_magic() || !read_dimension("width", max_width_, &header_.width, &terminator)) return false;
    if (terminator == end_of_file) return fail(core_error::truncated, "premature end of file in the header: no height");
    int height = 0;
    if (!read_dimension("height", max_height_, &height, &terminator)) return false;
    if (!end_header(terminator) || failure_.error != core_error::none) return false;
    // From here on, messages name the first row.
    header_.height = height;
    // Chosen for plain images alone: a raw image needs no plain-row variant,
    // and asking CPUID, a few microseconds under a hypervisor, is a share
    // of what a small one costs.
    if (!header_.raw) pack_plain_ = pbm_choose_pack_plain();
    *header = header_;
    return true;
}

// A raw row is already packed as the caller wants it: it is copied whole
// from the read buffer and only its pad bits are cleared.
bool pbm_decoder::read_raw_row(unsigned char* packed) {
    const int row_bytes = pbm_packed_row_bytes(header_.width);
    for (int done = 0; done < row_bytes;) {
        if (input_.ready() == 0 && !refill()) return premature_end();
        const std::size_t left = static_cast<std::size_t>(row_bytes - done);
        const std::size_t count = input_.ready() < left ? input_.ready() : left;
        std::memcpy(packed + done, input_.next(), count);
        input_.take(count);
        done += static_cast<int>(count);
    }
    // The pad bits are not part of the image.
    const int last_pixels = header_.width % 8;
    if (last_pixels > 0) packed[row_bytes - 1] &= static_cast<unsigned char>(0xFF00U >> last_pixels);
    return true;
}

// The rows lie whole in the buffer and leave from there. When less than a
// row is ready, reads fill the buffer up to the end of a row: behind the
// part of a row ready, or, where there is no room for a whole row behind
// it, after it has moved to the start. Whatever the source has ready is
// taken, as refill takes it, and never more than the image holds.
bool pbm_decoder::read_raw_rows(const unsigned char** rows, int* count) {
    if (failure_.error != core_error::none) return false;
    const auto row_bytes = static_cast<std::size_t>(pbm_packed_row_bytes(header_.width));
    if (!header_read_ || !header_.raw || rows_read_ >= header_.height || row_bytes > read_buffer::in_place_capacity)
        return fail(core_error::misuse, "raw rows read outside the image");
    const auto rows_left = static_cast<std::size_t>(header_.height - rows_read_);
    std::size_t whole = rows_left;
    if (row_bytes > 0) {
        while (input_.ready() < row_bytes) {
            const std::size_t room = input_.room_from_next() >= row_bytes ? input_.room_from_next()
                                                                           : read_buffer::in_place_capacity;
            const std::size_t rows_to_read = room / row_bytes < rows_left ? room / row_bytes : rows_left;
            if (!input_.top_up(rows_to_read * row_bytes)) {
                note_read_error();
                return premature_end();
            }
        }
        whole = input_.ready() / row_bytes < rows_left ? input_.ready() / row_bytes : rows_left;
    }
    unsigned char* first = input_.take_in_place(whole * row_bytes);
    // The pad bits are not part of the image.
    const int last_pixels = header_.width % 8;
    if (last_pixels > 0) {
        const auto keep = static_cast<unsigned char>(0xFF00U >> last_pixels);
        for (std::size_t end = row_bytes; end <= whole * row_bytes; end += row_bytes) first[end - 1] &= keep;
    }
    rows_read_ += static_cast<int>(whole);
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
        return failure_.error == core_error::none;
    }
    if (c == end_of_file) return premature_end();
    char where[64];
    return fail(core_error::bad_pbm, "%s %s where 0 or 1 should be", core_shown_byte(c).c_str(), position(where));
}

// A plain row is packed as it is scanned, its digits going straight to bits.
bool pbm_decoder::read_plain_row(unsigned char* packed) {
    const int width = header_.width;
    for (int x = 0; x < width;) {
        const unsigned char* next = input_.next();
        pack_plain_(&next, input_.end(), packed, &x, width);
        input_.take_up_to(next);
        // What the packer leaves: the end of the buffer, a comment, a bad byte.
        if (x < width && !plain_byte_at_a_time(packed, &x)) return false;
    }
    return true;
}

bool pbm_decoder::read_row(unsigned char* packed) {
    if (failure_.error != core_error::none) return false;
    if (!header_read_ || rows_read_ >= header_.height) return fail(core_error::misuse, "row read outside the image");
    if (!(header_.raw ? read_raw_row(packed) : read_plain_row(packed))) return false;
    ++rows_read_;
    return true;
}

void pbm_unpack_row(const unsigned char* packed, int width, unsigned char* pixels) {
    for (int x = 0; x < width; ++x) pixels[x] = static_cast<unsigned char>((packed[x / 8] >> (7 - x % 8)) & 1);
}
