// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "pm.hpp"
#include "pm_testing.hpp"
#include "byte_io.hpp"
#include "test_support.hpp"

namespace {

// Converts BYTES and returns the YZ bitmap; a report throws fatal_report.
// OUTPUT receives whatever was written before a failure.
std::string convert(const std::string& bytes, captured_output& output) {
    // Stays alive for the whole conversion, since the catch below relies on a fatal report
    // arriving as an exception.
    catch_fatal_reports reports;
    FILE* stream = stream_holding(bytes);
    try {
        pm_pbm_to_yz(stream);
    } catch (...) {
        // The stream is closed on this path too, and the same exception goes on to the caller, who
        // can still read what was written through its own OUTPUT.
        pm_close(stream);
        throw;
    }
    pm_close(stream);
    return output.bytes();
}

// For callers that need only a successful result: the capture is local, so a throw discards
// whatever had been written.
std::string convert(const std::string& bytes) {
    captured_output output;
    return convert(bytes, output);
}

// Breaks the line after every 70 digits, counted across the whole image and not per row. At width
// 200 the breaks in the first row follow digits 70 and 140, and the next falls after the tenth
// digit of row 2.
std::string plain_without_separators(int width, int height, const std::string& pixels) {
    std::string text = "P1\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    for (size_t i = 0; i < pixels.size(); ++i) text += pixels.substr(i, 1) + ((i + 1) % 70 == 0 ? "\n" : "");
    return text;
}

TEST(Conversion, EverySpellingOfAnImageGivesTheSameBytes) {
    // Zero, the largest width the header can hold, and widths on and beside multiples of 8, 16 and
    // 64, where the last byte of a row is just full, just short or just begun.
    const int widths[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 200, 4095};
    const int heights[] = {0, 1, 3};
    unsigned seed = 1;
    for (int width : widths) {
        for (int height : heights) {
            SCOPED_TRACE("width " + std::to_string(width) + ", height " + std::to_string(height));
            const std::string pixels = random_pixels(width, height, seed++);
            const std::string expected = expected_yz(width, height, pixels);
            // Checks the expected bytes themselves first: an 8-byte header, then whole bytes for
            // each row. Width 9 and height 3 give 8 + 3 * 2 = 14.
            ASSERT_EQ(expected.size(), 8U + static_cast<size_t>(height) * static_cast<size_t>((width + 7) / 8));
            EXPECT_EQ(convert(as_plain_pbm(width, height, pixels)), expected);
            EXPECT_EQ(convert(plain_without_separators(width, height, pixels)), expected);
            EXPECT_EQ(convert(as_raw_pbm(width, height, pixels)), expected);
            EXPECT_EQ(convert(as_raw_pbm(width, height, pixels, 0xFF)), expected) << "pad bits leaked";
        }
    }
}

// Large enough that the reader refills its buffer many times, part way
// through rows, digits and the SIMD steps.
TEST(Conversion, ImagesLargerThanTheReadBuffer) {
    const struct {
        int width;
        int height;
    } sizes[] = {{4095, 250}, {1001, 700}, {333, 2000}};
    unsigned seed = 100;
    for (const auto& size : sizes) {
        SCOPED_TRACE("width " + std::to_string(size.width) + ", height " + std::to_string(size.height));
        const std::string pixels = random_pixels(size.width, size.height, seed++);
        const std::string expected = expected_yz(size.width, size.height, pixels);
        // The raw spelling is the shortest, a bit a pixel against at least a byte, so once it
        // exceeds the buffer the plain ones do too. For 333 by 2000 its raster is 42 * 2000 =
        // 84000 bytes.
        ASSERT_GT(as_raw_pbm(size.width, size.height, pixels).size(), read_buffer::whole_capacity);
        EXPECT_EQ(convert(as_raw_pbm(size.width, size.height, pixels, 0x5A)), expected);
        EXPECT_EQ(convert(as_plain_pbm(size.width, size.height, pixels)), expected);
        EXPECT_EQ(convert(plain_without_separators(size.width, size.height, pixels)), expected);
    }
}

TEST(Conversion, OneByOne) {
    EXPECT_EQ(convert("P1 1 1 1"), std::string("yz ! !! \x80"));
    // The length is explicit because a string built from the literal alone would end before the
    // zero byte, which here is the raster.
    EXPECT_EQ(convert("P1 1 1 0"), std::string("yz ! !! \x00", 9));
}

TEST(Conversion, RefusesDimensionsTheHeaderCannotHold) {
    // Where both dimensions are too large, the width is the one reported.
    const struct {
        const char* input;
        const char* message;
    } cases[] = {
        {"P4 4096 1\n", "pbmtoyz: standard input: width 4096 exceeds 4095, the largest a YZ bitmap can hold"},
        {"P4 1 4096\n", "pbmtoyz: standard input: height 4096 exceeds 4095, the largest a YZ bitmap can hold"},
        {"P1 2147483647 2147483647\n",
         "pbmtoyz: standard input: width 2147483647 exceeds 4095, the largest a YZ bitmap can hold"},
    };
    for (const auto& c : cases) {
        captured_output output;
        try {
            convert(c.input, output);
            // Reached only when the conversion did not throw.
            ADD_FAILURE() << c.input << ": accepted";
        } catch (const fatal_report& report) {
            EXPECT_STREQ(report.what(), c.message);
        }
        EXPECT_EQ(output.bytes(), "") << c.input;
    }
    // The limit itself is accepted, and with no rows the output is the header alone.
    EXPECT_EQ(convert("P4 4095 0\n"), "yz__  ! ");
}

TEST(Conversion, HeaderErrorsWriteNothingAndRasterErrorsKeepEveryCompleteRow) {
    captured_output header_failure;
    EXPECT_THROW(convert("P1 3", header_failure), fatal_report);
    EXPECT_EQ(header_failure.bytes(), "");

    // On a failure in row N the output is the header and rows 1 to N - 1.
    const struct {
        // A row that fails part way leaves none of its bytes. In the wide case 23 bytes hold
        // eleven 2-byte rows and half of the twelfth, so 22 go out.
        const char* name;
        std::string input;
        std::string output;
    } cases[] = {
        {"plain, row 2 cut short", "P1 8 2\n11111111\n0", "yz ( \"! \xFF"},
        {"plain, bad digit in row 3", "P1 9 3\n111111111\n000000001\n12", std::string("yz ) #! \xFF\x80\x00\x80", 12)},
        {"raw, row 3 cut short", "P4\n8 3\n\xAA\xBB", "yz ( #! \xAA\xBB"},
        {"raw, wide rows", "P4\n16 40\n" + std::string(23, '\xFF'), "yz 0 H! " + std::string(22, '\xFF')},
    };
    for (const auto& c : cases) {
        captured_output output;
        EXPECT_THROW(convert(c.input, output), fatal_report) << c.name;
        EXPECT_EQ(output.bytes(), c.output) << c.name;
    }
}

}  // namespace
