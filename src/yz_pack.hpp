// Packing pixels into YZ body bytes, eight to a byte, the first pixel in the
// most significant bit, a 1 bit for the value 1 and a 0 bit for any other.
// A portable form and, where the compiler targets SSE2 (every x86-64
// processor), a wide form that gives the same bytes; the writer uses the
// wide form when it is compiled in, and the tests hold both to one result.
#ifndef PBMTOYZ_YZ_PACK_HPP
#define PBMTOYZ_YZ_PACK_HPP

#if defined(__SSE2__) && !defined(YZ_PORTABLE_ONLY)
#define YZ_HAVE_SSE2 1
#endif

// Packs 8 * BYTES pixels into BYTES bytes.
void yz_pack_portable(const unsigned char* pixels, int bytes, unsigned char* packed);

#ifdef YZ_HAVE_SSE2
void yz_pack_sse2(const unsigned char* pixels, int bytes, unsigned char* packed);
#endif

#endif
