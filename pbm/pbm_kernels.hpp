// The inner loops of row reading, each in a portable form and, on x86-64,
// wide forms that give the same pixels: SSE2, which every x86-64 processor
// has, and for raw rows AVX2, used where the processor has it. The tests
// hold every form to the same results.
#ifndef PBM_PBM_KERNELS_HPP
#define PBM_PBM_KERNELS_HPP

#if defined(__SSE2__) && !defined(PBM_PORTABLE_ONLY)
#define PBM_HAVE_SSE2 1
#endif
#if defined(PBM_HAVE_SSE2) && defined(__x86_64__) && defined(__GNUC__)
#define PBM_HAVE_AVX2 1
#endif

// PBM white space: space, TAB, LF, CR, VT, FF, whatever the locale.
inline bool pbm_is_white_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Expands COUNT raw bytes into 8 * COUNT pixels, most significant bit first.
void pbm_unpack_portable(const unsigned char* bytes, int count, unsigned char* pixels);

// Takes pixels from the plain raster text in [*next, end) into
// row[0 .. room), skipping white space, and advances *next past what it took.
// Returns the number of pixels stored. It stops when the row is full, at a
// byte that is neither a digit nor white space, or when too little text is
// left for its word-sized steps; the caller takes the rest a byte at a time.
int pbm_scan_plain_portable(const unsigned char** next, const unsigned char* end, unsigned char* row,
                            int room);

#ifdef PBM_HAVE_SSE2
void pbm_unpack_sse2(const unsigned char* bytes, int count, unsigned char* pixels);
int pbm_scan_plain_sse2(const unsigned char** next, const unsigned char* end, unsigned char* row, int room);
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Whether this processor runs AVX2 code; for every wide form that needs it.
bool pbm_avx2_usable();
#endif

#ifdef PBM_HAVE_AVX2
void pbm_unpack_avx2(const unsigned char* bytes, int count, unsigned char* pixels);
#endif

#endif
