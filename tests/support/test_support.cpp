// SPDX-License-Identifier: MIT
#include "test_support.hpp"

#include <random>

#include "pm_testing.hpp"
#include "platform.hpp"

namespace {
// C++ has no zero-length array, so having no flags is expressed as one entry of null pointers.
constexpr pm_flag no_flags[] = {{nullptr, nullptr, nullptr}};

// Leaves the reporting code by unwinding instead of ending the process; fatal_report keeps its own
// copy of the message.
[[noreturn]] void throw_report(int status, const char* message) { throw fatal_report(status, message); }
}  // namespace

// The hook is global and the destructor sets it to null, not to the hook before it, so these
// objects must not be nested: the inner one's end would also end the outer one's catching.
catch_fatal_reports::catch_fatal_reports(const char* program) : program_{program, "pbmtoyz", "test", "", "", 1, "", no_flags} {
    pm_set_program(program_);
    pm_set_fatal_hook(throw_report);
}

catch_fatal_reports::~catch_fatal_reports() { pm_set_fatal_hook(nullptr); }

// The byte count comes from the string, so null bytes are kept. The rewind puts the reader at the
// first byte, and C requires such a repositioning between writing and reading. The caller closes
// the stream.
FILE* stream_holding(const std::string& bytes) {
    FILE* stream = platform_temporary_file();
    if (stream == nullptr) throw std::runtime_error("cannot make a temporary file");
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::rewind(stream);
    return stream;
}

captured_output::captured_output() : stream_(platform_temporary_file()) {
    if (stream_ == nullptr) throw std::runtime_error("cannot make a temporary file");
    pm_set_output(stream_);
}

captured_output::~captured_output() {
    // Detach the stream before closing it, so that later output cannot go to a closed file.
    pm_set_output(nullptr);
    std::fclose(stream_);
}

std::string captured_output::bytes() {
    std::fflush(stream_);
    // Writing leaves the position at the end, so it is also the size.
    const long size = std::ftell(stream_);
    std::string result(static_cast<size_t>(size), '\0');
    std::rewind(stream_);
    const size_t got = std::fread(result.data(), 1, result.size(), stream_);
    result.resize(got);
    // Back to the end, so that the next write appends and a later call again finds the full size.
    std::fseek(stream_, 0, SEEK_END);
    return result;
}

namespace {
// Packs each row from the most significant bit down and pads it to a whole byte with the bits of
// pad_fill at the same positions. Width 3 with pixels "101" gives 0xA0 for a fill of 0 and 0xBF
// for 0xFF.
std::string packed_rows(int width, int height, const std::string& pixels, unsigned char pad_fill) {
    const int row_bytes = (width + 7) / 8;
    std::string body;
    for (int y = 0; y < height; ++y) {
        for (int b = 0; b < row_bytes; ++b) {
            unsigned byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = b * 8 + bit;
                const bool black = x < width ? pixels[static_cast<size_t>(y * width + x)] == '1'
                                             : ((pad_fill >> (7 - bit)) & 1) != 0;
                if (black) byte |= 0x80U >> bit;
            }
            body += static_cast<char>(byte);
        }
    }
    return body;
}

// One base-64 digit as a character from space to '_'. The mask drops the higher digit: width 100
// gives '!' for 100 / 64 = 1 and 'D' for 100 & 63 = 36.
char header_digit(int value) { return static_cast<char>(' ' + (value & 63)); }
}  // namespace

std::string expected_yz(int width, int height, const std::string& pixels) {
    std::string header = "yz";
    header += header_digit(width / 64);
    header += header_digit(width);
    header += header_digit(height / 64);
    header += header_digit(height);
    header += "! ";
    return header + packed_rows(width, height, pixels, 0);
}

std::string as_plain_pbm(int width, int height, const std::string& pixels) {
    std::string text = "P1\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            text += pixels[static_cast<size_t>(y * width + x)];
            text += x + 1 < width ? " " : "";
        }
        text += "\n";
    }
    return text;
}

std::string as_raw_pbm(int width, int height, const std::string& pixels, unsigned char pad_fill) {
    return "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
           packed_rows(width, height, pixels, pad_fill);
}

std::string random_pixels(int width, int height, unsigned seed) {
    std::mt19937 generator(seed);
    std::string pixels(static_cast<size_t>(width) * static_cast<size_t>(height), '0');
    // The standard fixes the sequence of mt19937 but not that of its distributions, so taking the
    // low bit gives the same image for a seed on every platform.
    for (char& pixel : pixels) pixel = (generator() & 1) != 0 ? '1' : '0';
    return pixels;
}
