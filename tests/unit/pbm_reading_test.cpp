// SPDX-License-Identifier: MIT
// The spellings of a PBM image that the reader accepts, read in-process a
// pixel at a time; what pbmtoyz says of those it refuses is in
// tests/programs/messages_test.py.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "pixel_operations.hpp"
#include "pm.hpp"
#include "test_support.hpp"

namespace {

struct image {
    int width = 0;
    int height = 0;
    int format = 0;
    std::string pixels;  // '0' and '1', row after row
};

// Reads the whole image that BYTES hold; a bad image throws fatal_report.
image read_pbm(const std::string& bytes) {
    catch_fatal_reports reports;
    FILE* stream = stream_holding(bytes);
    image result;
    try {
        pbm_readpbminit(stream, &result.width, &result.height, &result.format);
        std::string row(static_cast<size_t>(result.width), '\0');
        for (int y = 0; y < result.height; ++y) {
            pbm_readpbmrow(stream, reinterpret_cast<unsigned char*>(row.data()), result.width,
                           result.format);
            for (char pixel : row) result.pixels += static_cast<char>('0' + pixel);
        }
    } catch (...) {
        std::fclose(stream);
        throw;
    }
    pm_close(stream);
    return result;
}

struct accepted_case {
    const char* name;
    std::string input;
    int width;
    int height;
    std::string pixels;
};

void PrintTo(const accepted_case& c, std::ostream* out) { *out << c.name; }

class Accepted : public testing::TestWithParam<accepted_case> {};

TEST_P(Accepted, ReadsThePixels) {
    const accepted_case& c = GetParam();
    const image got = read_pbm(c.input);
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, c.height);
    EXPECT_EQ(got.pixels, c.pixels);
}

std::string long_plain_lines() {
    // 100 pixels a row, written with no separators and wrapped at 70 columns
    // regardless of the rows, as some editors do.
    const std::string pixels = random_pixels(100, 3, 7);
    std::string text = "P1\n100 3\n";
    for (size_t i = 0; i < pixels.size(); ++i) text += pixels.substr(i, 1) + ((i + 1) % 70 == 0 ? "\n" : "");
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, Accepted,
    testing::Values(
        accepted_case{"plain_spaced", "P1\n3 2\n1 0 1\n0 1 0\n", 3, 2, "101010"},
        accepted_case{"plain_without_separators", "P1\n3 2\n101010", 3, 2, "101010"},
        accepted_case{"plain_wrapped_at_70_columns", long_plain_lines(), 100, 3, random_pixels(100, 3, 7)},
        accepted_case{"every_white_space", "P1\t3\v2\f1\r0\n1 \t\v\f\r\n0 1 0", 3, 2, "101010"},
        accepted_case{"comment_touching_magic", "P1# made by hand\n3 2\n101010", 3, 2, "101010"},
        accepted_case{"comments_between_all_tokens", "P1\n#a\n3#b\n#c\n2#d\n101010", 3, 2, "101010"},
        accepted_case{"comment_ended_by_cr", "P1 #c\r3 2 101010", 3, 2, "101010"},
        accepted_case{"comment_before_plain_raster", "P1\n3 2\n# pixels\n101 010", 3, 2, "101010"},
        // In a plain raster a comment is white space wherever white space
        // may stand: between rows, after a row's digits, between digits.
        accepted_case{"comments_inside_plain_raster", "P1\n3 2\n1 0 1 # first row\n# between\n0#c\r1#\n0", 3, 2,
                      "101010"},
        accepted_case{"comment_at_crlf_line_ends", "P1\r\n3 2\r\n101# a\r\n010# b\r\n", 3, 2, "101010"},
        accepted_case{"comments_between_digits_and_at_the_end_of_lines", "P1 3 2\n1#c\n01\n0#1\r10", 3, 2, "101010"},
        accepted_case{"comment_ending_plain_raster", "P1 3 1\n101#", 3, 1, "101"},
        accepted_case{"leading_zeros", "P1\n003 0002\n101010", 3, 2, "101010"},
        accepted_case{"raw", "P4\n3 2\n\xA0\x40", 3, 2, "101010"},
        accepted_case{"raw_pad_bits_ignored", "P4\n3 2\n\xBF\x5F", 3, 2, "101010"},
        accepted_case{"raw_comment_after_height", "P4\n3 2#c\n\n\xA0\x40", 3, 2, "101010"},
        // Each comment after the one that ends the height, however many.
        accepted_case{"raw_comments_after_height", "P4\n3 2#a\n#b\n#c\n\n\xA0\x40", 3, 2, "101010"},
        accepted_case{"raw_cr_delimiter", "P4 3 2\r\xA0\x40", 3, 2, "101010"},
        // Exactly one white-space byte ends the header; the raster may begin
        // with bytes that look like white space or a comment.
        accepted_case{"raw_raster_starting_with_space", "P4\n8 1\n ", 8, 1, "00100000"},
        accepted_case{"raw_raster_starting_with_hash", "P4\n8 1\n#", 8, 1, "00100011"},
        accepted_case{"raw_two_bytes_a_row", "P4 16 1\n\x81\x7E", 16, 1, "1000000101111110"},
        accepted_case{"zero_width_raw", "P4\n0 3\n", 0, 3, ""},
        accepted_case{"zero_height_raw_without_delimiter", "P4 5 0", 5, 0, ""},
        accepted_case{"zero_size_plain", "P1 0 0", 0, 0, ""},
        accepted_case{"second_image_left_alone", "P1 1 1 1 P1 1 1 0", 1, 1, "1"},
        accepted_case{"trailing_garbage_left_alone", std::string("P4 8 1\n\x01\xFF\0zz", 12), 8, 1, "00000001"}),
    case_name());

TEST(Reader, FormatCodesTellPlainFromRaw) {
    EXPECT_EQ(read_pbm("P1 1 1 1").format, pbm_format_plain);
    EXPECT_EQ(read_pbm("P4 1 1\n\x80").format, pbm_format_raw);
}

// What follows the image goes back to a file that can seek, for whoever
// reads the same descriptor next.
TEST(Reader, LeavesTheOffsetOfASeekableFileRightAfterTheImage) {
    const struct {
        const char* name;
        std::string image;
    } cases[] = {
        {"raw", std::string("P4\n9 2\n\xFF\x80\x00\x00", 11)},
        {"plain", "P1\n2 2\n1 0\n0 1"},
        {"plain_ending_in_a_comment", "P1 1 1\n#c\n1"},
    };
    for (const auto& c : cases) {
        const std::string rest = "P1 1 1 0\n" + std::string(100000, 'x');  // more than one read ahead
        FILE* stream = stream_holding(c.image + rest);
        int width = 0;
        int height = 0;
        int format = 0;
        {
            catch_fatal_reports reports;
            pbm_readpbminit(stream, &width, &height, &format);
            std::string row(static_cast<size_t>(width), '\0');
            for (int y = 0; y < height; ++y)
                pbm_readpbmrow(stream, reinterpret_cast<unsigned char*>(row.data()), width, format);
        }
        const int descriptor = dup(fileno(stream));
        pm_close(stream);
        EXPECT_EQ(lseek(descriptor, 0, SEEK_CUR), static_cast<off_t>(c.image.size())) << c.name;
        close(descriptor);
    }
}

TEST(Reader, AllocatesRowsOfZeroWidth) {
    void* row = pm_allocrow(0, 1);
    EXPECT_NE(row, nullptr);
    pm_freerow(row);
}

}  // namespace
