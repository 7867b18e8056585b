// SPDX-License-Identifier: MIT
// The batched and wide paths against the one-at-a-time paths they replace.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pbm_testing.hpp"
#include "test_support.hpp"
#include "yz_testing.hpp"
#include "yz_writer.hpp"

namespace {

using bytes = std::vector<unsigned char>;

// Pixel values as a reader might hand them over, with values other than 0
// and 1 mixed in: only 1 is black.
bytes random_pixel_values(size_t count, std::mt19937& generator) {
    // 255, 0x81 and 0x11 have their lowest bit set while 2 and 0xFE do not, so a path that tests
    // for nonzero, or for the low bit alone, gives a different bitmap from one that compares with
    // 1.
    const unsigned char values[] = {0, 1, 0, 1, 0, 1, 2, 255, 0x81, 0xFE, 0x11};
    bytes pixels(count);
    for (unsigned char& pixel : pixels) pixel = values[generator() % sizeof values];
    return pixels;
}

// Lengths up to 70 cover every tail of 0 to 7 pixels after several whole bytes. The long ones
// surround the writer's chunk of (4095 + 7) / 8 = 512 bytes, or 4096 pixels: 5000 pixels from a
// byte boundary are 625 bytes, packed as 512 and then 113.
std::vector<int> lengths_to_try() {
    std::vector<int> lengths;
    for (int length = 0; length <= 70; ++length) lengths.push_back(length);
    for (int length : {127, 128, 129, 1000, 4095, 4096, 4103, 5000}) lengths.push_back(length);
    return lengths;
}

// The offset decides how many single bits the batched call must add before it reaches a byte
// boundary: after 3 bits it adds 5, then packs whole bytes, then adds the rest singly.
TEST(BatchedWriter, MatchesOneBitAtATimeAtEveryOffset) {
    std::mt19937 generator(2024);
    for (int length : lengths_to_try()) {
        for (int offset = 0; offset < 8; ++offset) {
            SCOPED_TRACE("length " + std::to_string(length) + ", offset " + std::to_string(offset));
            // Drawn outside the loop over the two ways, so that both are given the same pixels.
            const bytes before = random_pixel_values(static_cast<size_t>(offset), generator);
            const bytes pixels = random_pixel_values(static_cast<size_t>(length), generator);
            const bytes after = random_pixel_values(generator() % 12, generator);
            std::string expected[2];
            std::string got[2];
            for (bool batched : {false, true}) {
                captured_output output;
                // Resets the packer, so no bits carry over from the pass before. The 1 x 1 size
                // does not limit the bits that follow, as the writer does not count rows.
                yz_write_header(1, 1);
                for (unsigned char pixel : before) yz_put_bit(pixel);
                if (batched) {
                    yz_put_pixels(pixels.data(), length);
                } else {
                    for (unsigned char pixel : pixels) yz_put_bit(pixel);
                }
                // Up to 11 further bits show that the batched call left the pending byte and bit
                // position fit to continue from.
                for (unsigned char pixel : after) yz_put_bit(pixel);
                (batched ? got : expected)[0] = output.bytes();
                yz_finish();
                (batched ? got : expected)[1] = output.bytes();
            }
            // Compared before the finish too, because a full last byte has to stay pending: 8
            // pixels at offset 0 with nothing after them leave just the 8 header bytes written.
            EXPECT_EQ(got[0], expected[0]) << "before yz_finish";
            EXPECT_EQ(got[1], expected[1]) << "after yz_finish";
        }
    }
}

// The reference for the pack forms. The pixel count must be a multiple of 8, or the last pixels
// would index past the result. Pixel 9, for example, sets 0x80 >> 1 = 0x40 in byte 1.
bytes packed_one_bit_at_a_time(const bytes& pixels) {
    bytes packed(pixels.size() / 8);
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] == 1) packed[i / 8] = static_cast<unsigned char>(packed[i / 8] | 0x80U >> (i % 8));
    return packed;
}

TEST(PackForms, MatchTheDefinition) {
    std::mt19937 generator(7);
    for (const auto& form : yz_pack_forms()) {
        if (!form.runs) continue;
        // Consecutive counts reach each mix of step sizes: the SSE2 form takes 11 bytes as 8, then
        // 2, then 1 through the portable form.
        for (int count = 0; count <= 600; ++count) {
            const bytes pixels = random_pixel_values(8 * static_cast<size_t>(count), generator);
            bytes packed(static_cast<size_t>(count) + 1, 0xA5);  // one guard byte
            form.function(pixels.data(), count, packed.data());
            EXPECT_EQ(packed.back(), 0xA5) << form.name << " wrote past the end, count " << count;
            // The guard has to go before the comparison, which also compares sizes.
            packed.pop_back();
            ASSERT_EQ(packed, packed_one_bit_at_a_time(pixels)) << form.name << ", count " << count;
        }
    }
}

