// SPDX-License-Identifier: MIT
// Every variant of the plain-row packer that this processor runs, fast here
// or not, against a byte at a time.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pbm_plain_variants.hpp"

namespace {

bool is_plain_raster_byte(char c) { return std::string("01 \t\n\r\v\f").find(c) != std::string::npos; }

// Each variant of the plain-row packer: what it took is digits and white space,
// its digits are the bits it packed after those already in place, and it
// stops only where a byte-at-a-time step is needed.
TEST(PackPlainVariants, PackWhatTheyTake) {
    std::mt19937 generator(9);
    static const char* const pieces[] = {"0", "1", "0 ", "1 ", "01101001", "0 1 1 0 1 0 0 1 ", "\n", "\t",
                                         "\r\n", "  ", "0101010101010101", "0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 ",
                                         "01100101110101101001011010010110100101101"};
    static const char stoppers[] = {'#', '2', 'x', '\0', '/', '\x80'};
    for (const auto& variant : pbm_pack_plain_variants()) {
        if (!variant.runs()) continue;
        for (int trial = 0; trial < 20000; ++trial) {
            std::string text;
            const size_t length = generator() % 400;
            while (text.size() < length) {
                if (generator() % 96 == 0) {
                    text += stoppers[generator() % sizeof stoppers];
                } else {
                    text += pieces[generator() % (sizeof pieces / sizeof *pieces)];
                }
            }
            const int width = static_cast<int>(generator() % 300);
            const int start = width == 0 ? 0 : static_cast<int>(generator() % static_cast<unsigned>(width));
            // The bits before START are in place; what follows is anything.
            std::vector<unsigned char> packed(static_cast<size_t>((width + 7) / 8) + 1);
            for (unsigned char& byte : packed) byte = static_cast<unsigned char>(generator());
            packed.back() = 0xA5;  // a guard past the row
            std::vector<unsigned char> expected = packed;
            const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
            const unsigned char* next = begin;
            int x = start;
            variant.function(&next, begin + text.size(), packed.data(), &x, width);
            SCOPED_TRACE(std::string(variant.name) + " on \"" + text + "\", width " + std::to_string(width) +
                         " from " + std::to_string(start));
            ASSERT_GE(x, start);
            ASSERT_LE(x, width);
            ASSERT_EQ(packed.back(), 0xA5) << "wrote past the row";
            const std::string took = text.substr(0, static_cast<size_t>(next - begin));
            int p = start;
            for (char c : took) {
                ASSERT_TRUE(is_plain_raster_byte(c)) << "took " << static_cast<int>(c);
                if (c != '0' && c != '1') continue;
                const auto bit = static_cast<unsigned char>((c - '0') << (7 - p % 8));
                expected[p / 8] = static_cast<unsigned char>((expected[p / 8] & (0xFF00U >> (p % 8))) | bit);
                ++p;
            }
            ASSERT_EQ(p, x) << "pixels counted";
            if (x % 8 != 0) expected[x / 8] &= static_cast<unsigned char>(0xFF00U >> (x % 8));
            const size_t settled = static_cast<size_t>((x + 7) / 8);
            ASSERT_EQ(std::vector<unsigned char>(packed.begin(), packed.begin() + settled),
                      std::vector<unsigned char>(expected.begin(), expected.begin() + settled));
            const bool row_full = x == width;
            const bool text_short = text.size() - took.size() < 8;
            const bool at_other_byte = !text_short && !is_plain_raster_byte(text[took.size()]);
            ASSERT_TRUE(row_full || text_short || at_other_byte) << "stopped at " << (next - begin);
        }
    }
}

// A row's text in one layout: DIGITS with what follows each.
struct row_layout {
    const char* name;
    std::string (*text)(const std::string& digits);
};

std::string joined(const std::string& digits, int line, const char* between, const char* line_end) {
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        text += digits[i];
        text += (i + 1) % static_cast<size_t>(line) == 0 ? line_end : between;
    }
    return text;
}

const row_layout row_layouts[] = {
    {"spaced", [](const std::string& d) { return joined(d, 1 << 20, " ", " ") + "\n"; }},
    {"spaced, CR LF every 35", [](const std::string& d) { return joined(d, 35, " ", "\r\n"); }},
    {"lines of 70", [](const std::string& d) { return joined(d, 70, "", "\n"); }},
    {"lines of 31", [](const std::string& d) { return joined(d, 31, "", "\n"); }},
    {"tab, VT and FF", [](const std::string& d) { return joined(d, 3, "\t", "\v\f"); }},
    {"spaced, a comment every 40",
     [](const std::string& d) { return joined(d, 40, " ", "# 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1\n"); }},
};

// Whole rows of every width up to past two 64-pixel steps, in each layout,
// read as the decoder reads them: the variant, then a byte at a time where
// it stops. What follows the row is the next row's text, or nothing, so that
// the row ends at the end of the buffer too. Each variant must pack the row's
// digits, take none of the next row's, and write nothing past the row.
TEST(PackPlainVariants, PackWholeRowsOfEveryWidthAndLayout) {
    std::mt19937 generator(11);
    for (const auto& variant : pbm_pack_plain_variants()) {
        if (!variant.runs()) continue;
        for (const row_layout& layout : row_layouts) {
            for (int width = 0; width <= 130; ++width) {
                std::string digits;
                for (int x = 0; x < width; ++x) digits += static_cast<char>('0' + generator() % 2);
                std::vector<unsigned char> expected(static_cast<size_t>((width + 7) / 8));
                for (int x = 0; x < width; ++x)
                    if (digits[static_cast<size_t>(x)] == '1')
                        expected[static_cast<size_t>(x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
                const std::string row = layout.text(digits);
                for (const std::string& after : {std::string(), layout.text(std::string(200, '1'))}) {
                    SCOPED_TRACE(std::string(variant.name) + ", " + layout.name + ", width " +
                                 std::to_string(width) + (after.empty() ? ", at the end" : ", a row after"));
                    const std::string text = row + after;
                    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
                    const unsigned char* const end = begin + text.size();
                    std::vector<unsigned char> packed(expected.size() + 1, 0xFF);
                    packed.back() = 0xA5;  // a guard past the row
                    const unsigned char* next = begin;
                    int x = 0;
                    while (x < width) {
                        variant.function(&next, end, packed.data(), &x, width);
                        ASSERT_LE(x, width);
                        if (x == width) break;
                        ASSERT_LT(next, end) << "ran out of text at pixel " << x;
                        const unsigned char c = *next++;
                        if (c == '#') {
                            while (next < end && *next != '\n') ++next;
                        } else if (c == '0' || c == '1') {
                            const auto bit = static_cast<unsigned char>((c - '0') << (7 - x % 8));
                            auto& byte = packed[static_cast<size_t>(x / 8)];
                            byte = static_cast<unsigned char>(x % 8 == 0 ? bit : byte | bit);
                            ++x;
                        } else {
                            ASSERT_TRUE(is_plain_raster_byte(static_cast<char>(c))) << "stopped at " << int{c};
                        }
                    }
                    ASSERT_EQ(packed.back(), 0xA5) << "wrote past the row";
                    packed.pop_back();
                    ASSERT_EQ(packed, expected);
                    ASSERT_LE(static_cast<size_t>(next - begin), row.size()) << "took the next row's digits";
                }
            }
        }
    }
}

}  // namespace
