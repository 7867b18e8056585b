// SPDX-License-Identifier: MIT
#include "platform.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// The C runtime's own parser of the command line, which also makes the
// argument vector of a wmain: the same rules as main's, in UTF-16.
// msvcrt.dll exports it; mingw-w64's headers do not declare it.
struct platform_startup_info {
    int new_mode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards,
                              platform_startup_info* startup);
#else
#include <fcntl.h>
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

std::string platform_error_text(int error) {
    char text[256];
    if (strerror_s(text, sizeof text, error) != 0) return "unknown error " + std::to_string(error);
    return text;
}

// In text mode Windows turns LF into CR LF on output, and on input CR LF
// into LF and 0x1A into the end of the file: images are bytes.
void platform_make_binary_the_default() {
    _fmode = _O_BINARY;
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
}

namespace {

// TEXT, in UTF-8, in the UTF-16 that Windows' own calls take. With
// MB_ERR_INVALID_CHARS, for names, empty when TEXT is not UTF-8; with 0, for
// what is only shown, each byte that is not shows as U+FFFD.
std::wstring wide_from_utf8(const char* text, DWORD flags = MB_ERR_INVALID_CHARS) {
    const int size = MultiByteToWideChar(CP_UTF8, flags, text, -1, nullptr, 0);
    if (size <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, flags, text, -1, &wide[0], size);
    wide.pop_back();  // the terminating null, which the string keeps anyway
    return wide;
}

std::string utf8_from_wide(const wchar_t* wide) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string name(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, &name[0], size, nullptr, nullptr);
    name.pop_back();
    return name;
}

// The console behind DESCRIPTOR, or null when it is a file, a pipe or
// another device. _isatty asks the C runtime's own record, so that a file
// costs no call to the system.
HANDLE console_of(int descriptor) {
    if (!_isatty(descriptor)) return nullptr;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Ctrl-Z, which ends typed input where it starts a line.
constexpr unsigned char end_of_typed_input = 0x1A;

// Where the typed input stands. A process has one console, however many
// descriptors read it (standard input, a file named CONIN$), so this is the
// process's.
struct typed_input {
    bool at_line_start = true;
    bool ended = false;
};
typed_input console_input;

// COUNT bytes just read from the console into BUFFER: the count up to the
// Ctrl-Z that starts a line, after which the input has ended. Further
// along a line Ctrl-Z is a byte like any other, which the decoders refuse.
// Windows' own ReadFile may have taken the Ctrl-Z already and read nothing.
long up_to_end_of_typed_input(const unsigned char* buffer, long count) {
    if (count == 0) console_input.ended = true;
    for (long i = 0; i < count; ++i) {
        if (console_input.at_line_start && buffer[i] == end_of_typed_input) {
            console_input.ended = true;
            return i;
        }
        console_input.at_line_start = buffer[i] == '\n';
    }
    return count;
}

}  // namespace

void platform_utf8_arguments(int* argc, char*** argv) {
    int count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    platform_startup_info startup = {0};
    if (__wgetmainargs(&count, &wide, &environment, 0, &startup) != 0 || wide == nullptr) return;
    static std::vector<std::string> arguments;
    static std::vector<char*> vector;
    arguments.clear();
    for (int i = 0; i < count; ++i) arguments.push_back(utf8_from_wide(wide[i]));
    vector.clear();
    for (std::string& argument : arguments) vector.push_back(&argument[0]);
    vector.push_back(nullptr);
    *argc = count;
    *argv = vector.data();
}

FILE* platform_open(const char* name, const char* mode) {
    const std::wstring wide_name = wide_from_utf8(name);
    if (wide_name.empty()) {
        errno = *name == '\0' ? ENOENT : EILSEQ;
        return nullptr;
    }
    return _wfopen(wide_name.c_str(), wide_from_utf8(mode).c_str());
}

bool platform_asks_for_help(const char* argument) { return std::strcmp(argument, "/?") == 0; }

void platform_write_line(FILE* stream, const char* text) {
    // A console shows characters: written as bytes, they would be taken in
    // the console's code page, which is seldom UTF-8.
    if (HANDLE console = console_of(_fileno(stream))) {
        const std::wstring line = wide_from_utf8(text, 0) + L'\n';
        DWORD written = 0;
        std::fflush(stream);
        if (WriteConsoleW(console, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return;
    }
    std::fprintf(stream, "%s\n", text);
}

// Windows has no non-blocking pipes for a parent to leave behind.
void platform_wait_readable(int) {}
void platform_wait_writable(int) {}

long platform_read(int descriptor, unsigned char* buffer, std::size_t size, int* error) {
    const bool typed = console_of(descriptor) != nullptr;
    if (typed && console_input.ended) return 0;
    // _read takes an unsigned int count; the buffers are far smaller.
    const int count = _read(descriptor, buffer, static_cast<unsigned>(size));
    if (count < 0) *error = errno;
    return typed && count >= 0 ? up_to_end_of_typed_input(buffer, count) : count;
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

bool platform_is_nonblocking(int) { return false; }

bool platform_is_directory(const char* name) {
    // GetFileAttributesW takes a path of any length where the program is
    // long-path aware (its manifest); _wstat64 stops at MAX_PATH.
    const DWORD attributes = GetFileAttributesW(wide_from_utf8(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

#else

namespace {

// glibc's strerror_r returns its text (the GNU form); others fill the
// buffer and return 0 (the POSIX form). Either way the text is the result.
[[maybe_unused]] std::string text_of(int result, const char* buffer, int error) {
    return result == 0 ? std::string(buffer) : "unknown error " + std::to_string(error);
}
[[maybe_unused]] std::string text_of(const char* result, const char*, int) { return result; }

}  // namespace

std::string platform_error_text(int error) {
    char buffer[256];
    return text_of(strerror_r(error, buffer, sizeof buffer), buffer, error);
}


void platform_wait_readable(int descriptor) {
    // Input arrives when it arrives: a slow pipe is converted as it comes.
    pollfd ready = {descriptor, POLLIN, 0};
    while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
    }
}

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

// POSIX hands main its arguments as the bytes they are, and takes any bytes
// as a file name.
void platform_utf8_arguments(int*, char***) {}

FILE* platform_open(const char* name, const char* mode) { return std::fopen(name, mode); }

bool platform_asks_for_help(const char*) { return false; }

void platform_write_line(FILE* stream, const char* text) { std::fprintf(stream, "%s\n", text); }

bool platform_is_nonblocking(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

bool platform_is_directory(const char* name) {
    struct stat status {};
    return stat(name, &status) == 0 && S_ISDIR(status.st_mode);
}

#endif
