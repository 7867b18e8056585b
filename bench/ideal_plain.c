// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// The floor for plain (P1) input: digits go straight to bits, with no pixel
// row in between. Where the processor has AVX2 and BMI2, 32 input bytes of
// digits and white space are taken a step: two byte masks, and PEXT gathers
// the digits' values into consecutive bits.
//
//     ideal_plain [pbmfile]
#include "ideal_common.h"

// Space past the block for the SIMD loop's 8-byte stores.
static unsigned char output[io_block + 8];
static size_t output_used;

static int width;
static long rows_left;   // rows not yet complete
static bool seen_pixel;  // comments may stand in the raster only before its first pixel
static bool in_comment;

// The bit packer: the digits still to come in the current row, and the bits
// not yet written, the last pending_count of pending. The SIMD loop keeps a
// copy in registers.
struct packer {
    int row_left;
    unsigned pending_count;
    uint64_t pending;
};
static struct packer packer;

static void put_byte(uint64_t bits) {
    output[output_used++] = (unsigned char)bits;
    if (output_used < io_block) return;
    write_all(output, output_used);
    output_used = 0;
}

// Takes count (at most 32) digits, the first in the highest of the low count
// bits. Digits past the image's last row are dropped.
static void put_digits(uint64_t digits, int count) {
    struct packer* p = &packer;
    while (count > 0 && rows_left > 0) {
        const int take = count < p->row_left ? count : p->row_left;
        count -= take;
        p->pending = p->pending << take | digits >> count;
        digits &= (UINT64_C(1) << count) - 1;
        for (p->pending_count += (unsigned)take; p->pending_count >= 8;) {
            p->pending_count -= 8;
            put_byte(p->pending >> p->pending_count);
        }
        p->row_left -= take;
        if (p->row_left == 0) {
            // Zero bits pad the row to a whole byte.
            if (p->pending_count > 0) put_byte(p->pending << (8 - p->pending_count));
            p->pending_count = 0;
            p->row_left = width;
            --rows_left;
        }
    }
}

// put_digits for 1 to 32 digits that end no row, with space for 8 bytes in
// the output: the whole bytes go out in one 8-byte big-endian store, whose
// bytes past them are written over later.
static inline void put_digits_within_row(struct packer* p, uint64_t digits, unsigned count) {
    const unsigned total = p->pending_count + count;
    p->pending = p->pending << count | digits;
    const uint64_t first_bit_highest = __builtin_bswap64(p->pending << (64 - total));
    memcpy(output + output_used, &first_bit_highest, sizeof first_bit_highest);
    output_used += total / 8;
    p->pending_count = total % 8;
    p->row_left -= (int)count;
}

// One byte of the raster, whatever it is.
static void scan_byte(int c) {
    if (in_comment) {
        in_comment = c != '\n' && c != '\r';
    } else if (c == '0' || c == '1') {
        put_digits((uint64_t)(c - '0'), 1);
        seen_pixel = true;
    } else if (c == '#' && !seen_pixel) {
        in_comment = true;
    } else if (!is_white(c)) {
        fail("bad byte in the raster where 0 or 1 should be");
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

static bool avx2_usable(void) {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
}

// Takes 32-byte steps of digits and white space from bytes[0, count) and
// returns how many bytes it took. It stops before a step that holds any other
// byte, and after one that ends a row or fills the output, which it hands to
// put_digits outside the loop so the loop keeps its constants in registers.
__attribute__((target("avx2,bmi2"))) static size_t scan_avx2(const unsigned char* bytes, size_t count) {
    // Byte order reversed, so the first byte lands in the highest mask bit.
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    struct packer p = packer;
    size_t done = 0;
    for (; done + 32 <= count && rows_left > 0; done += 32) {
        __m256i v = _mm256_loadu_si256((const __m256i*)(bytes + done));
        v = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), 0x4E);
        const __m256i digit = _mm256_cmpeq_epi8(_mm256_and_si256(v, _mm256_set1_epi8((char)0xFE)),
                                                _mm256_set1_epi8('0'));
        const __m256i one = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('1'));
        // TAB to CR, signed: bytes from 0x80 up are negative and fall outside.
        const __m256i control = _mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8('\t' - 1)),
                                                 _mm256_cmpgt_epi8(_mm256_set1_epi8('\r' + 1), v));
        const __m256i white = _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), control);
        const unsigned digits = (unsigned)_mm256_movemask_epi8(digit);
        if ((digits | (unsigned)_mm256_movemask_epi8(white)) != 0xFFFFFFFFu) break;
        if (digits == 0) continue;
        seen_pixel = true;
        const uint64_t values = _pext_u32((unsigned)_mm256_movemask_epi8(one), digits);
        const unsigned count_digits = (unsigned)__builtin_popcount(digits);
        if ((int)count_digits >= p.row_left || output_used >= io_block - 8) {
            packer = p;
            put_digits(values, (int)count_digits);
            return done + 32;
        }
        put_digits_within_row(&p, values, count_digits);
    }
    packer = p;
    return done;
}
#else
static bool avx2_usable(void) { return false; }
static size_t scan_avx2(const unsigned char* bytes, size_t count) {
    (void)bytes;
    (void)count;
    return 0;
}
#endif

int main(int argc, char** argv) {
    open_input(argc, argv);
    int height;
    read_pbm_header('1', &width, &height);
    put_yz_header(output, width, height);
    output_used = yz_header_size;

    const bool use_avx2 = avx2_usable();
    packer.row_left = width;
    rows_left = width > 0 ? height : 0;
    while (rows_left > 0) {
        if (input_next == input_end && !refill()) fail("premature end of file in the raster");
        const size_t taken = use_avx2 && !in_comment ? scan_avx2(input + input_next, input_end - input_next) : 0;
        input_next += taken;
        if (taken > 0) continue;
        // Whatever stops the SIMD steps: a block's odd end, a comment, a bad byte.
        const size_t stop = input_end - input_next < 32 ? input_end : input_next + 32;
        while (input_next < stop && rows_left > 0) scan_byte(input[input_next++]);
    }
    write_all(output, output_used);
    return 0;
}
