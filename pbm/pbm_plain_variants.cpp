// SPDX-License-Identifier: MIT
#include "pbm_plain_variants.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "pbm_format.hpp"
#include "platform.hpp"

#ifdef PBMTOYZ_SIMD_SSE2
#include <emmintrin.h>
#endif
#ifdef PBMTOYZ_SIMD_AVX2
#include <immintrin.h>
#endif

namespace {

// Eight bytes as one 64-bit word, the first byte lowest.
std::uint64_t load_eight(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}
// The smallest text that pack_step works on.
constexpr long step_text = 8;

// Bits on their way into a packed row, the first pixel in the most
// significant bit of each byte. Fewer than eight are pending between adds,
// so an add of up to 16 stores at most two bytes.
struct bit_packer {
    unsigned char* out;  // the byte that the pending bits belong to
    std::uint32_t bits;  // the pending bits, the latest lowest; above them, bits already stored
    int count;           // how many are pending

    // Continues a row at pixel X, taking up the bits of its byte before it.
    bit_packer(unsigned char* packed, int x)
        : out(packed + x / 8), bits(x % 8 == 0 ? 0U : packed[x / 8] >> (8 - x % 8)), count(x % 8) {}

    // Adds the low N bits of VALUE, its bit N - 1 first; N is at most 16.
    void add(std::uint32_t value, int n) {
        bits = bits << n | value;
        count += n;
        while (count >= 8) {
            count -= 8;
            *out++ = static_cast<unsigned char>(bits >> count);
        }
    }

    // add(value, 16) without the loop: two whole bytes, whatever is pending.
    void add_sixteen(std::uint32_t value) {
        bits = bits << 16 | value;
        out[0] = static_cast<unsigned char>(bits >> (count + 8));
        out[1] = static_cast<unsigned char>(bits >> count);
        out += 2;
    }

    // Stores the pending bits with zeros after them.
    void finish() const {
        if (count > 0) *out = static_cast<unsigned char>(bits << (8 - count));
    }
};

// Bit 0 of each of eight bytes (a word as load_eight gives it) gathered into
// one byte, the first byte's bit highest. The multiplier moves bit 8k to bit
// 63 - k, and no two of the partial products share a bit, so nothing carries.
std::uint32_t gather_eight(std::uint64_t word) {
    constexpr std::uint64_t every_byte = 0x0101010101010101ULL;
    return static_cast<std::uint32_t>(((word & every_byte) * 0x8040201008040201ULL) >> 56);
}

// The same for bit 0 of bytes 0, 2, 4 and 6, into four bits: bit 16k moves
// to bit 63 - k.
std::uint32_t gather_four_even(std::uint64_t word) {
    constexpr std::uint64_t even_bytes = 0x0001000100010001ULL;
    return static_cast<std::uint32_t>(((word & even_bytes) * 0x8000400020001000ULL) >> 60);
}

// One step of the plain pack, on at least step_text bytes of text. Plain
// rasters are mostly written in one of two layouts, which it takes eight
// bytes at a time: digits with no separators ("01101001"), and digits each
// followed by a space ("0 1 1 0 "). Otherwise it takes one digit or one
// white-space byte. Returns false, taking nothing, at any other byte.
bool pack_step(const unsigned char*& next, bit_packer& packer, int width, int& x) {
    constexpr std::uint64_t every_byte = 0x0101010101010101ULL;
    constexpr std::uint64_t even_bytes = 0x0001000100010001ULL;
    const std::uint64_t word = load_eight(next);
    if (width - x >= 8 && (word & ~every_byte) == 0x30 * every_byte) {
        packer.add(gather_eight(word), 8);
        x += 8;
        next += 8;
    } else if (width - x >= 4 && (word & ~even_bytes) == 0x2030 * even_bytes) {
        packer.add(gather_four_even(word), 4);
        x += 4;
        next += 8;
    } else if ((*next | 1U) == '1') {
        packer.add(*next++ & 1U, 1);
        ++x;
    } else if (pbm_is_white_space(*next)) {
        ++next;
    } else {
        return false;
    }
    return true;
}

void pack_plain_portable(const unsigned char** next, const unsigned char* end, unsigned char* packed, int* x,
                         int width) {
    const unsigned char* cursor = *next;
    int pixel = *x;
    bit_packer packer(packed, pixel);
    while (pixel < width && end - cursor >= step_text && pack_step(cursor, packer, width, pixel)) {
    }
    packer.finish();
    *next = cursor;
    *x = pixel;
}

#ifdef PBMTOYZ_SIMD_SSE2

__m128i load(const unsigned char* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); }

