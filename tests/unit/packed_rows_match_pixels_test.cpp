// SPDX-License-Identifier: MIT
// The programs' conversion, whole rows (pm_pbm_to_yz), against the
// operations a pixel at a time (pbm_readpbmrow into yz_put_bit), and
// both against the images as the tests built them: byte for byte, on every
// width, pad pattern and plain layout, and with the same report where
// either fails.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pm.hpp"
#include "byte_io.hpp"
#include "pbm_plain_variants.hpp"
#include "test_support.hpp"
#include "pixel_operations.hpp"

namespace {

struct path_result {
    std::string output;
    std::string report;  // empty when the conversion succeeded
};

path_result convert_by(bool packed, const std::string& input) {
    catch_fatal_reports reports;
    captured_output output;
    FILE* stream = stream_holding(input);
    path_result result;
    try {
        if (packed) {
            pm_pbm_to_yz(stream);
        } else {
            int width = 0;
            int height = 0;
            int format = 0;
            pbm_readpbminit(stream, &width, &height, &format);
            yz_write_header(height, width);
            const int row_bytes = (width + 7) / 8;
            std::vector<unsigned char> row(static_cast<size_t>(width) + 1);
            for (int y = 0; y < height; ++y) {
                pbm_readpbmrow(stream, row.data(), width, format);
                for (int x = 0; x < width; ++x) yz_put_bit(row[static_cast<size_t>(x)]);
                for (int bit = width; bit < 8 * row_bytes; ++bit) yz_put_bit(0);
            }
            yz_finish();
        }
    } catch (const fatal_report& report) {
        result.report = report.what();
    }
    std::fclose(stream);
    result.output = output.bytes();
    return result;
}

void expect_same_on_both_paths(const std::string& input, const std::string& what) {
    const path_result bytes = convert_by(false, input);
    const path_result packed = convert_by(true, input);
    EXPECT_EQ(packed.report, bytes.report) << what;
    if (bytes.report.empty()) {
        EXPECT_EQ(packed.output, bytes.output) << what;
    } else {
        // After a failure whole packed rows have gone out, and a pixel at a
        // time all but the last byte of them: one is a prefix of the other.
        EXPECT_EQ(packed.output.substr(0, bytes.output.size()), bytes.output) << what;
    }
}

std::vector<int> widths_to_try() {
    std::vector<int> widths;
    for (int width = 0; width <= 70; ++width) widths.push_back(width);
    for (int width : {127, 128, 129, 1000, 4095}) widths.push_back(width);
    return widths;
}

// Enough rows that a wide image crosses the read buffer's end part way
// through rows, several times; a few rows otherwise.
int height_for(int input_bytes_per_row) {
    const int buffers = 3 * static_cast<int>(read_buffer::capacity) / (input_bytes_per_row > 0 ? input_bytes_per_row : 1);
    return input_bytes_per_row >= 100 ? buffers + 1 : 3;
}

std::string header(const char* magic, int width, int height) {
    return std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
}

// A raw image whose pad bits follow PAD: 0 all clear, 1 all set, 2 random.
std::string raw_image(int width, int height, int pad, std::mt19937& generator, std::string* pixels = nullptr) {
    const int row_bytes = (width + 7) / 8;
    const unsigned keep = 0xFF00U >> (width % 8);
    std::string text = header("P4", width, height);
    for (int y = 0; y < height; ++y) {
        for (int b = 0; b < row_bytes; ++b) {
            auto byte = static_cast<unsigned>(generator() & 0xFF);
            if (b == row_bytes - 1 && width % 8 != 0) {
                const unsigned pad_bits = pad == 0 ? 0U : pad == 1 ? 0xFFU : static_cast<unsigned>(generator() & 0xFF);
                byte = (byte & keep) | (pad_bits & ~keep & 0xFF);
            }
            text += static_cast<char>(byte);
            for (int bit = 0; pixels != nullptr && bit < 8 && 8 * b + bit < width; ++bit)
                *pixels += ((byte >> (7 - bit)) & 1) != 0 ? '1' : '0';
        }
    }
    return text;
}

// The plain layouts: how the digits of a row are spelt.
enum class layout { spaced, packed, wrapped_at_70, commented, crlf, mixed };

std::string plain_image(int width, int height, layout kind, std::mt19937& generator,
                        std::string* pixels = nullptr) {
    std::string text = header("P1", width, height);
    int column = 0;
    for (int y = 0; y < height; ++y) {
        if (kind == layout::commented) text += "# row " + std::to_string(y) + "\n";
        for (int x = 0; x < width; ++x) {
            text += (generator() & 1) != 0 ? '1' : '0';
            if (pixels != nullptr) *pixels += text.back();
            switch (kind) {
                case layout::spaced:
                    if (x + 1 < width) text += ' ';
                    break;
                case layout::wrapped_at_70:
                    if (++column % 70 == 0) text += '\n';
                    break;
                case layout::commented:
                    // Now and then a comment inside the row, ended by LF or CR.
                    if (generator() % 23 == 0) text += (generator() & 1) != 0 ? "#1 0 x\n" : "#\r";
                    break;
                case layout::mixed: {
                    static const char* const separators[] = {"", " ", "\t", "  ", "\n", "\v\f", "\r\n"};
                    text += separators[generator() % 7];
                    break;
                }
                default: break;
            }
        }
        if (kind == layout::crlf) {
            text += "\r\n";
        } else if (kind != layout::wrapped_at_70 && kind != layout::packed) {
            text += '\n';
        }
    }
    if (kind == layout::wrapped_at_70) text += '\n';
    return text;
}

TEST(PackedRows, RawMatchesPixelAtATime) {
    std::mt19937 generator(4);
    for (int width : widths_to_try()) {
        for (int pad : {0, 1, 2}) {
            const int height = height_for((width + 7) / 8);
            std::string pixels;
            const std::string image = raw_image(width, height, pad, generator, &pixels);
            const std::string what = "raw, width " + std::to_string(width) + ", pad " + std::to_string(pad);
            expect_same_on_both_paths(image, what);
            EXPECT_EQ(convert_by(true, image).output, expected_yz(width, height, pixels)) << what;
        }
    }
}

TEST(PackedRows, PlainMatchesPixelAtATimeInEveryLayout) {
    std::mt19937 generator(5);
    const layout layouts[] = {layout::spaced, layout::packed, layout::wrapped_at_70,
                              layout::commented, layout::crlf, layout::mixed};
    for (int width : widths_to_try()) {
        for (layout kind : layouts) {
            const int height = height_for(2 * width);
            std::string pixels;
            const std::string image = plain_image(width, height, kind, generator, &pixels);
            const std::string what =
                "plain layout " + std::to_string(static_cast<int>(kind)) + ", width " + std::to_string(width);
            expect_same_on_both_paths(image, what);
            EXPECT_EQ(convert_by(true, image).output, expected_yz(width, height, pixels)) << what;
        }
    }
}

// Rows that straddle the read buffer's end at every offset near it.
TEST(PackedRows, RowsAcrossTheReadBufferEnd) {
    std::mt19937 generator(6);
    for (int shift = 0; shift < 20; ++shift) {
        const std::string comment = "#" + std::string(static_cast<size_t>(shift), 'c') + "\n";
        std::string raw = raw_image(1000, 300, 2, generator);
        raw.insert(3, comment);
        expect_same_on_both_paths(raw, "raw, shift " + std::to_string(shift));
        std::string plain = plain_image(333, 120, layout::spaced, generator);
        plain.insert(3, comment);
        expect_same_on_both_paths(plain, "plain, shift " + std::to_string(shift));
    }
}

// A '#' anywhere in a plain raster starts a comment up to the next CR or LF.
TEST(PackedRows, CommentsAnywhereInAPlainRaster) {
    const struct {
        const char* input;
        int width;
        int height;
        const char* pixels;
    } cases[] = {
        {"P1 9 1\n1#x\n0 1#\r1 1 0 0#0000\n1 1", 9, 1, "101110011"},
        {"P1 8 2\n1111#1111\n1111\n#\n00000000\n", 8, 2, "1111111100000000"},
        {"P1 16 1 0101010101010101#", 16, 1, "0101010101010101"},
        {"P1 3 1\n#a\r\n#b\n1#c\r#d\n0#e\n#f\n1", 3, 1, "101"},
    };
    for (const auto& c : cases) {
        const path_result packed = convert_by(true, c.input);
        EXPECT_EQ(packed.report, "") << c.input;
        EXPECT_EQ(packed.output, expected_yz(c.width, c.height, c.pixels)) << c.input;
        expect_same_on_both_paths(c.input, c.input);
    }
}

// Both paths report the same fault at the same place, for every cut of an
// image and for bad bytes at every position.
TEST(PackedRows, FailsWherePixelAtATimeFails) {
    std::mt19937 generator(8);
    const std::string images[] = {raw_image(21, 3, 2, generator), plain_image(21, 3, layout::spaced, generator),
                                  plain_image(37, 2, layout::packed, generator)};
    for (const std::string& image : images) {
        for (size_t length = 0; length < image.size(); ++length)
            expect_same_on_both_paths(image.substr(0, length), "cut at " + std::to_string(length));
        if (image[1] != '1') continue;
        for (size_t at = 8; at < image.size(); ++at) {
            std::string bad = image;
            bad[at] = static_cast<char>("2x\x80\0"[at % 4]);
            expect_same_on_both_paths(bad, "bad byte at " + std::to_string(at));
        }
    }
}

}  // namespace
