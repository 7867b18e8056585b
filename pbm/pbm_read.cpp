// SPDX-License-Identifier: MIT
// Reading the header and the rows of a PBM image.
#include <cerrno>
#include <climits>
#include <cstring>

#include "pbm.hpp"
#include "pbm_format.hpp"
#include "pbm_kernels.hpp"
#include "platform.hpp"
#include "pm_io.hpp"

namespace {

// The stream being read and the read-ahead buffer that serves it. One image
// is read at a time; pbm_readpbminit starts over with a new stream.
struct input_state {
    FILE* file = nullptr;
    int descriptor = -1;
    bool at_end = false;
    size_t next = 0;  // index of the next unread byte in buffer
    size_t end = 0;   // one past the last valid byte in buffer
    int height = 0;
    int rows_read = 0;
    unsigned char buffer[pm_io_buffer_size];
};

input_state input;

constexpr int end_of_file = pm_end_of_file;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Where the reader is, for messages: "in the header", "in row 12 of 40".
const char* position() {
    static char text[64];
    if (input.file == nullptr || input.height == 0 || input.rows_read >= input.height)
        return "in the header";
    std::snprintf(text, sizeof text, "in row %d of %d", input.rows_read + 1, input.height);
    return text;
}

// Reads whatever the descriptor has ready into [AT, AT + ROOM), so input
// that arrives slowly through a pipe is converted as it comes. Returns the
// count, 0 at the end of the input.
size_t read_into(unsigned char* at, size_t room) {
    const long count = platform_read(input.descriptor, at, room);
    if (count < 0) pm_error("read error %s: %s", position(), std::strerror(errno));
    if (count == 0) input.at_end = true;
    return static_cast<size_t>(count);
}

bool refill() {
    if (input.at_end) return false;
    const size_t count = read_into(input.buffer, sizeof input.buffer);
    if (count == 0) return false;
    input.next = 0;
    input.end = count;
    return true;
}

// Reads until the buffer holds the first COUNT bytes of the input, or all of
// it when it is shorter, so that its start can be recognised.
void read_start(size_t count) {
    while (input.end < count && !input.at_end) input.end += read_into(input.buffer + input.end, sizeof input.buffer - input.end);
}

int next_byte() {
    if (input.next == input.end && !refill()) return end_of_file;
    return input.buffer[input.next++];
}

[[noreturn]] void premature_end() { pm_error("premature end of file %s", position()); }

// A comment runs up to and including the next CR or LF.
void skip_comment() {
    int c;
    do {
        c = next_byte();
    } while (c != '\n' && c != '\r' && c != end_of_file);
}

int next_token_byte() {
    int c = next_byte();
    while (pbm_is_white_space(c) || c == '#') {
        if (c == '#') skip_comment();
        c = next_byte();
    }
    return c;
}

// Reads one dimension of the header. Returns the byte that ended the number
// through *terminator; a comment that ends it has been skipped.
int read_dimension(const char* name, int* terminator) {
    int c = next_token_byte();
    if (c == end_of_file) pm_error("premature end of file in the header: no %s", name);
    if (!is_digit(c)) pm_error("%s is missing: found %s where a decimal number should be", name, pm_shown_byte(c));
    long long value = 0;
    for (; is_digit(c); c = next_byte()) {
        value = value * 10 + (c - '0');
        if (value > INT_MAX) pm_error("%s is too large: more than %d", name, INT_MAX);
    }
    if (c != end_of_file && !pbm_is_white_space(c) && c != '#')
        pm_error("%s is not a decimal number: found %s after %lld", name, pm_shown_byte(c), value);
    if (c == '#') skip_comment();
    *terminator = c;
    return static_cast<int>(value);
}

// The longest signature that a wrong kind of file is recognised by.
constexpr size_t longest_signature = 8;

void read_magic(int* format) {
    read_start(longest_signature);
    const unsigned char* start = input.buffer;
    const size_t length = input.end;
    static const unsigned char utf8_byte_order_mark[] = {0xEF, 0xBB, 0xBF};
    if (length == 0) pm_error("not a PBM image: the file is empty");
    if (length >= 2 && start[0] == 'P' && (start[1] == '1' || start[1] == '4')) {
        *format = start[1] == '1' ? pbm_format_plain : pbm_format_raw;
        input.next = 2;
    } else if (length > 3 && std::memcmp(start, utf8_byte_order_mark, 3) == 0 && start[3] == 'P') {
        pm_error("not a PBM image: a UTF-8 byte-order mark precedes the magic number");
    } else if (const char* kind = pm_file_kind(start, length)) {
        pm_error("not a PBM image (it is %s)", kind);
    } else {
        pm_error("not a PBM image: no P1 or P4 magic number at the start (found %s)",
                 pm_first_bytes(start, length).c_str());
    }
    const int after = next_byte();
    if (after == end_of_file) pm_error("premature end of file in the header: no width");
    if (!pbm_is_white_space(after) && after != '#')
        pm_error("not a PBM image: %s follows the magic number", pm_shown_byte(after));
    if (after == '#') skip_comment();
}

void read_raw_row(unsigned char* row, int width) {
    const int whole_bytes = width / 8;
    const int last_pixels = width % 8;
    int done = 0;
    while (done < whole_bytes) {
        if (input.next == input.end && !refill()) premature_end();
        const size_t ready = input.end - input.next;
        const int count = ready < static_cast<size_t>(whole_bytes - done) ? static_cast<int>(ready)
                                                                            : whole_bytes - done;
        pbm_unpack(input.buffer + input.next, count, row + 8 * done);
        input.next += count;
        done += count;
    }
    if (last_pixels > 0) {
        const int c = next_byte();
        if (c == end_of_file) premature_end();
        // The pad bits are not part of the image.
        unsigned char octet[8];
        const auto byte = static_cast<unsigned char>(c);
        pbm_unpack(&byte, 1, octet);
        std::memcpy(row + 8 * whole_bytes, octet, static_cast<size_t>(last_pixels));
    }
}

// Takes one byte of a plain raster: a pixel into *row, white space, or a
// comment, which counts as white space wherever white space may stand.
// Returns the number of pixels stored.
int read_plain_byte(unsigned char* row) {
    const int c = next_byte();
    if (c == '0' || c == '1') {
        *row = static_cast<unsigned char>(c - '0');
        return 1;
    }
    if (pbm_is_white_space(c)) return 0;
    if (c == '#') {
        skip_comment();
        return 0;
    }
    if (c == end_of_file) premature_end();
    pm_error("%s %s where 0 or 1 should be", pm_shown_byte(c), position());
}

void read_plain_row(unsigned char* row, int width) {
    for (int x = 0; x < width;) {
        const unsigned char* next = input.buffer + input.next;
        const int taken = pbm_scan_plain(&next, input.buffer + input.end, row + x, width - x);
        input.next = static_cast<size_t>(next - input.buffer);
        x += taken;
        // What the scan leaves: the end of the buffer, a comment, a bad byte.
        if (x < width) x += read_plain_byte(row + x);
    }
}

// The packed road. A raw row is already packed as a YZ row wants it, so it
// is copied whole from the read buffer and only its pad bits are cleared;
// a plain row is packed as it is scanned, its digits going straight to bits.

void read_raw_row_packed(unsigned char* packed, int width) {
    const int row_bytes = pbm_raw_row_bytes(width);
    for (int done = 0; done < row_bytes;) {
        if (input.next == input.end && !refill()) premature_end();
        const size_t ready = input.end - input.next;
        const int count = ready < static_cast<size_t>(row_bytes - done) ? static_cast<int>(ready) : row_bytes - done;
        std::memcpy(packed + done, input.buffer + input.next, static_cast<size_t>(count));
        input.next += count;
        done += count;
    }
    // The pad bits are not part of the image.
    const int last_pixels = width % 8;
    if (last_pixels > 0) packed[row_bytes - 1] &= static_cast<unsigned char>(0xFF00U >> last_pixels);
}

// Pixel X of a packed row, given that the bits after it in its byte are
// zero, as the packing loops leave them.
void put_packed_pixel(unsigned char* packed, int x, int pixel) {
    const auto bit = static_cast<unsigned char>(pixel << (7 - x % 8));
    packed[x / 8] = x % 8 == 0 ? bit : static_cast<unsigned char>(packed[x / 8] | bit);
}

void read_plain_row_packed(unsigned char* packed, int width) {
    for (int x = 0; x < width;) {
        const unsigned char* next = input.buffer + input.next;
        pbm_pack_plain(&next, input.buffer + input.end, packed, &x, width);
        input.next = static_cast<size_t>(next - input.buffer);
        // What the loop leaves: the end of the buffer, a comment, a bad byte.
        unsigned char pixel;
        if (x < width && read_plain_byte(&pixel) == 1) put_packed_pixel(packed, x++, pixel);
    }
}

void check_row_read(FILE* file) {
    if (file != input.file || input.rows_read >= input.height)
        pm_fail(pm_exit_failure, "internal error: row read outside the image");
}

}  // namespace

