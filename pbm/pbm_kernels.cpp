// SPDX-License-Identifier: MIT
#include "pbm_kernels.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "pbm_format.hpp"
#include "platform.hpp"

#ifdef PBMTOYZ_WIDE_SSE2
#include <emmintrin.h>
#endif
#ifdef PBMTOYZ_WIDE_AVX2
#include <immintrin.h>
#endif

namespace {

// Each byte of a raw row as eight pixels, in order.
using pixel_octet = std::array<unsigned char, 8>;

constexpr std::array<pixel_octet, 256> make_octet_table() {
    std::array<pixel_octet, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        for (int bit = 0; bit < 8; ++bit) table[byte][bit] = static_cast<unsigned char>((byte >> (7 - bit)) & 1);
    return table;
}

constexpr std::array<pixel_octet, 256> octets = make_octet_table();

// Eight bytes as one 64-bit word, the first byte lowest.
std::uint64_t load_eight(const unsigned char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

// The smallest text that scan_step works on.
constexpr long step_text = 8;

// One step of the plain scan, on at least step_text bytes of text. Plain
// rasters are mostly written in one of two layouts, which it takes eight
// bytes at a time: digits with no separators ("01101001"), and digits each
// followed by a space ("0 1 1 0 "). Otherwise it takes one digit or one
// white-space byte. Returns false, taking nothing, at any other byte.
bool scan_step(const unsigned char*& next, unsigned char* row, int room, int& x) {
    constexpr std::uint64_t every_byte = 0x0101010101010101ULL;
    constexpr std::uint64_t even_bytes = 0x0001000100010001ULL;
    const std::uint64_t word = load_eight(next);
    // '0' is 0x30 and '1' is 0x31: clearing bit 0 leaves 0x30 in each byte.
    if (room - x >= 8 && (word & ~every_byte) == 0x30 * every_byte) {
        for (int k = 0; k < 8; ++k) row[x + k] = static_cast<unsigned char>((word >> (8 * k)) & 1);
        x += 8;
        next += 8;
    } else if (room - x >= 4 && (word & ~even_bytes) == 0x2030 * even_bytes) {
        for (int k = 0; k < 4; ++k) row[x + k] = static_cast<unsigned char>((word >> (16 * k)) & 1);
        x += 4;
        next += 8;
    } else if ((*next | 1U) == '1') {
        row[x++] = *next++ & 1;
    } else if (pbm_is_white_space(*next)) {
        ++next;
    } else {
        return false;
    }
    return true;
}

void unpack_portable(const unsigned char* bytes, int count, unsigned char* pixels) {
    for (int i = 0; i < count; ++i) std::memcpy(pixels + 8 * i, octets[bytes[i]].data(), 8);
}

int scan_plain_portable(const unsigned char** next, const unsigned char* end, unsigned char* row, int room) {
    const unsigned char* cursor = *next;  // local: stores into the row may alias *next
    int x = 0;
    while (x < room && end - cursor >= step_text && scan_step(cursor, row, room, x)) {
    }
    *next = cursor;
    return x;
}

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

// scan_step, packing: the same layouts, the same bytes taken.
bool pack_step(const unsigned char*& next, bit_packer& packer, int room, int& x) {
    constexpr std::uint64_t every_byte = 0x0101010101010101ULL;
    constexpr std::uint64_t even_bytes = 0x0001000100010001ULL;
    const std::uint64_t word = load_eight(next);
    if (room - x >= 8 && (word & ~every_byte) == 0x30 * every_byte) {
        packer.add(gather_eight(word), 8);
        x += 8;
        next += 8;
    } else if (room - x >= 4 && (word & ~even_bytes) == 0x2030 * even_bytes) {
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

#ifdef PBMTOYZ_WIDE_SSE2

// Sixteen pixels for the two raw bytes repeated eight times each in OCTETS:
// byte k of each half tests bit 7 - k.
__m128i pixels_of(__m128i octets_) {
    const __m128i bit = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return _mm_min_epu8(_mm_and_si128(octets_, bit), _mm_set1_epi8(1));
}

__m128i load(const unsigned char* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); }

void store(unsigned char* bytes, __m128i value) { _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), value); }

// Bit k set where byte k of TEXT is '0' or '1'.
int digit_mask(__m128i text) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(text, _mm_set1_epi8(1)), _mm_set1_epi8('1')));
}

constexpr int all_sixteen = 0xFFFF;
constexpr int even_of_sixteen = 0x5555;

// "0 1 0 1 ...": digits at the even offsets, spaces at the odd ones.
bool is_spaced(__m128i text) {
    const int spaces = _mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8(' ')));
    return digit_mask(text) == even_of_sixteen && spaces == all_sixteen - even_of_sixteen;
}

