#include "yz_writer.hpp"

#include "pbm_kernels.hpp"
#include "yz_pack.hpp"

namespace {

// The bit packer. A byte that holds 8 bits stays pending until the next bit
// arrives or the writer finishes, so pending_bits + bit_position == 7 holds
// between calls, with bit_position at -1 for a full byte.
unsigned char pending_byte = 0;
int pending_bits = 0;
int bit_position = 7;

FILE* output = nullptr;  // null: standard output

FILE* output_stream() { return output != nullptr ? output : stdout; }

unsigned char digit(int value) { return static_cast<unsigned char>(yz_digit_zero + (value & 0x3F)); }

#ifdef YZ_HAVE_AVX2
const bool use_avx2 = pbm_avx2_usable();
#endif

void pack(const unsigned char* pixels, int bytes, unsigned char* packed) {
#ifdef YZ_HAVE_AVX2
    if (use_avx2) return yz_pack_avx2(pixels, bytes, packed);
#endif
#ifdef YZ_HAVE_SSE2
    yz_pack_sse2(pixels, bytes, packed);
#else
    yz_pack_portable(pixels, bytes, packed);
#endif
}

// Whole bytes are packed this many at a time, which covers a row of the
// widest image in one write.
constexpr int packed_chunk = (yz_max_dimension + 7) / 8;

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
            pack(pixels, bytes, packed);
            pixels += 8 * bytes;
            count -= 8 * bytes;
            bytes_left -= bytes;
            // As with single bits, the last full byte stays pending.
            const int to_write = bytes_left > 0 ? bytes : bytes - 1;
            (void)std::fwrite(packed, 1, static_cast<size_t>(to_write), output_stream());
            if (bytes_left == 0) {
                pending_byte = packed[bytes - 1];
                pending_bits = 8;
                bit_position = -1;
            }
        }
    }
    for (; count > 0; --count) yz_put_bit(*pixels++);
}

void yz_emit_byte() {
    (void)putc_unlocked(pending_byte, output_stream());
    reset();
}

void yz_finish() {
    if (pending_bits > 0) yz_emit_byte();
}
