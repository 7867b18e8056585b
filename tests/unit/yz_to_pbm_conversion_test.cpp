// SPDX-License-Identifier: MIT
// The inverse conversion, in-process.
#include <gtest/gtest.h>

#include <string>

#include "pm.hpp"
#include "test_support.hpp"

namespace {

// Converts BYTES and returns the PBM image; a report throws fatal_report.
// OUTPUT receives whatever was written before a failure.
std::string convert(const std::string& bytes, bool plain, captured_output& output) {
    catch_fatal_reports reports("yztopbm");
    FILE* stream = stream_holding(bytes);
    try {
        pm_yz_to_pbm(stream, plain);
    } catch (...) {
        // The handler closes the stream and rethrows, because a report thrown from the conversion
        // skips the close below.
        pm_close(stream);
        throw;
    }
    pm_close(stream);
    return output.bytes();
}

// Serves the cases that expect success: if the conversion throws, the captured output goes with
// this frame and the caller can't see partial bytes.
std::string convert(const std::string& bytes, bool plain) {
    captured_output output;
    return convert(bytes, plain, output);
}

// The digits of a plain image, whatever its line breaks.
std::string digits_of(const std::string& plain) {
    std::string digits;
    // The raster starts after the second line break. For "P1\n9 1\n" the breaks are at 2 and 6, so
    // it starts at 7.
    const size_t raster = plain.find('\n', plain.find('\n') + 1) + 1;
    for (size_t i = raster; i < plain.size(); ++i)
        if (plain[i] != '\n') digits += plain[i];
    return digits;
}

TEST(YzToPbm, RawAndPlainCarryEveryPixel) {
    // 7, 8 and 9 straddle a byte boundary; 70, 71 and 141 straddle the line limit of plain output,
    // the last two leaving one digit on a final line. 4095 is the largest width two base-64 digits
    // hold.
    const int widths[] = {0, 1, 7, 8, 9, 63, 70, 71, 141, 4095};
    const int heights[] = {0, 1, 3};
    unsigned seed = 1;
    for (int width : widths) {
        for (int height : heights) {
            SCOPED_TRACE("width " + std::to_string(width) + ", height " + std::to_string(height));
            const std::string pixels = random_pixels(width, height, seed++);
            const std::string yz = expected_yz(width, height, pixels);
            EXPECT_EQ(convert(yz, false), as_raw_pbm(width, height, pixels));
            const std::string plain = convert(yz, true);
            EXPECT_EQ(plain.substr(0, plain.find('\n', 3) + 1),
                      "P1\n" + std::to_string(width) + " " + std::to_string(height) + "\n");
            EXPECT_EQ(digits_of(plain), pixels);
        }
    }
}

TEST(YzToPbm, PadBitsOfTheInputAreCleared) {
    // The digits " )" give width 9 (0x29 - 0x20). The ninth pixel is the top bit of the second
    // byte, so its seven pad bits are cleared and 0xff becomes 0x80.
    EXPECT_EQ(convert(std::string("yz ) !! \xff\xff", 10), false), "P4\n9 1\n\xff\x80");
}

TEST(YzToPbm, ShortBodyFailsAfterTheCompleteRows) {
    // Declared outside the try block so that the bytes written before the throw can still be
    // compared afterwards.
    captured_output output;
    try {
        // Width 16 and height 3 need six body bytes, two a row. Three bytes complete row 1 and
        // half of row 2.
        convert(std::string("yz 0 #! ") + "\xff\xff\xff", false, output);
        ADD_FAILURE() << "accepted";
    } catch (const fatal_report& report) {
        EXPECT_STREQ(report.what(), "yztopbm: standard input: premature end of file in row 2 of 3");
        EXPECT_EQ(report.status, pm_exit_failure);
    }
    // The lone byte of row 2 must not appear: a row is written only once it has been read whole.
    EXPECT_EQ(output.bytes(), "P4\n16 3\n\xff\xff");
}

}  // namespace
