// SPDX-License-Identifier: MIT
// Copyright the pbmtoyz developers
//
// The floor for plain (P1) input: digits go straight to bits, with no pixel
// row in between. Where the processor has AVX2, the raster is taken in
// blocks of 32 or 64 input bytes by one of two techniques, named on the
// command line; bench/run.py times both on each input and takes the faster
// as the floor, since which one wins depends on the processor:
//
//   --pext  (the default) 32 bytes of digits and white space in any mix a
//           step: two byte masks, and BMI2's PEXT gathers the digits' values
//           into consecutive bits. Needs BMI2 too; PEXT is microcoded, and
//           slow, on AMD processors before family 0x19.
//   --pack  no PEXT: 64 bytes of digits each followed by a space give 32
//           digits with one pack and one movemask, 32 digits one movemask,
//           and 31 digits around one white-space byte (where a line ends)
//           one movemask and a shift; any other block goes a byte at a time.
//
//     ideal_plain [--pext | --pack] [pbmfile]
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

static bool avx2_usable(bool with_bmi2) {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && (!with_bmi2 || __builtin_cpu_supports("bmi2"));
}

// Byte order reversed in each group of eight: movemask then gathers the
// first byte of each group into bit 7 of its mask byte, and a byte swap of
// the mask puts the first byte of the block in bit 31.
__attribute__((target("avx2"), always_inline)) static inline unsigned first_highest(__m256i flags) {
    const __m256i reverse_eights = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                                    7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    return __builtin_bswap32((unsigned)_mm256_movemask_epi8(_mm256_shuffle_epi8(flags, reverse_eights)));
}

// The steps of either technique go through here: COUNT digits (1 to 32,
// the first in the highest of the low COUNT bits of VALUES). Returns false
// when the step ended a row or filled the output, which put_digits has
// then handled, outside the loop, so the loop keeps its constants in
// registers.
static inline bool put_step(struct packer* p, uint64_t values, unsigned count) {
    seen_pixel = true;
    if ((int)count >= p->row_left || output_used >= io_block - 8) {
        packer = *p;
        put_digits(values, (int)count);
        return false;
    }
    put_digits_within_row(p, values, count);
    return true;
}

// Takes 32-byte steps of digits and white space from bytes[0, count) and
// returns how many bytes it took. It stops before a step that holds any other
// byte, and after one that ends a row or fills the output.
__attribute__((target("avx2,bmi2"))) static size_t scan_pext(const unsigned char* bytes, size_t count) {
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
        const uint64_t values = _pext_u32((unsigned)_mm256_movemask_epi8(one), digits);
        if (!put_step(&p, values, (unsigned)__builtin_popcount(digits))) return done + 32;
    }
    packer = p;
    return done;
}

// The same contract without PEXT, in steps of 64 bytes (spaced digits) or 32.
__attribute__((target("avx2"))) static size_t scan_pack(const unsigned char* bytes, size_t count) {
    const __m256i even_ones = _mm256_set1_epi16(1);
    const __m256i spaced = _mm256_set1_epi16(' ' << 8 | '1');
    struct packer p = packer;
    size_t done = 0;
    while (done + 64 <= count && rows_left > 0) {
        const unsigned char* at = bytes + done;
        const __m256i first = _mm256_loadu_si256((const __m256i*)at);
        const __m256i second = _mm256_loadu_si256((const __m256i*)(at + 32));
        // Setting bit 0 of the even bytes turns both digits, and only they,
        // into '1', and leaves a space a space.
        // The digit-space pairs that open the block, up to 32: where a line
        // break ends them, those before it are taken.
        const unsigned first_pairs =
            (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_or_si256(first, even_ones), spaced));
        unsigned pair_count = 0;
        if ((first_pairs & 3) != 3) {
            pair_count = 0;
        } else if (first_pairs != 0xFFFFFFFFu) {
            pair_count = (unsigned)__builtin_ctz(~first_pairs) / 2;
        } else {
            const unsigned second_pairs =
                (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_or_si256(second, even_ones), spaced));
            pair_count = second_pairs == 0xFFFFFFFFu ? 32 : 16 + (unsigned)__builtin_ctz(~second_pairs) / 2;
        }
        if (pair_count > 0) {
            // Each digit's bit 0 shifted to the top of its 16-bit word packs,
            // with signed saturation, to 0x80 or 0; the pack works in 128-bit
            // lanes, which the permute puts back in order.
            const __m256i packed = _mm256_packs_epi16(_mm256_slli_epi16(first, 15), _mm256_slli_epi16(second, 15));
            const unsigned values = first_highest(_mm256_permute4x64_epi64(packed, 0xD8));
            done += 2 * pair_count;
            if (!put_step(&p, values >> (32 - pair_count), pair_count)) return done;
            continue;
        }
        const unsigned digits = first_highest(
            _mm256_cmpeq_epi8(_mm256_or_si256(first, _mm256_set1_epi8(1)), _mm256_set1_epi8('1')));
        const unsigned values = first_highest(_mm256_slli_epi16(first, 7));
        const unsigned others = ~digits;
        if (others == 0) {
            done += 32;
            if (!put_step(&p, values, 32)) return done;
        } else if ((others & (others - 1)) == 0 && is_white(at[__builtin_clz(others)])) {
            // The gap's bit is squeezed out: the bits after it move up one.
            const unsigned after = others - 1;
            done += 32;
            if (!put_step(&p, ((values & ~after & ~others) | (values & after) << 1) >> 1, 31)) return done;
        } else if (is_white(at[0])) {
            // White space first, as where a line or a block of input begins:
            // skipped alone, so that spaced digits after it come in pairs.
            do {
                ++done;
            } while (done < count && is_white(bytes[done]));
        } else {
            break;
        }
    }
    packer = p;
    return done;
}
#else
static bool avx2_usable(bool with_bmi2) {
    (void)with_bmi2;
    return false;
}
static size_t scan_pext(const unsigned char* bytes, size_t count) {
    (void)bytes;
    (void)count;
    return 0;
}
static size_t scan_pack(const unsigned char* bytes, size_t count) {
    (void)bytes;
    (void)count;
    return 0;
}
#endif

int main(int argc, char** argv) {
    bool pext = true;
    if (argc > 1 && (strcmp(argv[1], "--pext") == 0 || strcmp(argv[1], "--pack") == 0)) {
        pext = strcmp(argv[1], "--pext") == 0;
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    open_input(argc, argv);
    int height;
    read_pbm_header('1', &width, &height);
    put_yz_header(output, width, height);
    output_used = yz_header_size;

    size_t (*const scan)(const unsigned char*, size_t) = !avx2_usable(pext) ? NULL : pext ? scan_pext : scan_pack;
    packer.row_left = width;
    rows_left = width > 0 ? height : 0;
    while (rows_left > 0) {
        if (input_next == input_end && !refill()) fail("premature end of file in the raster");
        const size_t taken = scan != NULL && !in_comment ? scan(input + input_next, input_end - input_next) : 0;
        input_next += taken;
        if (taken > 0) continue;
        // Whatever stops the SIMD steps: a block's odd end, a comment, a bad byte.
        const size_t stop = input_end - input_next < 32 ? input_end : input_next + 32;
        while (input_next < stop && rows_left > 0) scan_byte(input[input_next++]);
    }
    write_all(output, output_used);
    return 0;
}