TEST(UnpackForms, MatchTheDefinition) {
    std::mt19937 generator(11);
    for (const auto& form : pbm_unpack_forms()) {
        if (!form.runs) continue;
        for (int count = 0; count <= 600; ++count) {
            bytes raw(static_cast<size_t>(count));
            for (unsigned char& byte : raw) byte = static_cast<unsigned char>(generator());
            // Eight pixels for each raw byte and one guard after them; a raw 0x80 must come out as
            // a 1 and seven 0s.
            bytes pixels(8 * raw.size() + 1, 0xA5);
            form.function(raw.data(), count, pixels.data());
            EXPECT_EQ(pixels.back(), 0xA5) << form.name << " wrote past the end, count " << count;
            for (size_t i = 0; i < 8 * raw.size(); ++i)
                ASSERT_EQ(pixels[i], (raw[i / 8] >> (7 - i % 8)) & 1) << form.name << ", count " << count << ", pixel " << i;
        }
    }
}

// Plain raster text in the layouts the scan takes fast and the ones it does
// not, with now and then a byte that must stop it.
std::string random_plain_text(size_t length, std::mt19937& generator) {
    static const char* const pieces[] = {"0", "1", "0 ", "1 ", "01101001", "0 1 1 0 1 0 0 1 ", "\n", "\t",
                                         "\r\n", "  ", "\v", "\f"};
    // A list of characters, not a string literal, so sizeof counts the six stoppers and no
    // terminator; the '\0' is itself one of them. '/' and '2' are the neighbours of '0' and '1' in
    // ASCII.
    static const char stoppers[] = {'#', '2', 'x', '\0', '/', '\x80'};
    std::string text;
    while (text.size() < length) {
        if (generator() % 64 == 0) {
            text += stoppers[generator() % sizeof stoppers];
        } else {
            text += pieces[generator() % (sizeof pieces / sizeof *pieces)];
        }
    }
    // The last piece may overshoot, so the cut can fall inside it, even between "\r" and "\n".
    text.resize(length);
    return text;
}

// A std::string search leaves the terminator out, so '\0' counts as a stopper; strchr would find
// it.
bool is_plain_raster_byte(char c) { return std::string("01 \t\n\r\v\f").find(c) != std::string::npos; }

TEST(ScanForms, TakeWhatOneByteAtATimeTakes) {
    std::mt19937 generator(13);
    for (const auto& form : pbm_scan_plain_forms()) {
        if (!form.runs) continue;
        for (int trial = 0; trial < 20000; ++trial) {
            const std::string text = random_plain_text(generator() % 200, generator);
            const int room = static_cast<int>(generator() % 120);
            const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
            const unsigned char* next = begin;
            // The spare bytes make row[room] exist even when room is 0.
            bytes row(static_cast<size_t>(room) + 16, 0xA5);
            const int taken = form.function(&next, begin + text.size(), row.data(), room);
            SCOPED_TRACE(std::string(form.name) + " on \"" + text + "\", room " + std::to_string(room));
            ASSERT_LE(taken, room);
            ASSERT_EQ(row[static_cast<size_t>(room)], 0xA5) << "wrote past the row";
            // What it took is digits and white space, its digits are the
            // pixels, and it stops only where a byte-at-a-time step is needed.
            const std::string took = text.substr(0, static_cast<size_t>(next - begin));
            std::string digits;
            for (char c : took) {
                ASSERT_TRUE(is_plain_raster_byte(c)) << "took " << static_cast<int>(c);
                // Stored as the values 0 and 1, not as characters, to match what the form puts in
                // the row.
                if (c == '0' || c == '1') digits += static_cast<char>(c - '0');
            }
            ASSERT_EQ(std::string(row.begin(), row.begin() + taken), digits);
            const bool row_full = taken == room;
            const bool text_short = text.size() - took.size() < 8;
            // text_short is tested first, which keeps the index inside the text. With 20 bytes of
            // text, stopping after 13 is accepted as 7 remain, but after 12 the next byte must be
            // a stopper unless the row is full.
            const bool at_other_byte = !text_short && !is_plain_raster_byte(text[took.size()]);
            ASSERT_TRUE(row_full || text_short || at_other_byte) << "stopped at " << (next - begin);
        }
    }
}

}  // namespace
