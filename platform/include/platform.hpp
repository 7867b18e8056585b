// SPDX-License-Identifier: MIT
// What differs between the platforms and processors the programs run on:
// Windows against POSIX, and the wide forms of the inner loops. Before main
// runs, every stream is in binary mode (platform.cpp).
// The reader, the writer and their inner loops ask here and carry no
// conditionals of their own; the kernel files alone test the macros below.
#ifndef PBMTOYZ_PLATFORM_HPP
#define PBMTOYZ_PLATFORM_HPP

#include <cstddef>
#include <cstdio>
#include <vector>

// The wide forms of the inner loops that this build contains. Every x86-64
// processor has SSE2, so its forms run wherever they are built; the AVX2
// forms are built beside them and chosen at run time. PBMTOYZ_PORTABLE_ONLY
// (the build option of the same name) leaves both out.
#if defined(__SSE2__) && !defined(PBMTOYZ_PORTABLE_ONLY)
#define PBMTOYZ_WIDE_SSE2 1
#if defined(__x86_64__) && defined(__GNUC__)
#define PBMTOYZ_WIDE_AVX2 1
#endif
#endif

// Whether this processor runs the AVX2 forms. The answer is found once per
// run, at the first call; a build without the AVX2 forms never asks.
bool platform_runs_avx2();

// Whether it has BMI2 (PEXT), which the AVX2 forms may also use; asked as
// platform_runs_avx2 is.
bool platform_runs_bmi2();

// One form of an inner loop. Each family of loops lists its forms, the
// portable one first and the widest last, and runs the widest that this
// processor runs; the tests hold every form to the same results.
template <class Function>
struct platform_loop_form {
    const char* name;
    Function* function;
    bool runs;  // false where this processor cannot run it
};

template <class Function, std::size_t count>
Function* platform_widest_form(const platform_loop_form<Function> (&forms)[count]) {
    Function* widest = nullptr;
    for (const auto& form : forms)
        if (form.runs) widest = form.function;
    return widest;
}

// Writes one byte to STREAM, as putc does, without taking the stream's lock:
// the programs have one thread.
inline void platform_put_byte(unsigned char byte, FILE* stream) {
#if defined(_WIN32)
    (void)_putc_nolock(byte, stream);
#else
    (void)putc_unlocked(byte, stream);
#endif
}

// Whether a write to STREAM has failed, as ferror says, without the lock.
inline bool platform_stream_failed(FILE* stream) {
#if defined(__GLIBC__)
    return ferror_unlocked(stream) != 0;
#else
    return std::ferror(stream) != 0;
#endif
}

// Writes COUNT bytes to STREAM, as fwrite does, without the lock.
inline void platform_put_bytes(const unsigned char* bytes, std::size_t count, FILE* stream) {
#if defined(__GLIBC__)
    (void)fwrite_unlocked(bytes, 1, count, stream);
#else
    (void)std::fwrite(bytes, 1, count, stream);
#endif
}

// Reads up to SIZE bytes from DESCRIPTOR, as read(2) does, but tries again
// when a signal interrupts the wait, and waits for input on a descriptor
// that another process left non-blocking. Returns the count, 0 at the end
// of the input, or -1 with errno set.
long platform_read(int descriptor, unsigned char* buffer, std::size_t size);

// Whether ERROR, from a failed read, only means "not now": a signal, or a
// non-blocking descriptor with nothing ready. After platform_wait_readable
// the read may be tried again.
bool platform_read_should_retry(int error);
void platform_wait_readable(int descriptor);

// Whether NAME names a directory. Opening one fails in different ways on
// different systems (Windows refuses with EACCES), so it is asked first.
bool platform_is_directory(const char* name);

// A new, empty file open for reading and writing in binary mode, removed
// when it is closed; null when none can be made. For tests: on Windows,
// tmpfile() makes its files in the root of the drive, under names unique
// only within one process.
FILE* platform_temporary_file();

// Moves the file offset under STREAM back to the stream's own position, over
// what its buffer read ahead, where the file can seek; elsewhere does
// nothing.
void platform_unread_stream(FILE* stream);

// Moves the file offset of DESCRIPTOR back by COUNT bytes, where the file
// can seek; elsewhere (a pipe, a terminal) does nothing.
void platform_unread(int descriptor, long count);

#endif
