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

bool platform_always_runs() { return true; }

bool platform_runs_avx2() { return PROCESSOR_HAS(AVX2, "avx2"); }

bool platform_runs_avx2_and_bmi2() { return PROCESSOR_HAS(AVX2, "avx2") && PROCESSOR_HAS(BMI2, "bmi2"); }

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

bool platform_write_should_retry(int error) { return error == EINTR; }

void platform_wait_writable(int) {}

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

bool platform_write_should_retry(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

void platform_wait_writable(int descriptor) {
    // A slow reader is waited for, as a blocking descriptor would wait.
    pollfd ready = {descriptor, POLLOUT, 0};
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
