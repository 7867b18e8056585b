// SPDX-License-Identifier: MIT
// What differs between the systems and processors the code runs on:
// Windows against POSIX, and which SIMD variants of the inner loops this
// build holds and this processor runs. Nothing else in the tree asks the compiler or
// the system which one it is on: the SIMD variant files alone test the
// PBMTOYZ_SIMD_* macros below.
#ifndef PBMTOYZ_PLATFORM_HPP
#define PBMTOYZ_PLATFORM_HPP

#include <cstddef>
#include <cstdio>
#include <string>

// The SIMD variants that this build holds. Every x86-64 processor has SSE2,
// so its variants run wherever they are built; the AVX2 variants are built
// beside them and chosen at run time. PBMTOYZ_PORTABLE_ONLY (the build
// option of the same name) leaves both out.
#if defined(__SSE2__) && !defined(PBMTOYZ_PORTABLE_ONLY)
#define PBMTOYZ_SIMD_SSE2 1
#if defined(__x86_64__) && defined(__GNUC__)
#define PBMTOYZ_SIMD_AVX2 1
#endif
#endif

// Switches standard input, output and error to binary mode, and makes
// binary the default for every file opened later, where the system
// distinguishes text from binary streams. A program's business, never a
// library's: the programs do it before main runs (program/pm.cpp). Where
// streams are bytes already it is nothing, and known to be at compile time,
// so that the programs run no code for it before main.
#if defined(_WIN32)
void platform_make_binary_the_default();
#else
constexpr void platform_make_binary_the_default() {}
#endif

// Whether the processor runs code built for these extensions. Each call asks
// the C library or the compiler's runtime, which probed the processor before
// main; nothing is cached here.
bool platform_always_runs();
bool platform_runs_avx2();
bool platform_runs_avx2_and_bmi2();

// Whether BMI2's PEXT is fast here. On AMD processors before family 0x19
// (Zen 3), and on Hygon's, which are Zen 1, it is microcoded and takes tens
// to hundreds of cycles, so a variant that leans on it runs slower there
// than the one before it, which does without. The vendor and the family
// come from CPUID, which glibc's tunables do not change.
bool platform_pext_is_fast();

// One variant of an inner loop: its name for tests and benchmarks, the
// function, the question whether this processor runs it, and the question
// whether it is fast here, where it runs: not slower than the one before it.
// The tests and the fuzzers hold every variant that runs to the same
// results, fast or not. platform_always_runs answers yes to either question.
template <class Function>
struct platform_variant {
    const char* name;
    Function* function;
    bool (*runs)();
    bool (*fast)();
};

// A family lists its variants from the portable one to the widest; this is
// the widest that the processor runs and that is fast here. It is asked when
// a context is made, never during static initialisation, so a caller's own
// static constructors may use the core.
template <class Function, std::size_t count>
Function* platform_choose_variant(const platform_variant<Function> (&variants)[count]) {
    Function* chosen = variants[0].function;
    for (const auto& variant : variants)
        if (variant.runs() && variant.fast()) chosen = variant.function;
    return chosen;
}

// Reads up to SIZE bytes from DESCRIPTOR once, as read(2) does: the count, 0
// at the end of the input, or -1 with *ERROR set to the system's error.
// From a Windows console, the input is what the console hands over, a line
// at a time, and ends where a line starts with Ctrl-Z, as Windows users
// end what they type.
long platform_read(int descriptor, unsigned char* buffer, std::size_t size, int* error);

// Writes up to SIZE bytes to DESCRIPTOR once, as write(2) does: the count,
// or -1 with *ERROR set.
long platform_write(int descriptor, const unsigned char* bytes, std::size_t size, int* error);

// Returns when a read of DESCRIPTOR, non-blocking and with nothing ready
// (EAGAIN), may be tried again.
void platform_wait_readable(int descriptor);

// The same for a write that failed with EAGAIN: a non-blocking descriptor
// that is full.
void platform_wait_writable(int descriptor);

// Writes COUNT bytes to STREAM, as fwrite does, without taking the stream's
// lock: a stream belongs to one context, used by one thread at a time.
// Returns the count written.
inline std::size_t platform_put_bytes(const unsigned char* bytes, std::size_t count, FILE* stream) {
#if defined(__GLIBC__)
    return fwrite_unlocked(bytes, 1, count, stream);
#else
    return std::fwrite(bytes, 1, count, stream);
#endif
}

// The system's text for the error number ERROR, as strerror gives it but
// safe to ask from several threads at once.
std::string platform_error_text(int error);

// The program's arguments, each in UTF-8, replacing what main was given.
// The Windows C runtime hands main its arguments in the ANSI code page,
// which holds few of the characters a file name may have (漢字.pbm arrives
// as ??.pbm), and may even map a character to a quote or a space that splits
// the arguments differently; they are taken again from the command line as
// Windows keeps it, in UTF-16. Elsewhere the arguments are bytes already and
// stay as they are. Call it first thing in main; the vector lives as long as
// the process.
void platform_utf8_arguments(int* argc, char*** argv);

// Opens the file NAME, in UTF-8, as std::fopen does.
FILE* platform_open(const char* name, const char* mode);

// Whether ARGUMENT asks for help in the system's own way, as --help does
// everywhere: /? on Windows, where no file name can hold a '?'. Elsewhere
// none does, since /? names a file there.
bool platform_asks_for_help(const char* argument);

// Writes TEXT, in UTF-8, and a line break to STREAM. On a Windows console the
// characters go out as characters, whatever the console's code page; to a
// file or a pipe, and on other systems, as the bytes they are.
void platform_write_line(FILE* stream, const char* text);

// Whether writes to DESCRIPTOR fail with EAGAIN when it is full rather than
// wait (O_NONBLOCK). Windows has no such descriptors.
bool platform_is_nonblocking(int descriptor);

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
