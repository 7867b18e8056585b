// Fuzz target: the whole conversion, in-process, on arbitrary bytes.
//
// The library ends a run by calling its fatal hook; here the hook throws, so
// one input's failure returns to the harness instead of ending the process.
// After a conversion that succeeded, the output must be exactly the header
// for the image's dimensions and one body of the size they call for.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pbm.hpp"
#include "pbm_to_yz.hpp"
#include "yz_writer.hpp"

namespace {

constexpr pm_flag no_flags[] = {{nullptr, nullptr, nullptr}};

struct run_ended {
    int status;
};

[[noreturn]] void throw_run_ended(int status, const char*) { throw run_ended{status}; }

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "pbm_to_yz_fuzzer: %s\n", what);
    std::abort();
}

// The reader wants a real descriptor, so each input goes into one memory file.
FILE* stream_holding(const std::uint8_t* data, size_t size) {
    static const int memory_file = memfd_create("fuzz-input", 0);
    if (memory_file < 0 || ftruncate(memory_file, 0) != 0) fail("cannot make the input file");
    for (size_t written = 0; written < size;) {
        const ssize_t count = pwrite(memory_file, data + written, size - written, static_cast<off_t>(written));
        if (count <= 0) fail("cannot write the input file");
        written += static_cast<size_t>(count);
    }
    if (lseek(memory_file, 0, SEEK_SET) != 0) fail("cannot rewind the input file");
    FILE* stream = fdopen(dup(memory_file), "rb");
    if (stream == nullptr) fail("cannot open the input file");
    return stream;
}

void check_output(const std::uint8_t* data, size_t size, const char* output, size_t length) {
    FILE* again = stream_holding(data, size);
    int width = 0;
    int height = 0;
    int format = 0;
    pbm_readpbminit(again, &width, &height, &format);
    std::fclose(again);

    const size_t expected_length =
        yz_header_size + static_cast<size_t>(height) * static_cast<size_t>((width + 7) / 8);
    if (length != expected_length) fail("output size is not 8 + height * ((width + 7) / 8)");
    const char header[yz_header_size] = {
        'y', 'z', static_cast<char>(' ' + (width >> 6)), static_cast<char>(' ' + (width & 63)),
        static_cast<char>(' ' + (height >> 6)), static_cast<char>(' ' + (height & 63)), '!', ' ',
    };
    if (std::memcmp(output, header, sizeof header) != 0) fail("header does not match the dimensions");
}

}  // namespace

extern const pm_program_info pm_program = {"pbmtoyz", "fuzz", "[pbmfile]", "", no_flags};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    pm_set_fatal_hook(throw_run_ended);
    char* output = nullptr;
    size_t length = 0;
    FILE* output_stream = open_memstream(&output, &length);
    if (output_stream == nullptr) fail("cannot open the output stream");
    yz_set_output(output_stream);

    FILE* input = stream_holding(data, size);
    bool converted = false;
    try {
        pbm_to_yz(input);  // closes the input
        converted = true;
    } catch (const run_ended& ended) {
        if (ended.status == 0) fail("a failure ended with status 0");
        std::fclose(input);
    }
    yz_set_output(nullptr);
    std::fclose(output_stream);
    if (converted) check_output(data, size, output, length);
    std::free(output);
    return 0;
}