// Bit k set where byte k of TEXT is '0' or '1'.
int digit_mask(__m128i text) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(text, _mm_set1_epi8(1)), _mm_set1_epi8('1')));
}

constexpr int all_sixteen = 0xFFFF;
constexpr int even_of_sixteen = 0x5555;

// Each byte with its bits in the opposite order: movemask gathers the first
// byte's bit lowest, a packed row wants it highest.
constexpr std::array<unsigned char, 256> make_reversed_table() {
    std::array<unsigned char, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            if ((byte >> bit) & 1) table[byte] = static_cast<unsigned char>(table[byte] | 0x80 >> bit);
    return table;
}

constexpr std::array<unsigned char, 256> reversed = make_reversed_table();

// Sixteen bits in the opposite order.
std::uint32_t high_first(unsigned low_first) {
    return static_cast<std::uint32_t>(reversed[low_first & 0xFF]) << 8 | reversed[(low_first >> 8) & 0xFF];
}

// Bit 0 of each of the sixteen bytes of VALUES, the first byte's highest.
std::uint32_t gather_sixteen(__m128i values) {
    // Shifting each 16-bit word left by 7 moves bit 0 of both its bytes to
    // their bit 7, which movemask collects.
    return high_first(static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(values, 7))));
}

void pack_plain_sse2(const unsigned char** next, const unsigned char* end, unsigned char* packed, int* x,
                     int width) {
    const unsigned char* cursor = *next;
    int pixel = *x;
    bit_packer packer(packed, pixel);
    while (pixel < width && end - cursor >= step_text) {
        if (end - cursor >= 32 && width - pixel >= 16) {
            const __m128i first = load(cursor);
            const int digits = digit_mask(first);
            if (digits == all_sixteen) {
                packer.add_sixteen(gather_sixteen(first));
                pixel += 16;
                cursor += 16;
                continue;
            }
            if (digits == even_of_sixteen) {
                // "0 1 0 1 ...": setting bit 0 of the even bytes turns both
                // digits, and only they, into '1', and leaves a space a space.
                const __m128i second = load(cursor + 16);
                const __m128i even_ones = _mm_set1_epi16(1);
                const __m128i spaced = _mm_set1_epi16(' ' << 8 | '1');
                const __m128i both_spaced = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, even_ones), spaced),
                                                          _mm_cmpeq_epi8(_mm_or_si128(second, even_ones), spaced));
                if (_mm_movemask_epi8(both_spaced) == all_sixteen) {
                    // Sixteen digits each followed by a space: their bit 0,
                    // in the low bytes of the 16-bit words, packs to bytes.
                    packer.add_sixteen(gather_sixteen(
                        _mm_packus_epi16(_mm_and_si128(first, even_ones), _mm_and_si128(second, even_ones))));
                    pixel += 16;
                    cursor += 32;
                    continue;
                }
            }
            const auto others = static_cast<unsigned>(~digits & all_sixteen);
            if ((others & (others - 1)) == 0 && pbm_is_white_space(cursor[__builtin_ctz(others)])) {
                // Fifteen digits around one white-space byte, as where a
                // line of digits ends: the gap's bit is squeezed out.
                const unsigned before = others - 1;
                const auto low_first = static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(first, 7)));
                packer.add(high_first((low_first & before) | ((low_first >> 1) & ~before)) >> 1, 15);
                pixel += 15;
                cursor += 16;
                continue;
            }
            if ((digits & 1) != 0) {
                // A run of digits, up to the first other byte.
                const int run = __builtin_ctz(others);
                packer.add(gather_sixteen(first) >> (16 - run), run);
                pixel += run;
                cursor += run;
                continue;
            }
        }
        if (!pack_step(cursor, packer, width, pixel)) break;
    }
    packer.finish();
    *next = cursor;
    *x = pixel;
}

#endif

#ifdef PBMTOYZ_SIMD_AVX2

// The two AVX2 variants share these steps, inlined into each so that each is
// built for its own extensions: one without BMI2, one with it.
#define PBMTOYZ_AVX2_STEP __attribute__((target("avx2"), always_inline)) inline

PBMTOYZ_AVX2_STEP __m256i load_32(const unsigned char* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Movemask gathers the first byte lowest, a packed row wants it highest.
// Reversing each group of eight bytes first, then the bytes of the mask,
// reverses all 32: the first byte's flag lands in bit 31.
PBMTOYZ_AVX2_STEP unsigned first_highest(__m256i flags) {
    const __m256i reverse_eights = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,  //
                                                    7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    return __builtin_bswap32(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_shuffle_epi8(flags, reverse_eights))));
}