void unpack_sse2(const unsigned char* bytes, int count, unsigned char* pixels) {
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        // Repeat every byte eight times by unpacking it with itself thrice.
        const __m128i in = load(bytes + i);
        const __m128i twice[2] = {_mm_unpacklo_epi8(in, in), _mm_unpackhi_epi8(in, in)};
        for (int h = 0; h < 2; ++h) {
            const __m128i four_times[2] = {_mm_unpacklo_epi16(twice[h], twice[h]),
                                           _mm_unpackhi_epi16(twice[h], twice[h])};
            for (int q = 0; q < 2; ++q) {
                unsigned char* out = pixels + 8 * (i + 8 * h + 4 * q);
                store(out, pixels_of(_mm_unpacklo_epi32(four_times[q], four_times[q])));
                store(out + 16, pixels_of(_mm_unpackhi_epi32(four_times[q], four_times[q])));
            }
        }
    }
    for (; i + 2 <= count; i += 2) {
        __m128i pair = _mm_cvtsi32_si128(bytes[i] | bytes[i + 1] << 8);
        pair = _mm_unpacklo_epi8(pair, pair);
        pair = _mm_unpacklo_epi16(pair, pair);
        store(pixels + 8 * i, pixels_of(_mm_unpacklo_epi32(pair, pair)));
    }
    unpack_portable(bytes + i, count - i, pixels + 8 * i);
}

int scan_plain_sse2(const unsigned char** next, const unsigned char* end, unsigned char* row, int room) {
    const unsigned char* cursor = *next;
    int x = 0;
    while (x < room && end - cursor >= step_text) {
        if (end - cursor >= 32 && room - x >= 16) {
            const __m128i first = load(cursor);
            const int digits = digit_mask(first);
            if (digits == even_of_sixteen && is_spaced(first) && is_spaced(load(cursor + 16))) {
                // Sixteen digits, each followed by a space. They are the low
                // bytes of the 16-bit words, and packing the words to bytes
                // gathers them.
                const __m128i low_bit_of_each_word = _mm_set1_epi16(1);
                store(row + x, _mm_packus_epi16(_mm_and_si128(first, low_bit_of_each_word),
                                                _mm_and_si128(load(cursor + 16), low_bit_of_each_word)));
                x += 16;
                cursor += 32;
                continue;
            }
            if ((digits & 1) != 0) {
                // A run of digits, taken up to the first other byte. All
                // sixteen are stored; those past the run are overwritten later.
                const int run = digits == all_sixteen ? 16 : __builtin_ctz(static_cast<unsigned>(~digits));
                store(row + x, _mm_and_si128(first, _mm_set1_epi8(1)));
                x += run;
                cursor += run;
                continue;
            }
        }
        if (!scan_step(cursor, row, room, x)) break;
    }
    *next = cursor;
    return x;
}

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

#ifdef PBMTOYZ_WIDE_AVX2

// Thirty-two pixels for bytes 4 * quarter to 4 * quarter + 3 of SIXTEEN
// (sixteen raw bytes, in both 128-bit halves): one shuffle repeats each byte
// eight times, then each copy is tested for its bit as in the SSE2 form.
__attribute__((target("avx2"))) __m256i quarter_pixels(__m256i sixteen, int quarter) {
    const char first = static_cast<char>(4 * quarter);
    const char second = static_cast<char>(first + 1);
    const char third = static_cast<char>(first + 2);
    const char fourth = static_cast<char>(first + 3);
    // The shuffle works within each half, so the low half repeats the first
    // two bytes and the high half the other two.
    const __m256i repeat = _mm256_setr_epi8(first, first, first, first, first, first, first, first,  //
                                            second, second, second, second, second, second, second, second,
                                            third, third, third, third, third, third, third, third,  //
                                            fourth, fourth, fourth, fourth, fourth, fourth, fourth, fourth);
    const __m256i bit = _mm256_set1_epi64x(0x0102040810204080LL);  // 0x80 in the first byte
    return _mm256_min_epu8(_mm256_and_si256(_mm256_shuffle_epi8(sixteen, repeat), bit), _mm256_set1_epi8(1));
}

__attribute__((target("avx2"))) void unpack_avx2(const unsigned char* bytes, int count, unsigned char* pixels) {
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i sixteen =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
        for (int quarter = 0; quarter < 4; ++quarter)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + 8 * i + 32 * quarter),
                                quarter_pixels(sixteen, quarter));
    }
    // Clean 256-bit state makes the SSE2 code that follows run at full speed.
    _mm256_zeroupper();
    unpack_sse2(bytes + i, count - i, pixels + 8 * i);
}

