// Packing pixels into YZ body bytes, eight to a byte, the first pixel in the
// most significant bit, a 1 bit for the value 1 and a 0 bit for any other.
// A portable form and, on x86-64, wide forms that give the same bytes: SSE2,
// which every x86-64 processor has, and AVX2, used where the processor has
// it. The tests hold every form to one result.
#ifndef PBMTOYZ_YZ_PACK_HPP
#define PBMTOYZ_YZ_PACK_HPP

#if defined(__SSE2__) && !defined(YZ_PORTABLE_ONLY)
#define YZ_HAVE_SSE2 1
#endif
#if defined(YZ_HAVE_SSE2) && defined(__x86_64__) && defined(__GNUC__)
#define YZ_HAVE_AVX2 1
#endif

// Packs 8 * BYTES pixels into BYTES bytes.
void yz_pack_portable(const unsigned char* pixels, int bytes, unsigned char* packed);

#ifdef YZ_HAVE_SSE2
void yz_pack_sse2(const unsigned char* pixels, int bytes, unsigned char* packed);
#endif

#ifdef YZ_HAVE_AVX2
// Run it only where pbm_avx2_usable() (pbm_kernels.hpp) says so.
void yz_pack_avx2(const unsigned char* pixels, int bytes, unsigned char* packed);
#endif

#endif
