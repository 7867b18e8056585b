// SPDX-License-Identifier: MIT
#include "yz_pack.hpp"

#include <iterator>

#include "platform.hpp"

#ifdef PBMTOYZ_WIDE_SSE2
#include <emmintrin.h>
#endif
#ifdef PBMTOYZ_WIDE_AVX2
#include <immintrin.h>
#endif

namespace {

void pack_portable(const unsigned char* pixels, int bytes, unsigned char* packed) {
    for (int i = 0; i < bytes; ++i) {
        unsigned byte = 0;
        for (int k = 0; k < 8; ++k) byte |= static_cast<unsigned>(pixels[8 * i + k] == 1) << (7 - k);
        packed[i] = static_cast<unsigned char>(byte);
    }
}

#ifdef PBMTOYZ_WIDE_SSE2

void pack_sse2(const unsigned char* pixels, int bytes, unsigned char* packed) {
    // Each black pixel gets the weight of its bit, 0x80 for the first of a
    // byte down to 0x01 for the eighth; the sum of the weights of each eight
    // pixels (psadbw against zero) is then the packed byte.
    const __m128i weights = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i zero = _mm_setzero_si128();
    auto packed_pair = [&](const unsigned char* sixteen) {
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
        // Two sums, in the low 16 bits of each 64-bit half.
        return _mm_sad_epu8(_mm_and_si128(_mm_cmpeq_epi8(values, ones), weights), zero);
    };
    int i = 0;
    for (; i + 8 <= bytes; i += 8) {
        const unsigned char* p = pixels + 8 * i;
        // Narrow the eight sums to bytes, keeping their order.
        const __m128i first = _mm_packs_epi32(packed_pair(p), packed_pair(p + 16));
        const __m128i second = _mm_packs_epi32(packed_pair(p + 32), packed_pair(p + 48));
        const __m128i sums = _mm_packs_epi32(first, second);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(packed + i), _mm_packus_epi16(sums, sums));
    }
    for (; i + 2 <= bytes; i += 2) {
        const __m128i sums = packed_pair(pixels + 8 * i);
        packed[i] = static_cast<unsigned char>(_mm_cvtsi128_si32(sums));
        packed[i + 1] = static_cast<unsigned char>(_mm_extract_epi16(sums, 4));
    }
    pack_portable(pixels + 8 * i, bytes - i, packed + i);
}

#endif

#ifdef PBMTOYZ_WIDE_AVX2

// The sums of the four bytes packed from 32 pixels, one in each 64-bit
// quarter, as in the SSE2 form.
__attribute__((target("avx2"))) __m256i four_sums(const unsigned char* thirty_two) {
    const __m256i weights = _mm256_set1_epi64x(0x0102040810204080LL);  // 0x80 in the first byte
    const __m256i values = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(thirty_two));
    return _mm256_sad_epu8(_mm256_and_si256(_mm256_cmpeq_epi8(values, _mm256_set1_epi8(1)), weights),
                           _mm256_setzero_si256());
}

__attribute__((target("avx2"))) void pack_avx2(const unsigned char* pixels, int bytes, unsigned char* packed) {
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const unsigned char* p = pixels + 8 * i;
        // Sums a0..a3 of the first 32 pixels, b0..b3 of the next, and so on;
        // packing works within each half, leaving a0 a1 b0 b1 c0 c1 d0 d1 in
        // the low half and a2 a3 b2 b3 c2 c3 d2 d3 in the high half.
        const __m256i ab = _mm256_packs_epi32(four_sums(p), four_sums(p + 32));
        const __m256i cd = _mm256_packs_epi32(four_sums(p + 64), four_sums(p + 96));
        const __m256i narrowed = _mm256_packs_epi32(ab, cd);
        const __m256i sums = _mm256_packus_epi16(narrowed, narrowed);
        const __m128i in_order = _mm_unpacklo_epi16(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(packed + i), in_order);
    }
    // Clean 256-bit state makes the SSE2 code that follows run at full speed.
    _mm256_zeroupper();
    pack_sse2(pixels + 8 * i, bytes - i, packed + i);
}

#endif

// Portable first, widest last; the probe for AVX2 runs once, here, as the
// program starts.
const platform_loop_form<yz_pack_function> pack_forms[] = {
    {"portable", pack_portable, true},
#ifdef PBMTOYZ_WIDE_SSE2
    {"sse2", pack_sse2, true},
#endif
#ifdef PBMTOYZ_WIDE_AVX2
    {"avx2", pack_avx2, platform_runs_avx2()},
#endif
};

yz_pack_function* const widest_pack = platform_widest_form(pack_forms);

}  // namespace

std::vector<platform_loop_form<yz_pack_function>> yz_pack_forms() { return {std::begin(pack_forms), std::end(pack_forms)}; }

void yz_pack(const unsigned char* pixels, int bytes, unsigned char* packed) { widest_pack(pixels, bytes, packed); }