// The plain pack in 32-byte steps of digits and white space in any mix, the
// layout of no matter: the bytes are reversed so that movemask puts the
// first highest, and PEXT squeezes the values of the digits together.
__attribute__((target("avx2,bmi2,popcnt"))) void pack_plain_avx2(const unsigned char** next, const unsigned char* end,
                                                          unsigned char* packed, int* x, int width) {
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,  //
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const unsigned char* cursor = *next;
    int pixel = *x;
    unsigned char* out = packed + pixel / 8;
    auto count = static_cast<unsigned>(pixel % 8);  // pending bits, the low ones of pending
    std::uint64_t pending = count == 0 ? 0U : *out >> (8 - count);
    // A step stores 8 bytes from the pending byte on; with 64 pixels of
    // room, they all lie inside the row.
    constexpr int room_for_a_step = 64;
    while (end - cursor >= 32 && width - pixel >= room_for_a_step) {
        __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cursor));
        text = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(text, reverse), 0x4E);
        const __m256i digit =
            _mm256_cmpeq_epi8(_mm256_and_si256(text, _mm256_set1_epi8(static_cast<char>(0xFE))), _mm256_set1_epi8('0'));
        const __m256i one = _mm256_cmpeq_epi8(text, _mm256_set1_epi8('1'));
        const auto digits = static_cast<unsigned>(_mm256_movemask_epi8(digit));
        // Digits and spaces are the usual text; the other white space, TAB
        // to CR, is looked for only where something else is found. Compared
        // signed, the bytes from 0x80 up are negative and no white space.
        auto raster = digits | static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(text, _mm256_set1_epi8(' '))));
        if (raster != 0xFFFFFFFFU) {
            const __m256i control = _mm256_and_si256(_mm256_cmpgt_epi8(text, _mm256_set1_epi8('\t' - 1)),
                                                     _mm256_cmpgt_epi8(_mm256_set1_epi8('\r' + 1), text));
            raster |= static_cast<unsigned>(_mm256_movemask_epi8(control));
            if (raster != 0xFFFFFFFFU) break;
        }
        const auto n = static_cast<unsigned>(__builtin_popcount(digits));
        pending = pending << n | _pext_u32(static_cast<unsigned>(_mm256_movemask_epi8(one)), digits);
        count += n;
        // The whole bytes leave in one big-endian store; what it writes
        // past them is written over by the next.
        const std::uint64_t first_bit_highest = __builtin_bswap64((pending << 1) << (63 - count));
        std::memcpy(out, &first_bit_highest, sizeof first_bit_highest);
        out += count / 8;
        count %= 8;
        pixel += static_cast<int>(n);
        cursor += 32;
    }
    if (count > 0) *out = static_cast<unsigned char>(pending << (8 - count));
    _mm256_zeroupper();
    pack_plain_sse2(&cursor, end, packed, &pixel, width);
    *next = cursor;
    *x = pixel;
}

#endif

// Portable first, widest last; the probe for AVX2 runs once, here, as the
// program starts.
const platform_loop_form<pbm_unpack_function> unpack_forms[] = {
    {"portable", unpack_portable, true},
#ifdef PBMTOYZ_WIDE_SSE2
    {"sse2", unpack_sse2, true},
#endif
#ifdef PBMTOYZ_WIDE_AVX2
    {"avx2", unpack_avx2, platform_runs_avx2()},
#endif
};

const platform_loop_form<pbm_scan_plain_function> scan_plain_forms[] = {
    {"portable", scan_plain_portable, true},
#ifdef PBMTOYZ_WIDE_SSE2
    {"sse2", scan_plain_sse2, true},
#endif
};

// The AVX2 form gathers the digits' bits with BMI2's PEXT.
const platform_loop_form<pbm_pack_plain_function> pack_plain_forms[] = {
    {"portable", pack_plain_portable, true},
#ifdef PBMTOYZ_WIDE_SSE2
    {"sse2", pack_plain_sse2, true},
#endif
#ifdef PBMTOYZ_WIDE_AVX2
    {"avx2", pack_plain_avx2, platform_runs_avx2() && platform_runs_bmi2()},
#endif
};

pbm_unpack_function* const widest_unpack = platform_widest_form(unpack_forms);
pbm_scan_plain_function* const widest_scan_plain = platform_widest_form(scan_plain_forms);
pbm_pack_plain_function* const widest_pack_plain = platform_widest_form(pack_plain_forms);

}  // namespace

std::vector<platform_loop_form<pbm_unpack_function>> pbm_unpack_forms() {
    return {std::begin(unpack_forms), std::end(unpack_forms)};
}

std::vector<platform_loop_form<pbm_scan_plain_function>> pbm_scan_plain_forms() {
    return {std::begin(scan_plain_forms), std::end(scan_plain_forms)};
}

std::vector<platform_loop_form<pbm_pack_plain_function>> pbm_pack_plain_forms() {
    return {std::begin(pack_plain_forms), std::end(pack_plain_forms)};
}

void pbm_unpack(const unsigned char* bytes, int count, unsigned char* pixels) {
    widest_unpack(bytes, count, pixels);
}

int pbm_scan_plain(const unsigned char** next, const unsigned char* end, unsigned char* row, int room) {
    return widest_scan_plain(next, end, row, room);
}

void pbm_pack_plain(const unsigned char** next, const unsigned char* end, unsigned char* packed, int* x, int width) {
    widest_pack_plain(next, end, packed, x, width);
}
