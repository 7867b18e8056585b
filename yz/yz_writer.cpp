// SPDX-License-Identifier: MIT
#include "yz_writer.hpp"

#include <cstdio>

#include "pbm.hpp"
#include "platform.hpp"
#include "yz_format.hpp"
#include "yz_pack.hpp"

namespace {

// The bit packer. A byte that holds 8 bits stays pending until the next bit
// arrives or the writer finishes, so pending_bits + bit_position == 7 holds
// between calls, with bit_position at -1 for a full byte.
unsigned char pending_byte = 0;
int pending_bits = 0;
int bit_position = 7;

// Whole bytes are packed this many at a time, which covers a row of the
// widest image in one write.
constexpr int packed_chunk = yz_row_bytes(yz_max_dimension);

void reset() {
    pending_byte = 0;
    pending_bits = 0;
    bit_position = 7;
}

}  // namespace

void yz_write_header(int height, int width) {
    const unsigned char header[yz_header_size] = {
        yz_magic[0],
        yz_magic[1],
        yz_digit(width >> yz_digit_bits),
        yz_digit(width),
        yz_digit(height >> yz_digit_bits),
        yz_digit(height),
        yz_digit(yz_depth_one_bit),
        yz_digit(0),
    };
    // The writer checks no write: the conversion asks after each row whether
    // one has failed (pm_check_output).
    (void)std::fwrite(header, sizeof header, 1, pm_output());
    reset();
}

void yz_put_bit(unsigned char pixel) {
    if (pending_bits == 8) yz_emit_byte();
    ++pending_bits;
    if (pixel == 1) pending_byte = static_cast<unsigned char>(pending_byte | (1U << bit_position));
    --bit_position;
}

void yz_put_pixels(const unsigned char* pixels, int count) {
    // One bit at a time up to a byte boundary, where pending_bits is 0 or 8.
    for (; count > 0 && pending_bits % 8 != 0; --count) yz_put_bit(*pixels++);
    if (count >= 8) {
        // More bits follow, so a full pending byte leaves now.
        if (pending_bits == 8) yz_emit_byte();
        unsigned char packed[packed_chunk];
        int bytes_left = count / 8;
        while (bytes_left > 0) {
            const int bytes = bytes_left < packed_chunk ? bytes_left : packed_chunk;
            yz_pack(pixels, bytes, packed);
            pixels += 8 * bytes;
            count -= 8 * bytes;
            bytes_left -= bytes;
            // As with single bits, the last full byte stays pending.
            const int to_write = bytes_left > 0 ? bytes : bytes - 1;
            (void)std::fwrite(packed, 1, static_cast<size_t>(to_write), pm_output());
            if (bytes_left == 0) {
                pending_byte = packed[bytes - 1];
                pending_bits = 8;
                bit_position = -1;
            }
        }
    }
    for (; count > 0; --count) yz_put_bit(*pixels++);
}

void yz_put_row_packed(const unsigned char* packed, int bytes) {
    if (pending_bits % 8 != 0) pm_fail(pm_exit_failure, "internal error: packed bytes off a byte boundary");
    // A full pending byte comes before them.
    if (pending_bits == 8) yz_emit_byte();
    platform_put_bytes(packed, static_cast<size_t>(bytes), pm_output());
}

void yz_emit_byte() {
    platform_put_byte(pending_byte, pm_output());
    reset();
}

void yz_finish() {
    if (pending_bits > 0) yz_emit_byte();
}
