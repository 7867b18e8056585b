#include "yz_writer.hpp"

namespace {

// The bit packer. A byte that holds 8 bits stays pending until the next bit
// arrives or the writer finishes, so pending_bits + bit_position == 7 holds
// between calls, with bit_position at -1 for a full byte.
unsigned char pending_byte = 0;
int pending_bits = 0;
int bit_position = 7;

FILE* output = nullptr;  // null: standard output

FILE* output_stream() { return output != nullptr ? output : stdout; }

unsigned char digit(int value) { return static_cast<unsigned char>(0x20 + (value & 0x3F)); }

void reset() {
    pending_byte = 0;
    pending_bits = 0;
    bit_position = 7;
}

}  // namespace

void yz_set_output(FILE* stream) { output = stream; }

void yz_write_header(int height, int width) {
    const unsigned char header[yz_header_size] = {
        'y', 'z', digit(width >> 6), digit(width), digit(height >> 6), digit(height), '!', ' ',
    };
    // Write failures are found when the output is flushed at the end.
    (void)std::fwrite(header, sizeof header, 1, output_stream());
    reset();
}

void yz_put_bit(unsigned char pixel) {
    if (pending_bits == 8) yz_emit_byte();
    ++pending_bits;
    if (pixel == 1) pending_byte = static_cast<unsigned char>(pending_byte | (1U << bit_position));
    --bit_position;
}

void yz_emit_byte() {
    (void)putc_unlocked(pending_byte, output_stream());
    reset();
}

void yz_finish() {
    if (pending_bits > 0) yz_emit_byte();
}
