// SPDX-License-Identifier: MIT
#include "fuzz_support.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdlib>

#include "pbm.hpp"
#include "pbm_testing.hpp"
#include "platform.hpp"

namespace {

constexpr pm_flag no_flags[] = {{nullptr, nullptr, nullptr}};

pm_program_info program_info = {"", "pbmtoyz", "fuzz", "", "", 1, "", no_flags};

[[noreturn]] void throw_run_ended(int status, const char*) { throw fuzz_run_ended{status}; }

}  // namespace

void fuzz_fail(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}

void fuzz_require_equal(const std::string& got, const std::string& want, const char* what) {
    if (got == want) return;
    size_t offset = 0;
    while (offset < got.size() && offset < want.size() && got[offset] == want[offset]) ++offset;
    std::fprintf(stderr, "fuzz target: %zu bytes where %zu are wanted, first different at offset %zu\n", got.size(),
                 want.size(), offset);
    fuzz_fail(what);
}

#if defined(__linux__)

FILE* fuzz_stream_holding(const std::uint8_t* data, size_t size) {
    // One memory file serves every input: the fuzzer runs many thousands a
    // second, and a file system's file would cost more than the conversion.
    static const int memory_file = memfd_create("fuzz-input", 0);
    if (memory_file < 0 || ftruncate(memory_file, 0) != 0) fuzz_fail("cannot make the input file");
    for (size_t written = 0; written < size;) {
        const ssize_t count = pwrite(memory_file, data + written, size - written, static_cast<off_t>(written));
        if (count <= 0) fuzz_fail("cannot write the input file");
        written += static_cast<size_t>(count);
    }
    if (lseek(memory_file, 0, SEEK_SET) != 0) fuzz_fail("cannot rewind the input file");
    FILE* stream = fdopen(dup(memory_file), "rb");
    if (stream == nullptr) fuzz_fail("cannot open the input file");
    return stream;
}

#else

// Elsewhere (the replay on Windows) a temporary file an input will do.
FILE* fuzz_stream_holding(const std::uint8_t* data, size_t size) {
    FILE* stream = platform_temporary_file();
    if (stream == nullptr || std::fwrite(data, 1, size, stream) != size || std::fseek(stream, 0, SEEK_SET) != 0)
        fuzz_fail("cannot make the input file");
    return stream;
}

#endif

void fuzz_begin_run(const char* program, FILE** output) {
    program_info.name = program;
    pm_set_program(program_info);
    pm_set_fatal_hook(throw_run_ended);
    // One file serves every run: each starts at its beginning, and what it
    // writes ends where the run leaves the file position.
    static FILE* const file = platform_temporary_file();
    if (file == nullptr) fuzz_fail("cannot open the output stream");
    std::rewind(file);
    *output = file;
    pm_set_output(file);
}

void fuzz_close_input(FILE* input) {
    // As the programs close it, giving back what was read ahead; after a
    // failure too, so that no stale read-ahead outlives its stream.
    pm_close(input);
}

std::string fuzz_end_run(FILE* output) {
    pm_set_output(nullptr);
    std::fflush(output);
    std::string bytes(static_cast<size_t>(std::ftell(output)), '\0');
    std::rewind(output);
    if (std::fread(bytes.data(), 1, bytes.size(), output) != bytes.size()) fuzz_fail("cannot read the output");
    return bytes;
}
