// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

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

// What follows a message that names a kind of image Pillow makes a PBM of.
const std::string pillow_hint =
    "\nTo convert it, make a PBM of it first, for instance with Pillow:\n"
    "  python3 -c 'import sys, PIL.Image; PIL.Image.open(sys.argv[1]).convert(\"1\").save(sys.stdout.buffer, \"PPM\")' "
    "IMAGE | pbmtoyz";

struct rejected_case {
    const char* name;
    std::string input;
    std::string message;  // after "pbmtoyz: standard input: "
};

void PrintTo(const rejected_case& c, std::ostream* out) { *out << c.name; }

class Rejected : public testing::TestWithParam<rejected_case> {};

TEST_P(Rejected, ReportsWhatIsWrong) {
    const rejected_case& c = GetParam();
    try {
        read_pbm(c.input);
        FAIL() << "accepted";
    } catch (const fatal_report& report) {
        EXPECT_EQ(report.what(), "pbmtoyz: standard input: " + c.message);
        EXPECT_EQ(report.status, pm_exit_failure);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, Rejected,
    testing::Values(
        rejected_case{"empty", "", "not a PBM image: the file is empty"},
        rejected_case{"text", "hello", "not a PBM image: no P1 or P4 magic number at the start (found 'h', 'e')"},
        rejected_case{"lone_p", "P", "not a PBM image: no P1 or P4 magic number at the start (found 'P', end of file)"},
        rejected_case{"binary", "\x01\x80zz", "not a PBM image: no P1 or P4 magic number at the start (found byte 0x01, byte 0x80)"},
        rejected_case{"byte_order_mark", "\xEF\xBB\xBFP1 1 1 1", "not a PBM image: a UTF-8 byte-order mark precedes the magic number"},
        rejected_case{"png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR", "not a PBM image (it is a PNG image)" + pillow_hint},
        rejected_case{"gif", "GIF89a\x01\0\x01\0", "not a PBM image (it is a GIF image)" + pillow_hint},
        rejected_case{"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF", "not a PBM image (it is a JPEG image)" + pillow_hint},
        rejected_case{"tiff_little_endian", std::string("II*\0\x08\0\0\0", 8), "not a PBM image (it is a TIFF image)" + pillow_hint},
        rejected_case{"tiff_big_endian", std::string("MM\0*\0\0\0\x08", 8), "not a PBM image (it is a TIFF image)" + pillow_hint},
        rejected_case{"bmp", std::string("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0", 20),
                      "not a PBM image (it is a BMP image)" + pillow_hint},
        rejected_case{"bmp_core_header", std::string("BM\x1E\0\0\0\0\0\0\0\x1A\0\0\0\x0C\0\0\0", 18),
                      "not a PBM image (it is a BMP image)" + pillow_hint},
        // Only a whole signature names a kind: these merely begin like one.
        rejected_case{"bm_text", "BMW notes\n", "not a PBM image: no P1 or P4 magic number at the start (found 'B', 'M')"},
        rejected_case{"bmp_cut_short", std::string("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0\x28\0", 16),
                      "not a PBM image: no P1 or P4 magic number at the start (found 'B', 'M')"},
        rejected_case{"p5_word", "P5x", "not a PBM image: no P1 or P4 magic number at the start (found 'P', '5')"},
        rejected_case{"png_cut_short", "\x89PNG\r\n", "not a PBM image: no P1 or P4 magic number at the start (found byte 0x89, 'P')"},
        rejected_case{"yz_text", "yz is short for", "not a PBM image: no P1 or P4 magic number at the start (found 'y', 'z')"},
        rejected_case{"byte_order_mark_before_p5", "\xEF\xBB\xBFP5 1 1 255\n\0",
                      "not a PBM image: no P1 or P4 magic number at the start (found byte 0xEF, byte 0xBB)"},
        rejected_case{"byte_order_mark_before_text", "\xEF\xBB\xBFPNG",
                      "not a PBM image: no P1 or P4 magic number at the start (found byte 0xEF, byte 0xBB)"},
        rejected_case{"yz_bitmap", "yz ! !! \x80", "not a PBM image (it is a YZ bitmap: use yztopbm to read it)"},
        rejected_case{"plain_pgm", "P2 1 1 255 0", "not a PBM image (it is a PGM graymap, magic P2)" + pillow_hint},
        rejected_case{"plain_ppm", "P3 1 1 255 0 0 0", "not a PBM image (it is a PPM pixmap, magic P3)" + pillow_hint},
        rejected_case{"raw_pgm", "P5 1 1 255\n\x00", "not a PBM image (it is a PGM graymap, magic P5)" + pillow_hint},
        rejected_case{"raw_ppm", "P6 1 1 255\n\x00", "not a PBM image (it is a PPM pixmap, magic P6)" + pillow_hint},
        rejected_case{"pam", "P7\nWIDTH 1\n", "not a PBM image (it is a PAM image, magic P7)"},
        rejected_case{"magic_run_on", "P1x 1 1", "not a PBM image: 'x' follows the magic number"},
        rejected_case{"magic_alone", "P1", "premature end of file in the header: no width"},
        rejected_case{"no_width", "P1\n# only a comment\n", "premature end of file in the header: no width"},
        rejected_case{"no_height", "P1 3", "premature end of file in the header: no height"},
        rejected_case{"no_height_after_space", "P4 3 ", "premature end of file in the header: no height"},
        rejected_case{"negative_width", "P1 -3 2", "width is missing: found '-' where a decimal number should be"},
        rejected_case{"signed_height", "P1 3 +2", "height is missing: found '+' where a decimal number should be"},
        rejected_case{"hex_width", "P1 0x10 2", "width is not a decimal number: found 'x' after 0"},
        rejected_case{"width_2_to_the_31", "P1 2147483648 1", "width is too large: more than 2147483647"},
        rejected_case{"height_10_to_the_20", "P1 1 100000000000000000000", "height is too large: more than 2147483647"},
        rejected_case{"plain_short_raster", "P1 3 2\n1 0 1\n0 1", "premature end of file in row 2 of 2"},
        rejected_case{"plain_bad_digit", "P1 3 2\n1 0 2", "'2' in row 1 of 2 where 0 or 1 should be"},
        rejected_case{"plain_comment_swallows_the_rest", "P1 3 2\n101\n0#1 0", "premature end of file in row 2 of 2"},
        rejected_case{"plain_control_byte", "P1 2 1\n1\x01", "byte 0x01 in row 1 of 1 where 0 or 1 should be"},
        rejected_case{"raw_no_raster", "P4 8 1", "premature end of file in row 1 of 1"},
        rejected_case{"raw_short_raster", "P4 8 2\n\xFF", "premature end of file in row 2 of 2"},
        rejected_case{"raw_missing_last_partial_byte", "P4 9 1\n\xFF", "premature end of file in row 1 of 1"},
        rejected_case{"raw_comment_without_delimiter", "P4 8 1#c\nX", "found 'X' where white space should end the header"}),
    case_name());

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
