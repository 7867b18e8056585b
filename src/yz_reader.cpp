/*
 * Pulls a YZ bitmap off a stdio stream: the header is checked and turned into a width and height,
 * then each call delivers one packed row. Only the stream's position carries over between calls,
 * so the header must be read first and the rows in order.
 */
#include "yz_reader.hpp"

#include <cerrno>
#include <cstring>

#include "pbm.hpp"
#include "yz_writer.hpp"

namespace {

constexpr int depth_one_bit = 1;

// Reads exactly COUNT bytes; returns how many arrived before the end of the
// file. A read error ends the run.
size_t read_bytes(FILE* file, unsigned char* bytes, size_t count, const char* where) {
    const size_t got = std::fread(bytes, 1, count, file);
    if (got < count && std::ferror(file)) pm_error("read error %s: %s", where, std::strerror(errno));
    return got;
}

int digit_value(const unsigned char* header, int offset, const char* name) {
    const unsigned char byte = header[offset];
    if (byte < yz_digit_zero || byte > yz_digit_highest)
        pm_error("bad %s digit 0x%02X at offset %d (digits run from 0x%02X to 0x%02X)", name, byte, offset,
                 yz_digit_zero, yz_digit_highest);
    // '/' (0x2F) gives 15 and 'H' (0x48) gives 40, a pair that makes 15 * 64 + 40 = 1000.
    return byte - yz_digit_zero;
}

}  // namespace

void yz_read_header(FILE* file, int* width, int* height) {
    unsigned char header[yz_header_size];
    const size_t got = read_bytes(file, header, sizeof header, "in the header");
    if (got == 0) pm_error("not a YZ bitmap: the file is empty");
    // The magic is judged before the length, so a short foreign file is not called truncated;
    // header[1] is looked at only if it arrived.
    if (header[0] != 'y' || (got >= 2 && header[1] != 'z'))
        pm_error("not a YZ bitmap: no \"yz\" magic number at the start");
    if (got < sizeof header) pm_error("premature end of file in the header");

    *width = digit_value(header, 2, "width") * 64 + digit_value(header, 3, "width");
    *height = digit_value(header, 4, "height") * 64 + digit_value(header, 5, "height");
    const int depth = digit_value(header, 6, "depth");
    if (depth != depth_one_bit) pm_error("unsupported depth %d: only depth 1, one bit a pixel, is read", depth);
}

void yz_read_row(FILE* file, unsigned char* row, int width, int row_number, int height) {
    char where[64];
    std::snprintf(where, sizeof where, "in row %d of %d", row_number, height);
    // Rounds up: 13 pixels take 2 bytes, and the 3 pad bits stay as the file has them.
    const auto bytes = static_cast<size_t>((width + 7) / 8);
    if (read_bytes(file, row, bytes, where) < bytes) pm_error("premature end of file %s", where);
}
