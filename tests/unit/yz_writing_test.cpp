// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixel_operations.hpp"
#include "test_support.hpp"

namespace {

struct writer_case {
    const char* name;
    int width;
    int height;
    std::vector<unsigned char> bits;  // every yz_put_bit, pad bits included
    std::string before_finish;        // what the output holds before yz_finish
    std::string after_finish;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// writer_case; failures then show the case's name.
void PrintTo(const writer_case& c, std::ostream* out) { *out << c.name; }

// DIGITS is four characters, two for the width and then two for the height, each worth its code
// minus 0x20, high digit first. Width 200 is 3 * 64 + 8, hence "#(".
std::string header(const char* digits) { return std::string("yz") + digits + "! "; }

class WriterCase : public testing::TestWithParam<writer_case> {};

TEST_P(WriterCase, WritesExactBytes) {
    const writer_case& c = GetParam();
    captured_output output;
    // The height comes first here, while the struct and the header bytes put the width first.
    yz_write_header(c.height, c.width);
    for (unsigned char bit : c.bits) yz_put_bit(bit);
    EXPECT_EQ(output.bytes(), c.before_finish);
    yz_finish();
    EXPECT_EQ(output.bytes(), c.after_finish);
}

// A row of one pixel still fills a byte, and the test supplies the seven pad bits itself.
const std::vector<unsigned char> black_pixel_and_pad = {1, 0, 0, 0, 0, 0, 0, 0};

// Zero bytes are built with std::string(1, '\0'), since appending the literal "\0" would add
// nothing. In the last case the bits count as 00100101, which is 0x25.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriterCase,
    testing::Values(
        writer_case{"width_200_height_100", 200, 100, {}, "\x79\x7A\x23\x28\x21\x44\x21\x20", "\x79\x7A\x23\x28\x21\x44\x21\x20"},
        writer_case{"one_black_pixel", 1, 1, black_pixel_and_pad, header(" ! !"), header(" ! !") + "\x80"},
        writer_case{"one_white_pixel", 1, 1, {0, 0, 0, 0, 0, 0, 0, 0}, header(" ! !"), header(" ! !") + std::string(1, '\0')},
        writer_case{"width_63_height_64", 63, 64, {}, header(" _! "), header(" _! ")},
        writer_case{"largest_dimensions", 4095, 4095, {}, header("____"), header("____")},
        writer_case{"zero_width", 0, 5, {}, header("  \x20\x25"), header("  \x20\x25")},
        writer_case{"zero_height", 7, 0, {}, header(" '  "), header(" '  ")},
        // A full byte waits for the next bit or for the finish.
        writer_case{"full_byte_stays_pending", 8, 1, {1, 0, 1, 1, 0, 0, 0, 1}, header(" ( !"), header(" ( !") + "\xB1"},
        writer_case{"ninth_bit_sends_the_byte", 16, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1}, header(" 0 !") + "\xFF", header(" 0 !") + "\xFF\x80"},
        // Only the value 1 is black.
        writer_case{"values_other_than_one_are_white", 8, 1, {2, 255, 1, 0x81, 0, 1, 3, 1}, header(" ( !"), header(" ( !") + "\x25"}),
    case_name());

// Eight bits leave a full byte pending. The first finish sends it and leaves nothing for the
// second.
TEST(Writer, SecondFinishWritesNothing) {
    captured_output output;
    yz_write_header(1, 8);
    for (int i = 0; i < 8; ++i) yz_put_bit(1);
    yz_finish();
    yz_finish();
    EXPECT_EQ(output.bytes(), header(" ( !") + "\xFF");
}

// If the 1 survived the second header, the last byte would be 0x80 instead of zero.
TEST(Writer, HeaderResetsAHalfFilledByte) {
    captured_output output;
    yz_write_header(1, 8);
    yz_put_bit(1);
    yz_write_header(1, 8);
    yz_put_bit(0);
    yz_finish();
    EXPECT_EQ(output.bytes(), header(" ( !") + header(" ( !") + std::string(1, '\0'));
}

// Packed rows go out whole, after a full byte still pending from single bits.
TEST(Writer, PackedRowsKeepTheByteOrder) {
    captured_output output;
    yz_write_header(3, 16);
    const unsigned char row[] = {0x12, 0x34};
    yz_put_row_packed(row, 2);
    // Checked before any finish: packed bytes reach the output at once, unlike a full byte made of
    // single bits.
    EXPECT_EQ(output.bytes(), header(" 0 #") + "\x12\x34");
    // The ninth bit sends 0xFF, and the zero byte stays pending until the next packed row pushes
    // it out ahead of itself.
    for (int i = 0; i < 16; ++i) yz_put_bit(i < 8 ? 1 : 0);
    yz_put_row_packed(row, 2);
    // A row of no bytes must add nothing.
    yz_put_row_packed(row, 0);
    EXPECT_EQ(output.bytes(), header(" 0 #") + "\x12\x34\xFF" + std::string(1, '\0') + "\x12\x34");
    // Nothing is pending after a packed row, so the output stays the same.
    yz_finish();
    EXPECT_EQ(output.bytes(), header(" 0 #") + "\x12\x34\xFF" + std::string(1, '\0') + "\x12\x34");
}

}  // namespace