int pm_read_buffer_size() { return static_cast<int>(sizeof input.buffer); }

bool pbm_give_back_read_ahead(FILE* file) {
    if (file != input.file) return false;
    platform_unread(input.descriptor, static_cast<long>(input.end - input.next));
    input.file = nullptr;
    input.next = input.end = 0;
    return true;
}

void pbm_readpbminit(FILE* file, int* width, int* height, int* format) {
    input.file = file;
    input.descriptor = fileno(file);
    input.at_end = false;
    input.next = input.end = 0;
    input.height = 0;
    input.rows_read = 0;
    if (input.descriptor < 0) pm_fail(pm_exit_failure, "internal error: input stream has no descriptor");

    read_magic(format);
    int terminator = 0;
    *width = read_dimension("width", &terminator);
    if (terminator == end_of_file) pm_error("premature end of file in the header: no height");
    *height = read_dimension("height", &terminator);
    input.height = *height;

    if (*format == pbm_format_raw && terminator != end_of_file && !pbm_is_white_space(terminator)) {
        // The height ended in comments; one white-space byte must still
        // separate them from the raster.
        int c = next_byte();
        while (c == '#') {
            skip_comment();
            c = next_byte();
        }
        if (c != end_of_file && !pbm_is_white_space(c))
            pm_error("found %s where white space should end the header", pm_shown_byte(c));
        terminator = c;
    }
    const bool raster_empty = *width == 0 || *height == 0;
    if (terminator == end_of_file && !raster_empty) premature_end();
}

void pbm_readpbmrow(FILE* file, unsigned char* row, int width, int format) {
    check_row_read(file);
    if (format == pbm_format_raw)
        read_raw_row(row, width);
    else
        read_plain_row(row, width);
    ++input.rows_read;
}

void pbm_readpbmrow_packed(FILE* file, unsigned char* packed_row, int width, int format) {
    check_row_read(file);
    if (format == pbm_format_raw)
        read_raw_row_packed(packed_row, width);
    else
        read_plain_row_packed(packed_row, width);
    ++input.rows_read;
}