// Of 32 bytes of text, the first in bit 31 of each: which are digits, and
// bit 0 of each byte, a digit's value.
struct text_flags {
    unsigned digits;
    unsigned values;
};

PBMTOYZ_AVX2_STEP text_flags flags_of(__m256i text) {
    const __m256i digit = _mm256_cmpeq_epi8(_mm256_or_si256(text, _mm256_set1_epi8(1)), _mm256_set1_epi8('1'));
    // Shifting each 16-bit word left by 7 moves bit 0 of both its bytes to
    // their bit 7, which movemask collects.
    return {first_highest(digit), first_highest(_mm256_slli_epi16(text, 7))};
}

// Which of 32 bytes of text are white space, the first in bit 31. Compared
// signed, the bytes from 0x80 up are negative and no white space.
PBMTOYZ_AVX2_STEP unsigned white_space_of(__m256i text) {
    const __m256i control = _mm256_and_si256(_mm256_cmpgt_epi8(text, _mm256_set1_epi8('\t' - 1)),
                                             _mm256_cmpgt_epi8(_mm256_set1_epi8('\r' + 1), text));
    return first_highest(_mm256_or_si256(_mm256_cmpeq_epi8(text, _mm256_set1_epi8(' ')), control));
}

// How many digits each followed by a space open the 64 bytes of TEXT, up to
// 32; their values in *VALUES, the first in bit 31. The spaced layout ("0 1
// 1 0 ...") takes one pack and one movemask for 32 digits; where the pairs
// stop (a line break), what comes before is still taken.
PBMTOYZ_AVX2_STEP unsigned spaced_pairs(const unsigned char* text, unsigned* values) {
    // Setting bit 0 of the even bytes turns both digits, and only they, into
    // '1', and leaves a space a space.
    const __m256i even_ones = _mm256_set1_epi16(1);
    const __m256i spaced = _mm256_set1_epi16(' ' << 8 | '1');
    const __m256i first = load_32(text);
    const __m256i second = load_32(text + 32);
    const auto first_pairs =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_or_si256(first, even_ones), spaced)));
    if ((first_pairs & 3) != 3) return 0;
    // The bytes of whole pairs, up to the first byte out of place.
    unsigned bytes = 64;
    if (first_pairs != 0xFFFFFFFFU) {
        bytes = static_cast<unsigned>(__builtin_ctz(~first_pairs));
    } else {
        const auto second_pairs =
            static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_or_si256(second, even_ones), spaced)));
        if (second_pairs != 0xFFFFFFFFU) bytes = 32 + static_cast<unsigned>(__builtin_ctz(~second_pairs));
    }
    // Shifted to the top of its 16-bit word, each digit's bit 0 packs, with
    // signed saturation, to 0x80 or 0. The pack works within each 128-bit
    // lane, which leaves the digits' groups of eight in the order 0, 2, 1, 3.
    const __m256i packed = _mm256_packs_epi16(_mm256_slli_epi16(first, 15), _mm256_slli_epi16(second, 15));
    *values = first_highest(_mm256_permute4x64_epi64(packed, 0xD8));
    return bytes / 2;
}

// The bits of a row on their way out in steps of up to 32: fewer than eight
// pending, the latest lowest, above them bits already stored. Each add
// stores eight bytes, big-endian, from the byte the pending bits belong to,
// so the row needs eight bytes of room there; what the store writes past
// the pending bits is zero, or is written over by the next.
struct wide_packer {
    unsigned char* out;
    std::uint64_t pending;
    unsigned count;

    // Continues a row at pixel X, taking up the bits of its byte before it.
    wide_packer(unsigned char* packed, int x)
        : out(packed + x / 8),
          pending(x % 8 == 0 ? 0U : packed[x / 8] >> (8 - x % 8)),
          count(static_cast<unsigned>(x % 8)) {}

    // Adds the low N bits of VALUE, its bit N - 1 first; N is from 1 to 32.
    void add(std::uint64_t value, unsigned n) {
        pending = pending << n | value;
        count += n;
        const std::uint64_t first_bit_highest = __builtin_bswap64((pending << 1) << (63 - count));
        std::memcpy(out, &first_bit_highest, sizeof first_bit_highest);
        out += count / 8;
        count %= 8;
    }

