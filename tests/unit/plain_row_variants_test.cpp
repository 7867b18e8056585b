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

}  // namespace
