// SPDX-License-Identifier: MIT
#include "yz_reader.hpp"

#include <cerrno>
#include <cstring>

#include "pbm.hpp"
#include "platform.hpp"
#include "yz_format.hpp"

namespace {

// The image being read, for the row reads and their messages.
int image_width = 0;
int image_height = 0;
int rows_read = 0;

// Reads exactly COUNT bytes; returns how many arrived before the end of the
// file. A read error ends the run; a signal, or a non-blocking input with
// nothing ready yet, only delays it.
size_t read_bytes(FILE* file, unsigned char* bytes, size_t count, const char* where) {
    size_t got = 0;
    while (got < count) {
        got += std::fread(bytes + got, 1, count - got, file);
        if (got == count || !std::ferror(file)) break;
        if (!platform_read_should_retry(errno)) pm_error("read error %s: %s", where, std::strerror(errno));
        std::clearerr(file);
        if (errno != EINTR) platform_wait_readable(fileno(file));
    }
    return got;
}

int digit_value(const unsigned char* header, int offset, const char* name) {
    const unsigned char byte = header[offset];
    if (byte < yz_digit_zero || byte > yz_digit_highest)
        pm_error("bad %s digit 0x%02X at offset %d (digits run from 0x%02X to 0x%02X)", name, byte, offset,
                 yz_digit_zero, yz_digit_highest);
    return byte - yz_digit_zero;
}

// The high digit at OFFSET, the low one after it; a bad high digit is the
// one reported.
int dimension_at(const unsigned char* header, int offset, const char* name) {
    const int high = digit_value(header, offset, name);
    const int low = digit_value(header, offset + 1, name);
    return (high << yz_digit_bits) + low;
}

}  // namespace

yz_dimensions yz_read_header(FILE* file) {
    unsigned char header[yz_header_size];
    const size_t got = read_bytes(file, header, sizeof header, "in the header");
    if (got == 0) pm_error("not a YZ bitmap: the file is empty");
    if (header[0] != yz_magic[0] || (got >= 2 && header[1] != yz_magic[1])) {
        if (const char* kind = pm_file_kind(header, got)) pm_error("not a YZ bitmap (it is %s)", kind);
        pm_error("not a YZ bitmap: no \"yz\" magic number at the start (found %s)",
                 pm_first_bytes(header, got).c_str());
    }
    if (got < sizeof header) pm_error("premature end of file in the header");

    const yz_dimensions dimensions = {dimension_at(header, 2, "width"), dimension_at(header, 4, "height")};
    const int depth = digit_value(header, 6, "depth");
    if (depth != yz_depth_one_bit)
        pm_error("unsupported depth %d: only depth 1, one bit a pixel, is read", depth);
    image_width = dimensions.width;
    image_height = dimensions.height;
    rows_read = 0;
    return dimensions;
}

void yz_read_row(FILE* file, unsigned char* row) {
    if (rows_read >= image_height) pm_fail(pm_exit_failure, "internal error: row read outside the image");
    char where[64];
    std::snprintf(where, sizeof where, "in row %d of %d", rows_read + 1, image_height);
    const auto bytes = static_cast<size_t>(yz_row_bytes(image_width));
    if (read_bytes(file, row, bytes, where) < bytes) pm_error("premature end of file %s", where);
    ++rows_read;
}
