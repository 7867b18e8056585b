// SPDX-License-Identifier: MIT
#include "platform.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

// glibc's header spells its flags with C's _Bool, which clang's C++ does not
// take; clang builds (the fuzzers) ask the compiler's runtime instead.
#if defined(PBMTOYZ_WIDE_AVX2) && defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define PBMTOYZ_GLIBC_CPU_FEATURES 1
#endif

bool platform_runs_avx2() {
#if defined(PBMTOYZ_GLIBC_CPU_FEATURES)
    // glibc has probed the processor (and the system's support for its
    // registers) before main; asking it costs no CPUID of our own.
    static const bool runs = CPU_FEATURE_ACTIVE(AVX2);
    return runs;
#elif defined(PBMTOYZ_WIDE_AVX2)
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return runs;
#else
    return false;
#endif
}

bool platform_runs_bmi2() {
#if defined(PBMTOYZ_GLIBC_CPU_FEATURES)
    static const bool runs = CPU_FEATURE_ACTIVE(BMI2);
    return runs;
#elif defined(PBMTOYZ_WIDE_AVX2)
    static const bool runs = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("bmi2") != 0;
    }();
    return runs;
#else
    return false;
#endif
}

bool platform_read_should_retry(int error) { return error == EINTR || error == EAGAIN || error == EWOULDBLOCK; }

void platform_wait_readable(int descriptor) {
    // Input arrives when it arrives: a slow pipe is converted as it comes.
    pollfd ready = {descriptor, POLLIN, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

long platform_read(int descriptor, unsigned char* buffer, std::size_t size) {
    for (;;) {
        const auto count = static_cast<long>(read(descriptor, buffer, size));
        if (count >= 0 || !platform_read_should_retry(errno)) return count;
        if (errno != EINTR) platform_wait_readable(descriptor);
    }
}

void platform_unread(int descriptor, long count) {
    // A descriptor that cannot seek refuses with ESPIPE; nothing is lost.
    if (count > 0) (void)lseek(descriptor, -static_cast<off_t>(count), SEEK_CUR);
}
