#include "yz_pack.hpp"

#ifdef YZ_HAVE_SSE2
#include <emmintrin.h>
#endif

void yz_pack_portable(const unsigned char* pixels, int bytes, unsigned char* packed) {
    for (int i = 0; i < bytes; ++i) {
        unsigned byte = 0;
        for (int k = 0; k < 8; ++k) byte |= static_cast<unsigned>(pixels[8 * i + k] == 1) << (7 - k);
        packed[i] = static_cast<unsigned char>(byte);
    }
}

#ifdef YZ_HAVE_SSE2

void yz_pack_sse2(const unsigned char* pixels, int bytes, unsigned char* packed) {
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
    yz_pack_portable(pixels + 8 * i, bytes - i, packed + i);
}

#endif