    // add() for the end of a row, where eight bytes may not fit: stores only
    // the bytes that the pending bits reach, at most five.
    void add_within_row(std::uint64_t value, unsigned n) {
        pending = pending << n | value;
        count += n;
        const std::uint64_t first_bit_highest = (pending << 1) << (63 - count);
        for (unsigned byte = 0; 8 * byte < count; ++byte)
            out[byte] = static_cast<unsigned char>(first_bit_highest >> (56 - 8 * byte));
        out += count / 8;
        count %= 8;
    }

    // Stores the pending bits with zeros after them.
    void finish() const {
        if (count > 0) *out = static_cast<unsigned char>(pending << (8 - count));
    }
};

// A step stores 8 bytes from the pending byte on; with 64 pixels of space
// left in the row, they all lie inside it. It reads up to 64 bytes of text.
constexpr int avx2_step_pixels = 64;
constexpr long avx2_step_text = 64;

// Where the AVX2 variants are, between their steps.
struct avx2_position {
    const unsigned char* cursor;
    int pixel;
    wide_packer packer;
};

// One step of the layouts that both AVX2 variants take alike: spaced digits,
// 32 digits, and 31 digits around one white-space byte, as where a line of
// digits ends. False, having taken nothing, for any other block, whose
// text and flags it leaves for the variant's own steps.
PBMTOYZ_AVX2_STEP bool common_step(avx2_position& at, __m256i* text, text_flags* flags) {
    unsigned values = 0;
    const unsigned pairs = spaced_pairs(at.cursor, &values);
    if (pairs > 0) {
        at.packer.add(values >> (32 - pairs), pairs);
        at.pixel += static_cast<int>(pairs);
        at.cursor += 2 * pairs;
        return true;
    }
    *text = load_32(at.cursor);
    *flags = flags_of(*text);
    const unsigned others = ~flags->digits;
    if (others == 0) {
        at.packer.add(flags->values, 32);
    } else if ((others & (others - 1)) == 0 && pbm_is_white_space(at.cursor[__builtin_clz(others)])) {
        // The gap's bit is squeezed out: the bits after it move up one.
        const unsigned after = others - 1;
        at.packer.add(((flags->values & ~after & ~others) | (flags->values & after) << 1) >> 1, 31);
        at.pixel -= 1;
    } else {
        return false;
    }
    at.pixel += 32;
    at.cursor += 32;
    return true;
}

// A run of digits, up to the first other byte, or of white space; false
// before any other byte, which is left to the caller.
PBMTOYZ_AVX2_STEP bool take_a_run(avx2_position& at, __m256i text, text_flags flags) {
    if ((flags.digits >> 31) != 0) {
        const auto run = static_cast<unsigned>(__builtin_clz(~flags.digits));
        at.packer.add(flags.values >> (32 - run), run);
        at.pixel += static_cast<int>(run);
        at.cursor += run;
        return true;
    }
    const unsigned white = white_space_of(text);
    if ((white >> 31) == 0) return false;
    at.cursor += ~white == 0 ? 32 : __builtin_clz(~white);
    return true;
}

// A step for the last pixels of a row, fewer than avx2_step_pixels: the
// layouts of common_step, or a run of digits or of white space, up to as
// many digits as the row has room for. Within the last eight bytes of the
// row, which ends at ROW_END, they are stored a byte at a time. False,
// having taken nothing, before any other byte.
PBMTOYZ_AVX2_STEP bool end_of_row_step(avx2_position& at, int width, const unsigned char* row_end) {
    const auto left = static_cast<unsigned>(width - at.pixel);
    unsigned values = 0;  // the first pixel in bit 31
    // Tried only where the text opens with a pair, not to cost the other
    // layouts its loads and packs.
    unsigned pixels = at.cursor[1] == ' ' ? spaced_pairs(at.cursor, &values) : 0;
    unsigned bytes = 2 * pixels;  // the digits with their spaces
    if (pixels > left) {
        pixels = left;
        bytes = 2 * left;
    }
    if (pixels == 0) {
        const __m256i text = load_32(at.cursor);
        const text_flags flags = flags_of(text);
        const unsigned others = ~flags.digits;
        values = flags.values;
        if (others == 0) {
            pixels = 32;
        } else if (left >= 31 && (others & (others - 1)) == 0 &&
                   pbm_is_white_space(at.cursor[__builtin_clz(others)])) {
            // 31 digits around one white-space byte, the gap's bit squeezed
            // out as in common_step.
            const unsigned after = others - 1;
            values = (values & ~after & ~others) | (values & after) << 1;
            pixels = 31;
            bytes = 32;
        } else if ((flags.digits >> 31) != 0) {
            pixels = static_cast<unsigned>(__builtin_clz(others));
        } else {
            const unsigned white = white_space_of(text);
            if ((white >> 31) == 0) return false;
            at.cursor += ~white == 0 ? 32 : __builtin_clz(~white);
            return true;
        }
        if (pixels > left) pixels = left;
        if (bytes == 0) bytes = pixels;
    }
    if (row_end - at.packer.out >= 8) {
        at.packer.add(values >> (32 - pixels), pixels);
    } else {
        at.packer.add_within_row(values >> (32 - pixels), pixels);
    }
    at.pixel += static_cast<int>(pixels);
    at.cursor += bytes;
    return true;
}

