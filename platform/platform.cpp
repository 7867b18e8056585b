// SPDX-License-Identifier: MIT
#include "platform.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

// Whether the processor has FEATURE (glibc's name) or NAME (the compiler's).
// glibc has probed the processor, and the system's support for its
// registers, before main, and honours GLIBC_TUNABLES=glibc.cpu.hwcaps=...,
// which hides features from it for measurements. Its header spells its flags
// with C's _Bool, which clang's C++ does not take, so clang builds (the
// fuzzers) ask the compiler's runtime instead.
#if defined(PBMTOYZ_SIMD_AVX2) && defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define PROCESSOR_HAS(feature, name) CPU_FEATURE_ACTIVE(feature)
#elif defined(PBMTOYZ_SIMD_AVX2)
#define PROCESSOR_HAS(feature, name) (__builtin_cpu_init(), __builtin_cpu_supports(name) != 0)
#else
#define PROCESSOR_HAS(feature, name) false
#endif

#if defined(PBMTOYZ_SIMD_AVX2) && __has_include(<cpuid.h>)
#include <cpuid.h>
#define HAS_CPUID 1
#endif

bool platform_always_runs() { return true; }

bool platform_runs_avx2() { return PROCESSOR_HAS(AVX2, "avx2"); }

namespace {

// Whether PEXT is microcoded: AMD (and Hygon) before family 0x19. The family
// is CPUID's base family, plus its extended family where the base is 0xF.
bool pext_is_microcoded() {
#if defined(HAS_CPUID)
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return false;
    // The vendor string is spelt across EBX, EDX, ECX: "Auth" "enti" "cAMD".
    const bool amd = ebx == 0x68747541 && edx == 0x69746E65 && ecx == 0x444D4163;
    const bool hygon = ebx == 0x6F677948 && edx == 0x6E65476E && ecx == 0x656E6975;  // "HygonGenuine"
    if (!amd && !hygon) return false;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    const unsigned base_family = (eax >> 8) & 0xF;
    const unsigned family = base_family == 0xF ? base_family + ((eax >> 20) & 0xFF) : base_family;
    constexpr unsigned first_family_with_fast_pext = 0x19;
    return family < first_family_with_fast_pext;
#else
    return false;
#endif
}

}  // namespace

bool platform_runs_avx2_and_bmi2() { return PROCESSOR_HAS(AVX2, "avx2") && PROCESSOR_HAS(BMI2, "bmi2"); }

bool platform_pext_is_fast() { return !pext_is_microcoded(); }

#if defined(_WIN32)

namespace {

// In text mode Windows turns LF into CR LF on output, and on input CR LF
// into LF and 0x1A into the end of the file: images are bytes. Before main
// runs, the standard streams are switched to binary mode and binary becomes
// the default for every file opened later.
struct binary_mode_at_start_up {
    binary_mode_at_start_up() {
        _fmode = _O_BINARY;
        (void)_setmode(_fileno(stdin), _O_BINARY);
        (void)_setmode(_fileno(stdout), _O_BINARY);
        (void)_setmode(_fileno(stderr), _O_BINARY);
    }
};
const binary_mode_at_start_up binary_mode;

}  // namespace

bool platform_read_should_retry(int error) { return error == EINTR; }

// Windows has no non-blocking pipes for a parent to leave behind.
void platform_wait_readable(int) {}

long platform_read(int descriptor, unsigned char* buffer, std::size_t size, int* error) {
    // _read takes an unsigned int count; the buffers are far smaller.
    const int count = _read(descriptor, buffer, static_cast<unsigned>(size));
    if (count < 0) *error = errno;
    return count;
}

long platform_write(int descriptor, const unsigned char* bytes, std::size_t size, int* error) {
    const int count = _write(descriptor, bytes, static_cast<unsigned>(size));
    if (count < 0) *error = errno;
    return count;
}

void platform_unread(int descriptor, long count) {
    if (count > 0) (void)_lseeki64(descriptor, -static_cast<long long>(count), SEEK_CUR);
}

FILE* platform_temporary_file() {
    wchar_t directory[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, directory) == 0 || GetTempFileNameW(directory, L"pyz", 0, path) == 0)
        return nullptr;
    const int descriptor = _wopen(path, _O_RDWR | _O_BINARY | _O_TRUNC | _O_TEMPORARY);
    if (descriptor < 0) return nullptr;
    FILE* file = _fdopen(descriptor, "w+b");
    if (file == nullptr) _close(descriptor);
    return file;
}

void platform_unread_stream(FILE* stream) {
    // msvcrt's fflush drops an input buffer without moving the file offset;
    // setting the stream's position again moves it.
    fpos_t position;
    if (std::fgetpos(stream, &position) == 0) (void)std::fsetpos(stream, &position);
}

bool platform_is_directory(const char* name) {
    struct _stat64 status {};
    return _stat64(name, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR;
}

#else

// POSIX streams carry bytes untranslated: binary mode needs nothing.

bool platform_read_should_retry(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

void platform_wait_readable(int descriptor) {
    // Input arrives when it arrives: a slow pipe is converted as it comes.
    pollfd ready = {descriptor, POLLIN, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

long platform_read(int descriptor, unsigned char* buffer, std::size_t size, int* error) {
    const auto count = static_cast<long>(read(descriptor, buffer, size));
    if (count < 0) *error = errno;
    return count;
}

long platform_write(int descriptor, const unsigned char* bytes, std::size_t size, int* error) {
    const auto count = static_cast<long>(write(descriptor, bytes, size));
    if (count < 0) *error = errno;
    return count;
}

void platform_unread(int descriptor, long count) {
    // A descriptor that cannot seek refuses with ESPIPE; nothing is lost.
    if (count > 0) (void)lseek(descriptor, -static_cast<off_t>(count), SEEK_CUR);
}

void platform_unread_stream(FILE* stream) {
    // POSIX has fflush of an input stream set the file offset to the
    // stream's position; from a pipe it fails and changes nothing.
    (void)std::fflush(stream);
}

FILE* platform_temporary_file() { return std::tmpfile(); }

bool platform_is_directory(const char* name) {
    struct stat status {};
    return stat(name, &status) == 0 && S_ISDIR(status.st_mode);
}

#endif