// The last pixels of a row, and what else the wide steps leave: while 64
// bytes of text are left, through end_of_row_step; after that, where the
// text ends sooner than the row, through the SSE2 variant.
PBMTOYZ_AVX2_STEP void finish_row(avx2_position& at, const unsigned char* end, unsigned char* packed, int width) {
    const unsigned char* const row_end = packed + (width + 7) / 8;
    while (at.pixel < width && end - at.cursor >= avx2_step_text && end_of_row_step(at, width, row_end)) {
    }
    at.packer.finish();
    if (at.pixel < width) pack_plain_sse2(&at.cursor, end, packed, &at.pixel, width);
}

// The plain pack in steps of up to 32 digits without PEXT, the SSE2
// variant's technique widened.
__attribute__((target("avx2"))) void pack_plain_avx2(const unsigned char** next, const unsigned char* end,
                                                      unsigned char* packed, int* x, int width) {
    avx2_position at = {*next, *x, wide_packer(packed, *x)};
    while (end - at.cursor >= avx2_step_text && width - at.pixel >= avx2_step_pixels) {
        __m256i text;
        text_flags flags;
        if (common_step(at, &text, &flags)) continue;
        if (!take_a_run(at, text, flags)) break;
    }
    finish_row(at, end, packed, width);
    *next = at.cursor;
    *x = at.pixel;
}

// The same steps where PEXT is fast, and one more: a block of digits and
// white space in any other mix is taken whole, PEXT squeezing the digits'
// values together. Only white space first is taken alone, so that spaced
// digits after it come in pairs.
__attribute__((target("avx2,bmi2,popcnt"))) void pack_plain_avx2_pext(const unsigned char** next,
                                                                       const unsigned char* end,
                                                                       unsigned char* packed, int* x, int width) {
    avx2_position at = {*next, *x, wide_packer(packed, *x)};
    while (end - at.cursor >= avx2_step_text && width - at.pixel >= avx2_step_pixels) {
        __m256i text;
        text_flags flags;
        if (common_step(at, &text, &flags)) continue;
        const unsigned white = white_space_of(text);
        if ((white >> 31) == 0 && (flags.digits | white) == 0xFFFFFFFFU) {
            const auto n = static_cast<unsigned>(__builtin_popcount(flags.digits));
            at.packer.add(_pext_u32(flags.values, flags.digits), n);
            at.pixel += static_cast<int>(n);
            at.cursor += 32;
        } else if (!take_a_run(at, text, flags)) {
            break;
        }
    }
    finish_row(at, end, packed, width);
    *next = at.cursor;
    *x = at.pixel;
}

#undef PBMTOYZ_AVX2_STEP

#endif

// Portable first, widest last. The last gathers the digits' bits with
// BMI2's PEXT, where PEXT is fast; elsewhere it would be slower than the one
// before it.
constexpr platform_variant<pbm_pack_plain_function> pack_plain_variants[] = {
    {"portable", pack_plain_portable, platform_always_runs, platform_always_runs},
#ifdef PBMTOYZ_SIMD_SSE2
    {"sse2", pack_plain_sse2, platform_always_runs, platform_always_runs},
#endif
#ifdef PBMTOYZ_SIMD_AVX2
    {"avx2", pack_plain_avx2, platform_runs_avx2, platform_always_runs},
    {"avx2-pext", pack_plain_avx2_pext, platform_runs_avx2_and_bmi2, platform_pext_is_fast},
#endif
};

}  // namespace

pbm_pack_plain_function* pbm_choose_pack_plain() { return platform_choose_variant(pack_plain_variants); }

std::vector<platform_variant<pbm_pack_plain_function>> pbm_pack_plain_variants() {
    return {std::begin(pack_plain_variants), std::end(pack_plain_variants)};
}
